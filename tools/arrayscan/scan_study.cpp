/*
 * Turns the parsed options into a study, has the study layer run it into a sink, and translates
 * its refusals into arrayscan's errors. cut_or_map lays out the directions, study_of combines them
 * with the options and inputs, and run_command takes the finished study. Index k means the same
 * direction in ScanDirections and in the study, so the order must not change on the way.
 */
#include "scan_study.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "console/units.hpp"
#include "files/fatal_error.hpp"
#include "study/analyses/beam_figures.hpp"
#include "study/band_patch.hpp"

namespace scan_tool {
namespace {

study::ReflectionReference reference_of(const Options& o) {
  if (!o.reference) return {};
  return {study::ReflectionReference::Kind::given, *o.reference};
}

study::Element element_of(const Options& o) {
  study::Element e;
  // --model is a name of the model table (options.cpp); without it the matrix is loaded.
  if (const auto id = coupling::find_element_model(o.model)) e.model = *id;
  e.length = o.patch.length;
  e.width = o.patch.width;
  // Without a unit number the lengths are taken as metres, a factor of 1.
  e.metres_per_unit = o.units > 0 ? console::length_unit(o.units).metres : 1.0f;
  e.pol = o.patch.pol;
  e.points_per_edge = o.patch.npts;
  e.ratio_db = o.patch.ratio_db;
  e.fnorm = o.fnorm ? static_cast<float>(*o.fnorm) : 1.0f;
  e.conductance = o.patch.conductance;
  if (o.band_patch) {
    // The patch in ohms: its geometry, in millimetres, in place of --length and --width.
    e.patch = o.band_patch;
    // This must follow the assignments above, since it replaces them. Lengths and factor change
    // together: 0.0125 m becomes 12.5 with 1e-3 metres per unit. A model without a width gets 0.
    const coupling::PatchGeometry g = study::patch_geometry(*o.band_patch);
    e.length = static_cast<float>(g.length_m * 1e3);
    e.width = coupling::element_model(e.model).has_width ? static_cast<float>(g.width_m * 1e3) : 0.0f;
    e.metres_per_unit = 1e-3f;
  }
  return e;
}

// The analysis of the command, with the analyses it reads beside it.
void analysis_of(const Options& o, const Inputs& in, study::Analyses& a) {
  const study::ElementKind element = element_kind(o, in);
  // This stands apart from the chain below because infinite with --finite needs two analyses: the
  // active reflection here and its own further down.
  if (o.command == "reflection" || (o.command == "infinite" && o.finite)) {
    study::ActiveReflection r;
    r.reference = reference_of(o);
    r.summary = o.map > 0 || o.command == "infinite";  // the infinite array shows the centre element beside it
    a.active_reflection = r;
  }
  if (o.command == "embedded") {
    study::EmbeddedPatterns e;
    e.elements = o.elements;
    e.phi = static_cast<float>(o.phi);
    e.theta = cut_range(o.theta.value_or(std::vector<double>{-90.0, 90.0, 1.0}));
    e.code = o.code;
    e.element = element;
    a.embedded_patterns = e;
  } else if (o.command == "figures") {
    study::BeamFigures f;
    f.element = element;
    f.reference = o.reference;
    a.beam_figures = f;
  } else if (o.command == "montecarlo") {
    study::MonteCarlo m;
    m.trials = o.trials;
    m.failed = o.errors.failed;
    m.failed_share = o.errors.failed_share;
    m.amplitude_sd_db = o.errors.amplitude_sd_db;
    m.phase_sd_deg = o.errors.phase_sd_deg;
    m.seed = o.errors.seed;
    m.element = element;
    a.monte_carlo = m;
  } else if (o.command == "infinite") {
    study::InfiniteArrayAnalysis i;
    i.programs_self = o.self == "programs";
    i.window = o.window;
    i.reference = o.reference;
    i.map = o.map;
    a.infinite_array = i;
  }
}

// Where the matrix comes from: the fill of --model (not for the infinite array alone), the
// programs' files of --matrix (at their FNORM unless --fnorm is given), or none.
study::MatrixSource source_of(const Options& o) {
  study::MatrixSource m;
  // The untouched default source stands for the fill of --model. The infinite array alone falls
  // through instead, and without --matrix its kind becomes none even though a model is named.
  if (!o.model.empty() && (o.command != "infinite" || o.finite)) return m;
  m.kind = o.matrix.empty() ? study::MatrixSource::Kind::none : study::MatrixSource::Kind::programs_files;
  m.matrix_file = o.matrix;
  if (!o.currents.empty()) m.current_file = o.currents;
  m.fnorm_of_matrix_file = !o.matrix.empty() && !o.fnorm;
  return m;
}

}  // namespace

ScanDirections cut_or_map(const Options& o) {
  ScanDirections d;
  if (o.map > 0) {
    // A map takes precedence over a cut, and angle stays empty.
    d.grid = array::visible_uv_grid(o.map);
    d.scans = d.grid.scans;
    return d;
  }
  if (!o.cut_phi) throw tools::UsageError(o.command + " needs --cut PHI or --map N");
  const std::vector<double> th = o.theta.value_or(std::vector<double>{0.0, 80.0, 1.0});
  const std::int64_t count = pattern::range_count(cut_range(th));
  for (std::int64_t k = 0; k < count; ++k) {
    // Each angle is computed from the start rather than by adding the step repeatedly, so rounding
    // errors do not build up.
    const double t = th[0] + static_cast<double>(k) * th[2];
    d.angle.push_back(t);
    // A scan direction has no negative theta, so the sign moves into phi: -30 in the cut at phi 45
    // becomes theta 30, phi 225. angle keeps -30 for the chart's axis. Phi is not wrapped at 360.
    d.scans.push_back({static_cast<float>(std::fabs(t)), static_cast<float>(t < 0 ? *o.cut_phi + 180.0 : *o.cut_phi)});
  }
  return d;
}

study::ElementKind element_kind(const Options& o, const Inputs& in) {
  return in.has_model ? study::ElementKind::model : o.element;
}

namespace {

// A refusal of the study layer in arrayscan's words: its [solver] path = "P" is --path P.
std::string with_option_names(std::string text) {
  // For example, [solver] path = "dense" becomes --path dense. The first occurrence is replaced;
  // text without the key or its closing quote is returned unchanged.
  const std::string key = "[solver] path = \"";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return text;
  const std::size_t end = text.find('"', at + key.size());
  if (end == std::string::npos) return text;
  return text.replace(at, end + 1 - at, "--path " + text.substr(at + key.size(), end - at - key.size()));
}

}  // namespace

void run_command(const Options& o, const study::Study& s, study::OutputSink& sink) {
  study::RunOptions options;
  options.fnorm_name = "--fnorm";
  options.passive_element_name = "--self-conductance radiated (the default)";
  options.network_check = o.command == "figures";
  // Diagnostics that are neither warnings nor about passivity are dropped.
  options.on_diagnostic = [&o](const study::Diagnostic& d) {
    if (d.kind == study::Diagnostic::Kind::warning) std::fprintf(stderr, "arrayscan: %s\n", d.text.c_str());
    else if (d.topic == study::Diagnostic::Topic::passivity) std::fprintf(text_out(o), "%s\n", d.text.c_str());
  };
  study::RunSummary summary;
  try {
    summary = study::run(s, options, sink);
  } catch (const study::ElementRefusal& e) {
    // Named as the option the user gave: --length, --width, --ratio-db.
    std::string option = "--" + e.key();
    // Study keys use underscores and options hyphens: ratio_db becomes --ratio-db.
    std::replace(option.begin(), option.end(), '_', '-');
    throw tools::UsageError(option + " " + files::value_text(e.value()) + ": " + e.refusal());
  } catch (const study::NothingRadiates& e) {
    throw tools::InputError(e.detail());
  } catch (const study::AnalysisRefusal& e) {
    throw tools::UsageError(e.detail());
  } catch (const study::StudyError& e) {
    // This broadest handler stands last; placed earlier, it would also catch any refusal type
    // derived from StudyError and lose its specific message.
    throw tools::InputError(with_option_names(e.what()));
  }
  // The results have already gone to the sink by now, so this warns without failing the command.
  if (summary.singular_rows > 0) {
    std::fprintf(stderr, "arrayscan: warning: the matrix has %d row(s) of zeros; its solutions are not to be trusted\n",
                 summary.singular_rows);
  }
}

study::Study study_of(const Options& o, const Inputs& in, const std::vector<array::ScanAngle>& scans) {
  study::Study s;
  s.file = o.array;
  s.threads = o.threads;
  s.array.file = o.array;
  s.source = source_of(o);
  s.solver.path = o.path;  // dense unless --path: the programs' solve, as their files hold it
  s.solver.tolerance = o.tolerance;
  s.outputs = {};
  // The files are written by arrayscan's sink, so the study's own CSV and report are turned off.
  s.outputs.csv = s.outputs.report = false;
  // Coupling follows from the source chosen above, so source must be set first.
  s.scan.coupled = s.source.kind != study::MatrixSource::Kind::none;
  s.element = element_of(o);
  s.substrate = o.substrate;
  for (const array::ScanAngle& a : scans) s.scan.directions.push_back({a.theta_deg, a.phi_deg});
  s.scan.phase_bits = o.bits;
  s.analyses.efficiency_mode = o.efficiency_mode;
  analysis_of(o, in, s.analyses);
  s.frequency = o.frequency;
  s.steering = o.steering;
  return s;
}

}  // namespace scan_tool
