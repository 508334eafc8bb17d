// arrayscan: the figures array designers judge a phased array by, from the files veskan
// and vorkan write: active reflection against scan (cuts and u-v maps), embedded element
// patterns, directivity, gain, beamwidths, sidelobes and grating lobes, and the
// Monte-Carlo of failed elements and random excitation errors.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../common/command_line.hpp"
#include "files/file_identity.hpp"
#include "files/private_files.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"
#include "svg/svg.hpp"
#include "array/array.hpp"
#include "svg/charts.hpp"
#include "console/units.hpp"
#include "files/array_file.hpp"
#include "files/current_file.hpp"
#include "numeric/constants.hpp"

namespace {

// Standard deviations of the error model beyond which a draw means nothing (a phase
// spread of many turns, an amplitude spread of a million dB).
constexpr double kLargestStandardDeviation = 1e6;

const char* const kUsage = R"(NAME
    arrayscan - active reflection, embedded patterns, beam figures and error studies of a
    phased array of microstrip patches

SYNOPSIS
    arrayscan reflection --array FILE [INPUTS] (--cut PHI [--theta A,B,S] | --map N)
              [--reference G[,B]] [--elements LIST] [--sharp SLOPE] [--csv FILE] [--svg FILE]
    arrayscan embedded   --array FILE [INPUTS] [--phi PHI] [--theta A,B,S] [--elements LIST]
              [--code N] [--csv FILE] [--svg FILE]
    arrayscan figures    --array FILE [INPUTS] [--scan THETA,PHI]... [--efficiency MODE] [--csv FILE]
    arrayscan infinite   --array FILE --model NAME [INPUTS] (--cut PHI [--theta A,B,S] | --map N)
              [--self radiated|programs] [--window SIGMA] [--finite] [--reference G[,B]]
              [--csv FILE] [--svg FILE]
    arrayscan montecarlo --array FILE [INPUTS] [--scan THETA,PHI] [--trials K] [--seed S]
              [--fail LIST] [--fail-share P] [--amplitude-sd DB] [--phase-sd DEG]
              [--efficiency MODE] [--csv FILE] [--svg FILE]
    arrayscan --help | --version

DESCRIPTION
    arrayscan reads an array definition file and either the coupling-matrix file and the
    element-current file that veskan or vorkan saved for it, or the element parameters to
    fill the matrix itself with either program's element model, and computes:

    reflection   the active reflection coefficient Gamma and VSWR of every element as the
                 beam is scanned: along a cut (theta stepped in the plane PHI), or over the
                 whole visible u-v disk on an N x N grid (worst element, centre element and
                 the average over the elements). Directions where |Gamma| rises sharply
                 (a scan blindness) are marked.
    embedded     the embedded element patterns (one element driven by a unit source, the
                 others terminated in their source loads), the average embedded pattern
                 over all elements and the isolated element pattern, on one dB scale, in a
                 great-circle cut.
    figures      directivity, gain, half-power beamwidths in the two principal planes,
                 peak sidelobe level and where it is, grating lobes in visible space and
                 the scan angle at which the first one enters, for each scan direction.
    infinite     an element of the infinite array on the lattice of the array file's
                 elements (every element excited with the scan's phase): its active
                 admittance, Gamma and VSWR, and the Floquet modes (main beam and grating
                 lobes) that propagate, along a cut or over the u-v disk with the circles
                 where grating lobes enter drawn dashed. The lattice sum of the element
                 model's mutual admittance is windowed smoothly over SIGMA wavelengths
                 (--window, default 8): error about 1e-5 away from a grating-lobe onset,
                 1e-3 at the edge of the band around it that the CSV marks (near_onset),
                 where the singular sum is smoothed. The element's self admittance is the
                 power its own currents radiate (--self radiated, the default: the
                 network is passive, |Gamma| <= 1) or the programs' closed form (--self
                 programs, as the finite analyses). --finite adds the centre element of
                 the array file's own finite array (the matrix filled with --model) for
                 comparison. See docs/analyses.md.
    montecarlo   K trials of failed elements and random amplitude and phase errors: the
                 distribution of peak sidelobe level, gain and coupled efficiency.

    Definitions. The excitation of a scan direction is the feeding coefficients of the
    array file with the steering phase, quantised to the states of the phase shifters
    when --bits is given, as the programs form it. The coupled currents solve
    YMUT x = excitation with the LU factors and two steps of iterative improvement,
    as the programs do. The active admittance of element m is
    YMUT(m,m)/2 + sum over j != m of YMUT(j,m) x(j)/x(m), normalised so that an isolated
    element has admittance 1 (the programs' admittance sweep); Gamma =
    (Yref - Yact)/(Yref + Yact), VSWR = (1 + |Gamma|)/(1 - |Gamma|). The reference Yref
    is by default the isolated element's self admittance YMUT(m,m)/2, so that an element
    alone is matched. Directivity integrates |E theta|^2 + |E phi|^2 over the upper
    hemisphere (theta 0 to 90 deg) by Gauss-Legendre in theta times the trapezoidal
    rule in phi, sized from the array's extent to about 1e-6; gain is the directivity
    times the coupled efficiency. Sidelobes exclude the main beam and every grating lobe
    (each lobe is the region falling away from its peak). A failed element is not driven
    but stays in place, terminated in its source load.

INPUTS
    --array FILE         array definition file (required)
    --matrix FILE        coupling-matrix file saved by veskan or vorkan; without it or
                         --model the elements are uncoupled (YMUT = 2 I)
    --currents FILE      element-current file saved with the matrix: the element pattern
    --model NAME         instead of --matrix, fill the matrix here with the element model
                         of veskan (square patches) or vorkan (rectangular patches), from:
      --units N            unit of the lengths: 1 in., 2 ft., 3 cm, 4 m (required)
      --length L           effective patch length (required)
      --width W            effective patch width (vorkan; required there)
      --pol P              polarisation: 0 linear (default), -1 RHC, +1 LHC, 2 H-plane
      --points N           points in the edge integrals, 1 to 5000 (default 10)
      --ratio-db R         ratio of the currents on opposite edges, dB (default 0)
      --power-consistent   normalise each element's self conductance to the power its
                           sampled edge currents radiate, instead of the model's closed
                           form (the programs' choice, the default): the network is then
                           passive and agrees with the far field on power
                         and --fnorm; the element pattern is then the model's own
    --element KIND       without --currents or --model, an ideal element: cosine (power
                         pattern cos theta, the default) or isotropic
    --fnorm F            operating frequency over the array file's frequency (default: the
                         matrix file's, else 1)
    --bits N             bits of the phase shifters, 1 to 16 (default: ideal phases)
    --threads N          threads to use (default: all cores)

OPTIONS
    --cut PHI            reflection along the plane PHI (degrees), theta from --theta
    --theta A,B,S        start, stop and step of theta in degrees (reflection default 0,80,1;
                         embedded default -90,90,1; negative theta lies at PHI + 180)
    --map N              reflection map on an N x N grid over the u-v disk (N 3..401)
    --reference G[,B]    reference admittance G + jB, normalised like YMUT (isolated
                         element = 1); default: each element's YMUT(m,m)/2
    --elements LIST      element numbers, e.g. 1,12,40 (reflection: extra curves;
                         embedded: the driven elements; default the centre element)
    --sharp SLOPE        marking limit of a sharp rise of |Gamma|: per degree along a cut
                         (default 0.02), per unit of u or v on a map (default 5)
    --phi PHI            plane of the embedded pattern cut (default 0)
    --code N             polarisation output of the embedded patterns: 1 E theta, 2 E phi,
                         3 RHC, 4 LHC, 5 max. lin., 6 min. lin., 7 +45, 8 -45, 9 power
                         (default 9)
    --scan THETA,PHI     scan direction in degrees (default 0,0); figures takes several
    --efficiency MODE    coupled efficiency: tapered (default), uniform or none
    --trials K           Monte-Carlo trials (default 100)
    --seed S             seed of the random draws (default 1); trial k uses S + k
    --fail LIST          elements failed in every trial
    --fail-share P       a further share P (0..1) of the elements failed at random per trial
    --amplitude-sd DB    standard deviation of the amplitude errors, dB
    --phase-sd DEG       standard deviation of the phase errors, degrees
    --csv FILE           the numbers as comma-separated values ('-': standard output,
                         the summary then going to standard error)
    --svg FILE           the picture (reflection: curves or three maps; embedded: the
                         patterns; montecarlo: the distributions)

EXAMPLES
    Active reflection of the saved 8 x 8 array over the u-v disk, as CSV and a picture:
        arrayscan reflection --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --map 61 --csv refl.csv --svg refl.svg
    Along the E-plane, with elements 1 and 28 drawn:
        arrayscan reflection --array array8x8.znt --matrix array8x8.mat --cut 0 \
            --theta 0,85,1 --elements 1,28 --svg cut.svg
    Embedded pattern of a corner and the centre element:
        arrayscan embedded --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --elements 1,28 --svg embedded.svg
    The same map with the matrix filled here by vorkan's model, 4-bit phase shifters:
        arrayscan reflection --array array8x8.znt --model vorkan --units 3 \
            --length 1.2 --width 1.5 --points 10 --fnorm 1 --bits 4 --map 61
    Figures at broadside and at 30 degrees:
        arrayscan figures --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --scan 0,0 --scan 30,0
    200 trials with 5% of the elements failed and 0.5 dB, 5 degree errors:
        arrayscan montecarlo --array array8x8.znt --matrix array8x8.mat \
            --currents array8x8.cur --trials 200 --fail-share 0.05 \
            --amplitude-sd 0.5 --phase-sd 5 --csv trials.csv

EXIT STATUS
    0 done, 1 an input file refused or unreadable, 2 a wrong command line.
)";

struct Options {
  std::string command;
  std::string array, matrix, currents, element = "cosine";
  std::string model;                      // veskan or vorkan: fill the matrix here
  array::ElementParameters patch{0.0f, 0.0f, 0.0f, 10, 0.0f};
  int units = 0;
  int bits = 0;
  std::optional<double> fnorm;
  int threads = 0;
  std::optional<double> cut_phi;
  std::optional<std::vector<double>> theta;
  int map = 0;
  std::optional<numeric::Complex> reference;
  std::vector<int> elements;
  std::optional<double> sharp;
  double phi = 0.0;
  int code = 9;
  std::vector<array::ScanAngle> scans;
  int efficiency_mode = 2;  // coupled_efficiency's EFFMODE
  int trials = 100;
  array::ErrorModel errors;
  std::string self = "radiated";  // infinite: the element's self admittance
  double window = 8.0;             // infinite: the lattice sum's window edge, wavelengths
  bool finite = false;             // infinite: the finite array's centre element beside it
  std::string csv, svg;
};

std::vector<double> reals(const std::string& option, const std::string& text, std::size_t count) {
  const auto parts = tools::split_commas(text);
  std::vector<double> out;
  for (const std::string& p : parts) {
    double x = 0;
    if (!tools::read_real(p, x)) throw tools::UsageError(option + ": '" + text + "' is not a list of numbers");
    out.push_back(x);
  }
  if (count > 0 && out.size() != count) {
    throw tools::UsageError(option + " takes " + std::to_string(count) + " numbers separated by commas, not '" + text + "'");
  }
  return out;
}

std::vector<int> integers(const std::string& option, const std::string& text) {
  std::vector<int> out;
  for (const std::string& p : tools::split_commas(text)) {
    long n = 0;
    if (!tools::read_integer(p, n) || n < 1) throw tools::UsageError(option + ": '" + text + "' is not a list of element numbers");
    if (n > capacity::kMostElementNumber) {
      throw tools::UsageError(option + ": element " + p + " is beyond any array (element numbers go up to " +
                              std::to_string(capacity::kMostElementNumber) + ")");
    }
    out.push_back(static_cast<int>(n));
  }
  return out;
}

Options parse(tools::Arguments& args) {
  Options o;
  if (args.done()) throw tools::UsageError("name a command: reflection, embedded, figures or montecarlo");
  o.command = args.next();
  if (o.command != "reflection" && o.command != "embedded" && o.command != "figures" && o.command != "montecarlo" &&
      o.command != "infinite") {
    throw tools::UsageError("unknown command '" + o.command + "': use reflection, embedded, figures or montecarlo");
  }
  while (!args.done()) {
    const std::string a = args.next();
    if (a == "--array") o.array = args.value_of(a);
    else if (a == "--matrix") o.matrix = args.value_of(a);
    else if (a == "--currents") o.currents = args.value_of(a);
    else if (a == "--element") {
      o.element = args.value_of(a);
      if (o.element != "cosine" && o.element != "isotropic") throw tools::UsageError("--element must be cosine or isotropic");
    } else if (a == "--fnorm") {
      o.fnorm = args.real_of(a);
      if (!(*o.fnorm > 0.0)) throw tools::UsageError("--fnorm must be above 0");
    } else if (a == "--model") {
      o.model = args.value_of(a);
      if (o.model != "veskan" && o.model != "vorkan") throw tools::UsageError("--model must be veskan or vorkan");
    } else if (a == "--units") {
      o.units = args.int_of(a);
      if (o.units < 1 || o.units > 4) throw tools::UsageError("--units must be 1 in., 2 ft., 3 cm or 4 m");
    } else if (a == "--length") o.patch.length = static_cast<float>(args.real_of(a));
    else if (a == "--width") o.patch.width = static_cast<float>(args.real_of(a));
    else if (a == "--pol") o.patch.pol = static_cast<float>(args.real_of(a));
    else if (a == "--points") {
      const long n = args.integer_of(a);
      if (n < 1 || n > capacity::kMaxPointsPerEdge) throw tools::UsageError("--points must be 1 to 5000");
      o.patch.npts = static_cast<int>(n);
    } else if (a == "--ratio-db") o.patch.ratio_db = static_cast<float>(args.real_of(a));
    else if (a == "--power-consistent") o.patch.conductance = coupling::SelfConductance::radiated;
    else if (a == "--bits") {
      o.bits = args.int_of(a);
      if (o.bits < 1 || o.bits > array::kMaxPhaseBits) throw tools::UsageError("--bits must be 1 to 16");
    } else if (a == "--threads") o.threads = args.int_of(a);
    else if (a == "--cut") o.cut_phi = args.real_of(a);
    else if (a == "--theta") {
      const std::string text = args.value_of(a);
      o.theta = reals(a, text, 3);
      if ((*o.theta)[2] == 0.0) throw tools::UsageError("--theta: the step must not be 0");
      // Counted before anything is made, in a double: a range of 1e300 steps is refused as
      // the user wrote it, not after an integer wrapped round or the memory ran out.
      const double count = std::floor(((*o.theta)[1] - (*o.theta)[0]) / (*o.theta)[2]) + 1.0;
      if (!(count >= 1.0 && count <= capacity::kCutPoints)) {
        throw tools::UsageError("--theta " + text + " gives " +
                                (count >= 1.0 ? "more than " + std::to_string(capacity::kCutPoints) + " angles"
                                              : std::string("no angle")) +
                                "; a cut takes 1 to " + std::to_string(capacity::kCutPoints));
      }
    } else if (a == "--map") {
      const long n = args.integer_of(a);
      if (n < 3 || n > 401) throw tools::UsageError("--map takes a grid size of 3 to 401");
      o.map = static_cast<int>(n);
    } else if (a == "--reference") {
      const auto v = reals(a, args.value_of(a), 0);
      if (v.empty() || v.size() > 2) throw tools::UsageError("--reference takes G or G,B");
      o.reference = numeric::Complex{static_cast<float>(v[0]), static_cast<float>(v.size() > 1 ? v[1] : 0.0)};
    } else if (a == "--elements") o.elements = integers(a, args.value_of(a));
    else if (a == "--sharp") o.sharp = args.real_of(a);
    else if (a == "--phi") o.phi = args.real_of(a);
    else if (a == "--code") {
      o.code = args.int_of(a);
      if (o.code < 1 || o.code > 9) throw tools::UsageError("--code must be 1 to 9");
    } else if (a == "--scan") {
      const std::string text = args.value_of(a);
      const auto v = reals(a, text, 2);
      // Scan directions lie in the hemisphere in front of the array.
      if (!(std::fabs(v[0]) <= 90.0)) {
        throw tools::UsageError("--scan " + text + ": theta " + files::value_text(v[0]) +
                                " is beyond the hemisphere (-90 to 90 degrees)");
      }
      o.scans.push_back({static_cast<float>(v[0]), static_cast<float>(v[1])});
    } else if (a == "--efficiency") {
      const std::string m = args.value_of(a);
      if (m == "tapered") o.efficiency_mode = 2;
      else if (m == "uniform") o.efficiency_mode = 1;
      else if (m == "none") o.efficiency_mode = 0;
      else throw tools::UsageError("--efficiency must be tapered, uniform or none");
    } else if (a == "--trials") {
      o.trials = args.int_of(a);
      if (o.trials < 1) throw tools::UsageError("--trials must be at least 1");
    } else if (a == "--seed") o.errors.seed = static_cast<std::uint64_t>(args.integer_of(a));
    else if (a == "--fail") o.errors.failed = integers(a, args.value_of(a));
    else if (a == "--fail-share") {
      o.errors.failed_share = args.real_of(a);
      if (o.errors.failed_share < 0.0 || o.errors.failed_share > 1.0) throw tools::UsageError("--fail-share must be 0 to 1");
    } else if (a == "--amplitude-sd") o.errors.amplitude_sd_db = args.real_within(a, 0.0, kLargestStandardDeviation);
    else if (a == "--phase-sd") o.errors.phase_sd_deg = args.real_within(a, 0.0, kLargestStandardDeviation);
    else if (a == "--self") {
      o.self = args.value_of(a);
      if (o.self != "radiated" && o.self != "programs") throw tools::UsageError("--self must be radiated or programs");
    } else if (a == "--window") {
      o.window = args.real_of(a);
      if (!(o.window >= 1.0 && o.window <= 64.0)) throw tools::UsageError("--window must be 1 to 64 wavelengths");
    } else if (a == "--finite") o.finite = true;
    else if (a == "--csv") o.csv = args.value_of(a);
    else if (a == "--svg") o.svg = args.value_of(a);
    else throw tools::UsageError("unknown option '" + a + "'");
  }
  if (o.array.empty()) throw tools::UsageError("name the array file with --array FILE");
  if (!o.model.empty()) {
    if (!o.matrix.empty() || !o.currents.empty()) throw tools::UsageError("--model fills the matrix: give it without --matrix and --currents");
    if (o.units == 0) throw tools::UsageError("--model needs --units N (1 in., 2 ft., 3 cm, 4 m)");
    if (!(o.patch.length > 0.0f)) throw tools::UsageError("--model needs the effective patch length --length L above 0");
    if (o.model == "vorkan" && !(o.patch.width > 0.0f)) throw tools::UsageError("--model vorkan needs the effective patch width --width W above 0");
    if (o.model == "veskan") o.patch.width = 0.0f;
  }
  if (o.command == "infinite" && o.model.empty()) throw tools::UsageError("infinite needs the element model: --model NAME");
  if (o.scans.empty()) o.scans.push_back({0.0f, 0.0f});
  return o;
}

// The array, its network and its element, as the options give them.
struct Inputs {
  files::CurrentModel model;
  array::ArrayLayout layout;
  std::optional<array::CoupledNetwork> network;
  bool has_model = false;
  float file_ghz = 0.0f;

  array::ElementPattern element(const std::string& kind) const {
    if (has_model) return array::ElementPattern::of_model(model);
    return kind == "isotropic" ? array::ElementPattern::isotropic() : array::ElementPattern::cosine();
  }
};

void load(const Options& o, Inputs& in) {
  const files::ArrayFile file = files::ArrayFile::open(o.array);
  float fnorm = o.fnorm ? static_cast<float>(*o.fnorm) : 1.0f;
  // The operating frequency must lie where the programs take one, as the programs ask.
  const double operating_ghz = static_cast<double>(file.frequency_ghz()) * fnorm;
  if (!(operating_ghz >= capacity::kLowestFrequencyGHz && operating_ghz <= capacity::kHighestFrequencyGHz)) {
    throw tools::UsageError("--fnorm " + files::value_text(o.fnorm.value_or(1.0)) + " gives " +
                            files::value_text(operating_ghz) + " GHz with the array file's " +
                            files::value_text(file.frequency_ghz()) + " GHz; operating frequencies are " +
                            files::value_text(capacity::kLowestFrequencyGHz) + " to " +
                            files::value_text(capacity::kHighestFrequencyGHz) + " GHz");
  }
  in.file_ghz = file.frequency_ghz();
  // The infinite array fills no matrix of its own; the finite array's only for --finite.
  if (!o.model.empty() && (o.command != "infinite" || o.finite)) {
    if (const auto pair = files::find_coincident_elements(file)) {
      throw tools::InputError("elements " + std::to_string(pair->first) + " and " + std::to_string(pair->second) +
                              " of '" + o.array + "' stand at the same place: their coupling is not defined");
    }
    // The fill writes the element current model to a scratch file and reads it back: the
    // file is made in a folder of this run alone, removed on every path.
    files::PrivateScratch scratch("arrayscan");
    const array::ElementModel& model = o.model == "veskan" ? array::kEdgePairModel : array::kRectPatchModel;
    in.network = array::CoupledNetwork::fill(model, file, fnorm, o.patch, console::length_unit(o.units).metres,
                                             scratch.file("element.cur"), in.model);
    in.has_model = true;
  } else if (!o.matrix.empty()) {
    in.network = array::CoupledNetwork::load(o.matrix);
    if (in.network->size() != file.element_count()) {
      throw tools::InputError("the matrix '" + o.matrix + "' is for " + std::to_string(in.network->size()) +
                              " elements, the array '" + o.array + "' has " + std::to_string(file.element_count()));
    }
    if (!o.fnorm) {
      fnorm = in.network->fnorm();
    } else if (fnorm != in.network->fnorm()) {
      // The matrix holds the coupling at its own frequency; the scan is phased at the other.
      std::fprintf(stderr, "arrayscan: warning: the matrix '%s' was saved at normalised frequency %s, not --fnorm %s\n",
                   o.matrix.c_str(), files::value_text(in.network->fnorm()).c_str(), files::value_text(fnorm).c_str());
    }
  } else {
    in.network = array::CoupledNetwork::uncoupled(file.element_count());
  }
  if (o.command == "infinite" && !in.has_model) {
    in.model = (o.model == "veskan" ? coupling::edge_pair::model_steps() : coupling::rect_patch::model_steps())
                   .current_model(array::patch_in_metres(o.patch, console::length_unit(o.units).metres), in.file_ghz * fnorm);
  }
  in.layout = array::ArrayLayout::from_file(file, fnorm, o.bits);
  if (in.network->singular_rows() > 0) {
    std::fprintf(stderr, "arrayscan: warning: the matrix has %d row(s) of zeros; its solutions are not to be trusted\n",
                 in.network->singular_rows());
  }
  if (!o.currents.empty()) {
    in.model = files::CURCOM(o.currents);
    in.has_model = true;
  }
  for (int e : o.elements) {
    if (e > file.element_count()) {
      throw tools::UsageError("element " + std::to_string(e) + " is not in the array of " +
                              std::to_string(file.element_count()));
    }
  }
}

// Where the readable summary goes: standard output, or standard error when the CSV goes
// to standard output.
std::FILE* text_out(const Options& o) { return o.csv == "-" ? stderr : stdout; }

// Writes `text` to FILE ('-' standard output).
void write_out(const std::string& name, const std::string& text) { tools::svg::write_file(name, text); }

std::string fmt(double v, int decimals = 4) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

int reflection(const Options& o, const Inputs& in) {
  array::ReflectionOptions ro;
  ro.reference.value = o.reference;
  ro.threads = o.threads;
  const int centre = array::centre_element(in.layout);
  if (o.map > 0) {
    const array::UvGrid grid = array::visible_uv_grid(o.map);
    const auto map = array::active_reflection_summary(in.layout, *in.network, grid.scans, ro, centre);
    std::vector<float> worst, mid, avg;
    for (const auto& r : map) worst.push_back(r.worst), mid.push_back(r.centre), avg.push_back(r.average);
    const float slope = static_cast<float>(o.sharp.value_or(5.0));
    const std::vector<bool> sharp = array::sharp_rises_on_grid(grid, worst, slope);
    std::ostringstream csv;
    csv << "u,v,theta_deg,phi_deg,worst_abs_gamma,worst_element,centre_abs_gamma,average_abs_gamma,worst_vswr,sharp_rise\n";
    int marked = 0;
    std::size_t peak = 0;
    for (std::size_t k = 0; k < map.size(); ++k) {
      csv << fmt(grid.u[k]) << ',' << fmt(grid.v[k]) << ',' << fmt(grid.scans[k].theta_deg, 3) << ','
          << fmt(grid.scans[k].phi_deg, 3) << ',' << fmt(map[k].worst, 5) << ',' << map[k].worst_element << ','
          << fmt(map[k].centre, 5) << ',' << fmt(map[k].average, 5) << ',' << fmt(array::vswr(map[k].worst), 3) << ','
          << (sharp[k] ? 1 : 0) << '\n';
      marked += sharp[k] ? 1 : 0;
      if (map[k].worst > map[peak].worst) peak = k;
    }
    if (!o.csv.empty()) write_out(o.csv, csv.str());
    if (!o.svg.empty()) {
      std::vector<arrayscan::UvMap> maps(3);
      const char* titles[] = {"worst element", "centre element", "average over elements"};
      const std::vector<float>* values[] = {&worst, &mid, &avg};
      for (int m = 0; m < 3; ++m) {
        maps[m] = {titles[m], grid.n, grid.u, grid.v, *values[m], m == 0 ? sharp : std::vector<bool>{}, {}};
      }
      write_out(o.svg, arrayscan::uv_maps_svg("Active reflection |Gamma| over the scan (u-v) disk, " +
                                                  std::to_string(in.layout.size()) + " elements",
                                              maps, 0.0, 1.0, "|Gamma|"));
    }
    std::fprintf(text_out(o), "arrayscan: %zu scan directions; worst |Gamma| %.3f (VSWR %.2f) at theta %.1f, phi %.1f, element %d; "
                "%d directions of sharp rise marked\n",
                map.size(), map[peak].worst, array::vswr(map[peak].worst), grid.scans[peak].theta_deg,
                grid.scans[peak].phi_deg, map[peak].worst_element, marked);
    return tools::kExitOk;
  }
  if (!o.cut_phi) throw tools::UsageError("reflection needs --cut PHI or --map N");
  const std::vector<double> th = o.theta.value_or(std::vector<double>{0.0, 80.0, 1.0});
  std::vector<array::ScanAngle> scans;
  std::vector<double> angle;
  const int npt = static_cast<int>((th[1] - th[0]) / th[2] + 1.4);
  if (npt < 1 || npt > 2401) throw tools::UsageError("--theta gives " + std::to_string(npt) + " points; 1 to 2401 are taken");
  for (int k = 0; k < npt; ++k) {
    const double t = th[0] + k * th[2];
    angle.push_back(t);
    scans.push_back({static_cast<float>(std::fabs(t)), static_cast<float>(t < 0 ? *o.cut_phi + 180.0 : *o.cut_phi)});
  }
  const array::ReflectionSweep sweep = array::active_reflection(in.layout, *in.network, scans, ro);
  std::ostringstream csv;
  csv << "theta_deg,phi_deg,element,re_gamma,im_gamma,abs_gamma,vswr\n";
  std::vector<double> worst, mid, avg;
  std::vector<std::vector<double>> chosen(o.elements.size());
  for (std::size_t s = 0; s < scans.size(); ++s) {
    double w = 0, sum = 0;
    for (int m = 1; m <= sweep.elements; ++m) {
      const numeric::Complex g = sweep.at(s, m);
      const float a = numeric::modulus(g);
      w = std::max(w, static_cast<double>(a));
      sum += a;
      csv << fmt(angle[s], 3) << ',' << fmt(*o.cut_phi, 3) << ',' << m << ',' << fmt(g.re, 6) << ',' << fmt(g.im, 6)
          << ',' << fmt(a, 6) << ',' << fmt(array::vswr(a), 4) << '\n';
    }
    worst.push_back(w);
    avg.push_back(sum / sweep.elements);
    mid.push_back(numeric::modulus(sweep.at(s, centre)));
    for (std::size_t k = 0; k < o.elements.size(); ++k) chosen[k].push_back(numeric::modulus(sweep.at(s, o.elements[k])));
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  const std::vector<float> worst_f(worst.begin(), worst.end());
  std::vector<float> angle_f(angle.begin(), angle.end());
  const std::vector<bool> sharp = array::sharp_rises_along_cut(angle_f, worst_f, static_cast<float>(o.sharp.value_or(0.02)));
  if (!o.svg.empty()) {
    arrayscan::LineChart chart;
    chart.title = "Active reflection against scan, phi = " + fmt(*o.cut_phi, 1) + " deg";
    chart.x_label = "scan theta (deg)";
    chart.y_label = "|Gamma| (ratio)";
    chart.x = angle;
    chart.y_min = 0.0;
    chart.y_max = 1.0;
    chart.curves.push_back({"worst element", worst, sharp});
    chart.curves.push_back({"centre element " + std::to_string(centre), mid, {}});
    chart.curves.push_back({"average", avg, {}});
    for (std::size_t k = 0; k < o.elements.size(); ++k) {
      chart.curves.push_back({"element " + std::to_string(o.elements[k]), chosen[k], {}});
    }
    write_out(o.svg, arrayscan::line_chart_svg(chart));
  }
  std::size_t peak = 0;
  for (std::size_t s = 0; s < worst.size(); ++s) if (worst[s] > worst[peak]) peak = s;
  int marked = 0;
  for (bool b : sharp) marked += b ? 1 : 0;
  std::fprintf(text_out(o), "arrayscan: %zu scan angles x %d elements; worst |Gamma| %.3f (VSWR %.2f) at theta %.1f; "
              "%d sharp rises marked\n",
              scans.size(), sweep.elements, worst[peak], array::vswr(static_cast<float>(worst[peak])), angle[peak], marked);
  return tools::kExitOk;
}

int embedded(const Options& o, const Inputs& in) {
  const std::vector<double> th = o.theta.value_or(std::vector<double>{-90.0, 90.0, 1.0});
  const array::PatternCut cut = array::great_circle_cut(static_cast<float>(o.phi), static_cast<float>(th[0]),
                                                        static_cast<float>(th[1]), static_cast<float>(th[2]));
  if (cut.angle_deg.empty() || cut.angle_deg.size() > 2401) throw tools::UsageError("--theta gives no points or more than 2401");
  std::vector<int> elements = o.elements;
  if (elements.empty()) elements.push_back(array::centre_element(in.layout));
  const array::EmbeddedPatterns p = array::embedded_patterns(in.layout, *in.network, in.element(o.element), cut.directions,
                                                             elements, o.code, o.threads);
  std::ostringstream csv;
  csv << "theta_deg,isolated_db,average_db";
  for (int e : elements) csv << ",element_" << e << "_db";
  csv << '\n';
  for (std::size_t d = 0; d < cut.angle_deg.size(); ++d) {
    csv << fmt(cut.angle_deg[d], 3) << ',' << fmt(p.isolated_db[d], 3) << ',' << fmt(p.average_db[d], 3);
    for (std::size_t k = 0; k < elements.size(); ++k) csv << ',' << fmt(p.element_db[k][d], 3);
    csv << '\n';
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  if (!o.svg.empty()) {
    arrayscan::LineChart chart;
    chart.title = "Embedded element patterns, phi = " + fmt(o.phi, 1) + " deg";
    chart.x_label = "theta (deg)";
    chart.y_label = "dB";
    for (float a : cut.angle_deg) chart.x.push_back(a);
    double top = -INFINITY;
    for (float v : p.isolated_db) top = std::max(top, static_cast<double>(v));
    for (const auto& e : p.element_db) for (float v : e) top = std::max(top, static_cast<double>(v));
    chart.y_max = std::ceil(top / 5.0) * 5.0;
    chart.y_min = chart.y_max - 25.0;
    chart.curves.push_back({"isolated element", std::vector<double>(p.isolated_db.begin(), p.isolated_db.end()), {}});
    chart.curves.push_back({"average embedded", std::vector<double>(p.average_db.begin(), p.average_db.end()), {}});
    for (std::size_t k = 0; k < elements.size(); ++k) {
      chart.curves.push_back({"element " + std::to_string(elements[k]),
                              std::vector<double>(p.element_db[k].begin(), p.element_db[k].end()), {}});
    }
    write_out(o.svg, arrayscan::line_chart_svg(chart));
  }
  std::fprintf(text_out(o), "arrayscan: embedded patterns of %zu element(s) and their average over %d, %zu directions\n",
              elements.size(), in.layout.size(), cut.angle_deg.size());
  return tools::kExitOk;
}

std::string lobes_text(const array::BeamFigures& f) {
  if (f.grating_lobes.empty()) return "none";
  std::string s;
  for (const auto& g : f.grating_lobes) {
    if (!s.empty()) s += "; ";
    s += "theta " + fmt(g.theta_deg, 1) + " phi " + fmt(g.phi_deg, 1);
  }
  return s;
}

int figures(const Options& o, const Inputs& in) {
  std::ostringstream csv;
  csv << "scan_theta_deg,scan_phi_deg,directivity_dbi,efficiency_db,gain_dbi,beamwidth_scan_plane_deg,"
         "beamwidth_cross_plane_deg,peak_sidelobe_db,sidelobe_theta_deg,sidelobe_phi_deg,grating_lobes,"
         "grating_onset_deg\n";
  const array::ElementPattern element = in.element(o.element);
  for (const array::ScanAngle& scan : o.scans) {
    const std::vector<numeric::Complex> b = in.layout.excitation(scan);
    std::vector<numeric::Complex> x(b.size());
    std::vector<float> power(b.size());
    array::solve_coupled(in.network->matrix(), b, x);
    if (!array::normalise_currents(x, power)) throw tools::InputError("every element current is zero: nothing radiates");
    const float eff = array::coupled_efficiency(o.efficiency_mode, in.network->ymut(), x).value_or(0.0f);
    array::FigureOptions fo;
    fo.threads = o.threads;
    const array::BeamFigures f = array::beam_figures({&in.layout, element, x}, scan, eff, fo);
    const std::string onset = f.grating_onset_deg ? fmt(*f.grating_onset_deg, 2) : "none";
    std::fprintf(text_out(o), "Scan theta %.2f phi %.2f\n", scan.theta_deg, scan.phi_deg);
    std::fprintf(text_out(o), "  directivity        %8.2f dBi   (hemisphere rule %d x %d nodes)\n", f.directivity_db, f.theta_nodes,
                f.phi_nodes);
    std::fprintf(text_out(o), "  coupled efficiency %8.2f dB\n", 10.0 * std::log10(eff));
    std::fprintf(text_out(o), "  gain               %8.2f dBi\n", f.gain_db);
    std::fprintf(text_out(o), "  half-power width   %8.2f deg in the plane of scan, %.2f deg across\n", f.beamwidth_deg[0],
                f.beamwidth_deg[1]);
    std::fprintf(text_out(o), "  peak sidelobe      %8.2f dB at theta %.1f phi %.1f (planes: %.2f, %.2f dB)\n", f.sidelobe.level_db,
                f.sidelobe.theta_deg, f.sidelobe.phi_deg, f.plane_sidelobe[0].level_db, f.plane_sidelobe[1].level_db);
    std::fprintf(text_out(o), "  grating lobes      %s\n", lobes_text(f).c_str());
    std::fprintf(text_out(o), "  first grating lobe enters at scan theta %s deg in the plane phi %.1f\n", onset.c_str(), scan.phi_deg);
    csv << fmt(scan.theta_deg, 3) << ',' << fmt(scan.phi_deg, 3) << ',' << fmt(f.directivity_db, 4) << ','
        << fmt(10.0 * std::log10(eff), 4) << ',' << fmt(f.gain_db, 4) << ',' << fmt(f.beamwidth_deg[0], 4) << ','
        << fmt(f.beamwidth_deg[1], 4) << ',' << fmt(f.sidelobe.level_db, 3) << ',' << fmt(f.sidelobe.theta_deg, 2)
        << ',' << fmt(f.sidelobe.phi_deg, 2) << ',' << f.grating_lobes.size() << ',' << onset << '\n';
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  return tools::kExitOk;
}

int montecarlo(const Options& o, const Inputs& in) {
  array::MonteCarloOptions mo;
  mo.trials = o.trials;
  mo.efficiency_mode = o.efficiency_mode;
  mo.figures.threads = o.threads;
  for (int e : o.errors.failed) {
    if (e > in.layout.size()) throw tools::UsageError("--fail: element " + std::to_string(e) + " is not in the array");
  }
  const array::ScanAngle scan = o.scans.front();
  const array::MonteCarloResult r = array::monte_carlo(in.layout, *in.network, in.element(o.element), scan, o.errors, mo);
  auto line = [&o](const char* name, const array::Distribution& d) {
    std::fprintf(text_out(o), "  %-22s mean %8.3f  sd %6.3f  min %8.3f  10%% %8.3f  median %8.3f  90%% %8.3f  max %8.3f\n", name,
                d.mean, d.sd, d.min, d.p10, d.median, d.p90, d.max);
  };
  std::fprintf(text_out(o), "Monte-Carlo, %d trials at scan theta %.2f phi %.2f (seed %llu)\n", o.trials, scan.theta_deg, scan.phi_deg,
              static_cast<unsigned long long>(o.errors.seed));
  std::fprintf(text_out(o), "  nominal: peak sidelobe %.2f dB, gain %.2f dBi, coupled efficiency %.4f\n", r.nominal.sidelobe_db,
              r.nominal.gain_db, r.nominal.efficiency);
  line("peak sidelobe (dB)", r.sidelobe_db);
  line("gain (dBi)", r.gain_db);
  line("gain change (dB)", r.gain_change_db);
  line("coupled efficiency", r.efficiency);
  if (!o.csv.empty()) {
    std::ostringstream csv;
    csv << "trial,peak_sidelobe_db,gain_dbi,directivity_dbi,coupled_efficiency\n";
    for (std::size_t k = 0; k < r.trials.size(); ++k) {
      csv << k << ',' << fmt(r.trials[k].sidelobe_db, 4) << ',' << fmt(r.trials[k].gain_db, 4) << ','
          << fmt(r.trials[k].directivity_db, 4) << ',' << fmt(r.trials[k].efficiency, 6) << '\n';
    }
    write_out(o.csv, csv.str());
  }
  if (!o.svg.empty()) {
    // Cumulative distributions: the share of trials at or below each value.
    std::vector<double> sll, change;
    for (const auto& t : r.trials) sll.push_back(t.sidelobe_db), change.push_back(t.gain_db - r.nominal.gain_db);
    std::sort(sll.begin(), sll.end());
    std::sort(change.begin(), change.end());
    arrayscan::LineChart chart;
    chart.title = "Monte-Carlo, " + std::to_string(o.trials) + " trials: share of trials at or below";
    chart.x_label = "share of trials";
    chart.y_label = "dB";
    for (std::size_t k = 0; k < sll.size(); ++k) chart.x.push_back((k + 0.5) / static_cast<double>(sll.size()));
    chart.curves.push_back({"peak sidelobe (dB)", sll, {}});
    chart.curves.push_back({"gain change (dB)", change, {}});
    write_out(o.svg, arrayscan::line_chart_svg(chart));
  }
  return tools::kExitOk;
}

// The picture of the infinite array: |Gamma| over the u-v disk with the grating-lobe
// onset circles (and the finite array's centre element beside it), or against theta.
std::string infinite_picture(const Options& o, const Inputs& in, const array::InfiniteArray& a, const array::UvGrid& grid,
                             const std::vector<double>& angle, const array::InfiniteArrayScan& r,
                             const std::vector<float>& magnitude, const std::vector<float>& finite) {
  const std::string self = o.self == "programs" ? "programs' self admittance" : "power-consistent self admittance";
  if (o.map > 0) {
    const auto circles = array::onset_circle_centres(a.lattice(), a.wavelength_m());
    std::vector<arrayscan::UvMap> maps{{"infinite array", grid.n, grid.u, grid.v, magnitude, {}, circles}};
    if (o.finite) {
      maps.push_back({"centre element, " + std::to_string(in.layout.size()) + " elements", grid.n, grid.u, grid.v, finite, {},
                      circles});
    }
    return arrayscan::uv_maps_svg("|Gamma| over the scan (u-v) disk, " + self + "; dashed: grating-lobe onsets",
                                  maps, 0.0, 1.0, "|Gamma|");
  }
  arrayscan::LineChart chart;
  chart.title = "Infinite array, active reflection against scan, phi = " + fmt(*o.cut_phi, 1) + " deg (" + self + ")";
  chart.x_label = "scan theta (deg)";
  chart.y_label = "|Gamma|";
  chart.x = angle;
  std::vector<bool> near;
  for (const auto& p : r.points) near.push_back(p.near_onset);
  chart.curves.push_back({"infinite array (ringed: near a grating-lobe onset)", {magnitude.begin(), magnitude.end()}, near});
  if (o.finite) chart.curves.push_back({"centre element of the finite array", {finite.begin(), finite.end()}, {}});
  chart.y_min = 0.0;
  return arrayscan::line_chart_svg(chart);
}

// The infinite array on the lattice of the array file's elements.
array::InfiniteArray prepare_infinite(const Options& o, const Inputs& in) {
  array::InfiniteArrayInput ii;
  ii.model = o.model == "veskan" ? array::kEdgePairModel : array::kRectPatchModel;
  ii.element = array::patch_in_metres(o.patch, console::length_unit(o.units).metres);
  ii.f_file_ghz = in.file_ghz;
  ii.fnorm = in.layout.fnorm;
  const double wavelength = numeric::kLightSpeed / (static_cast<double>(in.file_ghz) * in.layout.fnorm);
  ii.lattice = array::planar_lattice(array::find_lattice(in.layout), wavelength);
  ii.window.edge_wavelengths = o.window;
  if (o.self == "programs") ii.self_admittance = array::kProgramsSelfAdmittance;
  ii.reference.value = o.reference;
  ii.threads = o.threads;
  return array::InfiniteArray::prepare(ii);
}

// The propagating modes of scan s as "p:q" separated by blanks.
std::string modes_text(const array::InfiniteArrayScan& r, std::size_t s) {
  std::string t;
  for (const array::FloquetMode& m : r.modes_of(s)) {
    if (!t.empty()) t += ' ';
    t += std::to_string(m.p);
    t += ':';
    t += std::to_string(m.q);
  }
  return t;
}

int infinite(const Options& o, const Inputs& in) {
  const array::InfiniteArray a = prepare_infinite(o, in);
  std::vector<array::ScanAngle> scans;
  std::vector<double> angle;
  array::UvGrid grid;
  if (o.map > 0) {
    grid = array::visible_uv_grid(o.map);
    scans = grid.scans;
  } else {
    if (!o.cut_phi) throw tools::UsageError("infinite needs --cut PHI or --map N");
    const std::vector<double> th = o.theta.value_or(std::vector<double>{0.0, 80.0, 1.0});
    const int npt = static_cast<int>((th[1] - th[0]) / th[2] + 1.4);
    if (npt < 1 || npt > 2401) throw tools::UsageError("--theta gives " + std::to_string(npt) + " points; 1 to 2401 are taken");
    for (int k = 0; k < npt; ++k) {
      const double t = th[0] + k * th[2];
      angle.push_back(t);
      scans.push_back({static_cast<float>(std::fabs(t)), static_cast<float>(t < 0 ? *o.cut_phi + 180.0 : *o.cut_phi)});
    }
  }
  const array::InfiniteArrayScan r = a.scan(scans);
  std::vector<float> finite;
  if (o.finite) {
    array::ReflectionOptions ro;
    ro.reference.value = o.reference;
    ro.threads = o.threads;
    for (const auto& f : array::active_reflection_summary(in.layout, *in.network, scans, ro, array::centre_element(in.layout)))
      finite.push_back(f.centre);
  }
  std::ostringstream csv;
  csv << (o.map > 0 ? "u,v," : "") << "theta_deg,phi_deg,re_y,im_y,re_gamma,im_gamma,abs_gamma,vswr,onset_distance,near_onset,modes"
      << (o.finite ? ",finite_centre_abs_gamma" : "") << '\n';
  std::vector<float> magnitude;
  std::size_t peak = 0;
  for (std::size_t k = 0; k < scans.size(); ++k) {
    const array::InfiniteArrayPoint& p = r.points[k];
    magnitude.push_back(numeric::modulus(p.gamma));
    if (magnitude[k] > magnitude[peak]) peak = k;
    if (o.map > 0) csv << fmt(grid.u[k]) << ',' << fmt(grid.v[k]) << ',';
    csv << fmt(o.map > 0 ? scans[k].theta_deg : angle[k], 3) << ',' << fmt(scans[k].phi_deg, 3) << ',' << fmt(p.admittance.re, 6)
        << ',' << fmt(p.admittance.im, 6) << ',' << fmt(p.gamma.re, 6) << ',' << fmt(p.gamma.im, 6) << ','
        << fmt(magnitude[k], 6) << ',' << fmt(p.vswr, 3) << ',' << fmt(p.onset_distance, 4) << ',' << (p.near_onset ? 1 : 0)
        << ',' << modes_text(r, k);
    if (o.finite) csv << ',' << fmt(finite[k], 5);
    csv << '\n';
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  if (!o.svg.empty()) write_out(o.svg, infinite_picture(o, in, a, grid, angle, r, magnitude, finite));
  std::fprintf(text_out(o), "arrayscan: infinite array, lattice %.4f x %.4f wavelengths (row offset %.4f), %zu lattice terms; "
               "self admittance %.5f (%s), reference %.5f%+.5fj; %zu scan directions, worst |Gamma| %.3f (VSWR %.2f) at "
               "theta %.1f, phi %.1f; values within %.3f of a grating-lobe onset (in u, v) are smoothed (near_onset)\n",
               a.lattice().dx / a.wavelength_m(), a.lattice().dy / a.wavelength_m(), a.lattice().offset / a.wavelength_m(),
               a.terms(), a.self_admittance().re, o.self == "programs" ? "the programs' closed form" : "radiated power",
               a.reference().re, a.reference().im, scans.size(), magnitude[peak], array::vswr(magnitude[peak]),
               scans[peak].theta_deg, scans[peak].phi_deg, a.onset_band());
  return tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::tool_main("arrayscan", kUsage, argc, argv, [](tools::Arguments& args) {
    const Options o = parse(args);
    // No output may take the place of an input or of the other output.
    files::RunFileSet run_files;
    run_files.note_input("the array file", o.array);
    if (!o.matrix.empty()) run_files.note_input("the coupling-matrix file", o.matrix);
    if (!o.currents.empty()) run_files.note_input("the element-current file", o.currents);
    if (!o.csv.empty() && o.csv != "-") run_files.take_output("the CSV file", o.csv);
    if (!o.svg.empty() && o.svg != "-") run_files.take_output("the SVG file", o.svg);
    Inputs in;
    load(o, in);
    try {
      if (o.command == "reflection") return reflection(o, in);
      if (o.command == "embedded") return embedded(o, in);
      if (o.command == "figures") return figures(o, in);
      if (o.command == "infinite") return infinite(o, in);
      return montecarlo(o, in);
    } catch (const std::invalid_argument& e) {
      throw tools::UsageError(e.what());
    }
  });
}
