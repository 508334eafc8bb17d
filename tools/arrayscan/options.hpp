#pragma once
// arrayscan's command line: the options of every command, read and checked. The defaults
// are a default-made study's (study/defaults.hpp), the bounds the study layer's rule table
// (study/validate.hpp).

#include <optional>
#include <string>
#include <vector>

#include "../common/command_line.hpp"
#include "array/array.hpp"
#include "pattern/surveys.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/study.hpp"
#include "study/substrate_keys.hpp"

namespace scan_tool {

struct Options {
  std::string command;
  std::string array, matrix, currents;
  study::ElementKind element = study::defaults::kElementPatternWithoutModel;  // without --currents or --model
  std::string model;                      // veskan or vorkan: fill the matrix here
  array::ElementParameters patch{0.0f, 0.0f, study::defaults::study().element.pol,
                                 study::defaults::study().element.points_per_edge,
                                 study::defaults::study().element.ratio_db,
                                 study::defaults::study().element.conductance};
  std::optional<study::Substrate> substrate;  // --permittivity, --thickness, --thickness-unit, --loss-tangent
  int units = 0;
  int bits = 0;
  std::optional<double> fnorm;
  int threads = 0;
  // --path: how the coupled currents are solved, as [solver] path (arrayscan's own default:
  // dense, the programs' solve); --tolerance: the compressed path's [solver] tolerance.
  study::SolverKeys::Path path = study::SolverKeys::Path::dense;
  double tolerance = study::defaults::study().solver.tolerance;
  std::optional<double> cut_phi;
  std::optional<std::vector<double>> theta;  // start, stop, step (cut_range)
  int map = 0;
  std::optional<double> scan_limit;  // --scan-limit: the ring drawn on the u-v maps, degrees
  std::optional<numeric::Complex> reference;
  std::vector<int> elements;
  std::optional<double> sharp;
  double phi = study::defaults::embedded_patterns().phi;  // embedded: the plane of the cut
  int code = study::defaults::embedded_patterns().code;  // embedded: the output code
  std::vector<array::ScanAngle> scans;
  int efficiency_mode = study::defaults::study().analyses.efficiency_mode;  // coupled_efficiency's EFFMODE
  int trials = study::defaults::monte_carlo().trials;
  array::ErrorModel errors{{}, study::defaults::monte_carlo().failed_share, study::defaults::monte_carlo().amplitude_sd_db,
                           study::defaults::monte_carlo().phase_sd_deg, study::defaults::monte_carlo().seed};
  // infinite: the element's self admittance, and the lattice sum's window edge, wavelengths
  std::string self = study::defaults::infinite_array().programs_self ? "programs" : "radiated";
  double window = study::defaults::infinite_array().window;
  bool finite = false;             // infinite: the finite array's centre element beside it
  std::optional<double> amplitude_sd_relative;  // instead of errors.amplitude_sd_db
  std::string csv, svg;
  // band: the patch in ohms, the frequencies and the steering as built (a study file's
  // [element.patch], [frequency] and [steering], by the same rules); --gain-csv the band's
  // gain table beside --csv's reflection table.
  std::optional<study::PatchInOhms> band_patch;
  study::FrequencyAxis frequency;
  std::optional<double> start_ghz, stop_ghz;
  std::optional<int> points;
  study::Steering steering;
  std::string gain_csv;
};

// The range of theta start, stop, step as the study layer counts it (in single precision).
inline pattern::SurveyRange cut_range(const std::vector<double>& theta) {
  return {static_cast<float>(theta[0]), static_cast<float>(theta[1]), static_cast<float>(theta[2])};
}

// The element normalisation a picture's title names: the filled element's, or the saved
// matrix's (the programs save their own); nothing for uncoupled ideal elements.
inline std::string element_title(const Options& o) {
  if (!o.model.empty()) return study::self_conductance_title(o.patch.conductance) + study::substrate_words(o.substrate);
  if (!o.matrix.empty()) return "the saved matrix's self conductance";
  return {};
}
// The element normalisation a CSV table's second comment line names.
inline std::string element_note(const Options& o) {
  if (!o.model.empty()) return study::self_conductance_note(o.patch.conductance) + study::substrate_words(o.substrate);
  if (!o.matrix.empty()) return "self conductance as the matrix file was saved";
  return {};
}
// The same after a comma, to end a title with.
inline std::string element_title_suffix(const Options& o) {
  const std::string t = element_title(o);
  return t.empty() ? t : ", " + t;
}

// The options of the command line after the program's name. Throws tools::UsageError.
Options parse(tools::Arguments& args);

}  // namespace scan_tool
