#include "scan_study.hpp"

#include <cmath>
#include <cstdint>

#include "console/units.hpp"

namespace scan_tool {
namespace {

study::ReflectionReference reference_of(const Options& o) {
  if (!o.reference) return {};
  return {study::ReflectionReference::Kind::given, *o.reference};
}

study::Element element_of(const Options& o, const Inputs& in) {
  study::Element e;
  e.rect_patch = o.model == "vorkan";
  e.length = o.patch.length;
  e.width = o.patch.width;
  e.metres_per_unit = o.units > 0 ? console::length_unit(o.units).metres : 1.0f;
  e.pol = o.patch.pol;
  e.points_per_edge = o.patch.npts;
  e.ratio_db = o.patch.ratio_db;
  e.fnorm = in.layout.fnorm;
  e.conductance = o.patch.conductance;
  return e;
}

// The analysis of the command, with the analyses it reads beside it.
void analysis_of(const Options& o, const Inputs& in, study::Analyses& a) {
  const study::ElementKind element = element_kind(o, in);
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

}  // namespace

ScanDirections cut_or_map(const Options& o) {
  ScanDirections d;
  if (o.map > 0) {
    d.grid = array::visible_uv_grid(o.map);
    d.scans = d.grid.scans;
    return d;
  }
  if (!o.cut_phi) throw tools::UsageError(o.command + " needs --cut PHI or --map N");
  const std::vector<double> th = o.theta.value_or(std::vector<double>{0.0, 80.0, 1.0});
  const std::int64_t count = pattern::range_count(cut_range(th));
  for (std::int64_t k = 0; k < count; ++k) {
    const double t = th[0] + static_cast<double>(k) * th[2];
    d.angle.push_back(t);
    d.scans.push_back({static_cast<float>(std::fabs(t)), static_cast<float>(t < 0 ? *o.cut_phi + 180.0 : *o.cut_phi)});
  }
  return d;
}

study::ElementKind element_kind(const Options& o, const Inputs& in) {
  return in.has_model ? study::ElementKind::model : o.element;
}

study::Study study_of(const Options& o, const Inputs& in, const std::vector<array::ScanAngle>& scans) {
  study::Study s;
  s.file = "arrayscan";
  s.threads = o.threads;
  s.element = element_of(o, in);
  for (const array::ScanAngle& a : scans) s.scan.directions.push_back({a.theta_deg, a.phi_deg});
  s.scan.phase_bits = o.bits;
  s.analyses.efficiency_mode = o.efficiency_mode;
  analysis_of(o, in, s.analyses);
  return s;
}

}  // namespace scan_tool
