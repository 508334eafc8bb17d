#include "study/array_analyses.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "array/active_reflection.hpp"
#include "array/admittance.hpp"
#include "array/array_errors.hpp"
#include "array/coupled_solve.hpp"
#include "array/embedded_pattern.hpp"
#include "structured/lattice_pattern.hpp"
#include "array/grating_lobes.hpp"
#include "array/infinite_array.hpp"
#include "array/port_power.hpp"
#include "array/radiated_self_admittance.hpp"
#include "numeric/constants.hpp"
#include "numeric/edit_format.hpp"

namespace study {
namespace {

array::ScanAngle scan_angle(const ScanDirection& d) { return {d.theta, d.phi}; }

std::string admittance_text(numeric::Complex y) {
  return "G + jB = " + numeric::format_real_free(y.re) + " + j" + numeric::format_real_free(y.im);
}

// The centre element's active admittance with the beam at broadside: that element is
// matched there. `table` names the study file's table that asks for it.
numeric::Complex broadside_admittance(const AnalysisInputs& in, int centre, const std::string& table) {
  const std::vector<numeric::Complex> b = in.layout.excitation({0.0f, 0.0f});
  std::vector<numeric::Complex> x(b.size());
  in.network.solve(b, x, 1, in.study.threads);
  std::vector<std::optional<numeric::Complex>> yact(b.size());
  in.network.active_admittances(x, 1, yact, in.study.threads);
  const std::optional<numeric::Complex> y = yact[static_cast<std::size_t>(centre - 1)];
  if (!y) {
    throw StudyError(in.study.file + ": " + table + " reference = \"broadside\": the centre element (" +
                     std::to_string(centre) + ") carries no current at broadside");
  }
  return *y;
}

// The reference of the study and its description for the files.
array::ReferenceAdmittance reference_of(const AnalysisInputs& in, int centre, std::string& described) {
  const ReflectionReference& r = in.study.analyses.active_reflection->reference;
  switch (r.kind) {
    case ReflectionReference::Kind::isolated:
      described = "each element's isolated self admittance YMUT(m,m)/2";
      return {};
    case ReflectionReference::Kind::given:
      described = "given, " + admittance_text(r.value);
      return {r.value};
    case ReflectionReference::Kind::broadside: break;
  }
  const numeric::Complex y = broadside_admittance(in, centre, "[analyses.active_reflection]");
  described = "the active admittance of the centre element (" + std::to_string(centre) + ") at broadside, " +
              admittance_text(y);
  return {y};
}

}  // namespace

array::ElementPattern element_pattern(ElementKind kind, const files::CurrentModel& model) {
  switch (kind) {
    case ElementKind::isotropic: return array::ElementPattern::isotropic();
    case ElementKind::cosine: return array::ElementPattern::cosine();
    case ElementKind::model: break;
  }
  return array::ElementPattern::of_model(model);
}

std::vector<std::size_t> chosen_directions(const Study& study, const std::vector<int>& numbers) {
  std::vector<std::size_t> chosen;
  for (std::size_t k = 0; k < study.scan.directions.size(); ++k)
    if (computed_for(numbers, k)) chosen.push_back(k);
  return chosen;
}

namespace {

// On a lattice the beam figures take their pattern values from one FFT of the currents
// (N log N) instead of a sum over the elements per direction; nothing elsewhere.
std::function<std::function<numeric::Complex(const pattern::Direction&)>(std::span<const numeric::Complex>)>
lattice_array_sums(const AnalysisInputs& in) {
  if (!in.lattice) return nullptr;
  const structured::LatticeSites& lattice = *in.lattice;
  const double k = in.model.k;
  const int threads = in.study.threads;
  return [&lattice, k, threads](std::span<const numeric::Complex> x) {
    const auto spectrum = std::make_shared<const structured::LatticeSpectrum>(lattice, x, k, threads);
    return std::function<numeric::Complex(const pattern::Direction&)>(
        [spectrum](const pattern::Direction& d) { return spectrum->sum(d.u, d.v); });
  };
}

}  // namespace

void active_reflection_of_study(const AnalysisInputs& in, OutputSink& out) {
  const ActiveReflection& a = *in.study.analyses.active_reflection;
  const int centre = array::centre_element(in.layout);
  array::ReflectionOptions options;
  std::string described;
  options.reference = reference_of(in, centre, described);
  options.threads = in.study.threads;
  options.directions_per_block = static_cast<int>(kReflectionBlock);
  out.begin_reflection(centre, a.elements, described);

  const std::vector<std::size_t> chosen = chosen_directions(in.study, a.directions);
  const auto n = static_cast<std::size_t>(in.layout.size());
  const ProgressStage stage(in.progress, "active reflection");
  const auto directions = static_cast<long long>(chosen.size());
  std::vector<array::ScanAngle> scans;
  for (std::size_t first = 0; first < chosen.size(); first += kReflectionBlock) {
    const std::size_t count = std::min(kReflectionBlock, chosen.size() - first);
    scans.clear();
    for (std::size_t s = 0; s < count; ++s) scans.push_back(scan_angle(in.study.scan.directions[chosen[first + s]]));
    if (a.summary) {
      const std::vector<array::ReflectionSummary> summary =
          array::active_reflection_summary(in.layout, in.network, scans, options, centre);
      for (std::size_t s = 0; s < count; ++s) out.reflection(chosen[first + s], {}, summary[s]);
    } else {
      const array::ReflectionSweep sweep = array::active_reflection(in.layout, in.network, scans, options);
      for (std::size_t s = 0; s < count; ++s) {
        const std::span<const numeric::Complex> gamma = std::span(sweep.gamma).subspan(s * n, n);
        std::vector<float> magnitude(n);
        for (std::size_t m = 0; m < n; ++m) magnitude[m] = numeric::modulus(gamma[m]);
        out.reflection(chosen[first + s], gamma, array::summarise_reflection(magnitude, centre));
      }
    }
    stage.step(static_cast<long long>(first + count), directions);
  }
}

void embedded_patterns_of_study(const AnalysisInputs& in, OutputSink& out) {
  const EmbeddedPatterns& e = *in.study.analyses.embedded_patterns;
  const array::PatternCut cut = array::great_circle_cut(e.phi, e.theta.start, e.theta.stop, e.theta.step);
  std::vector<int> elements = e.elements;
  if (elements.empty()) elements.push_back(array::centre_element(in.layout));
  const ProgressStage stage(in.progress, "embedded patterns");
  out.embedded_patterns(cut, array::embedded_patterns(in.layout, in.network, element_pattern(e.element, in.model),
                                                      cut.directions, elements, e.code, in.study.threads,
                                                      stage.shares()));
}

void monte_carlo_of_study(const AnalysisInputs& in, OutputSink& out) {
  const MonteCarlo& m = *in.study.analyses.monte_carlo;
  array::ErrorModel errors;
  errors.failed = m.failed;
  errors.failed_share = m.failed_share;
  errors.amplitude_sd_db = m.amplitude_sd_db;
  errors.phase_sd_deg = m.phase_sd_deg;
  errors.seed = m.seed;
  array::MonteCarloOptions options;
  options.trials = m.trials;
  options.efficiency_mode = in.study.analyses.efficiency_mode;
  options.figures.threads = in.study.threads;
  options.figures.sidelobe_map = m.sidelobe_map;
  options.figures.array_sums = lattice_array_sums(in);
  const array::ElementPattern element = element_pattern(m.element, in.model);
  // Steps are trials, over all the chosen directions.
  const std::vector<std::size_t> chosen = chosen_directions(in.study, m.directions);
  const ProgressStage stage(in.progress, "Monte-Carlo trials");
  const long long trials = m.trials;
  const auto total = static_cast<long long>(chosen.size()) * trials;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const long long before = static_cast<long long>(i) * trials;
    if (in.progress != nullptr)
      options.progress = [&](double share) {
        stage.step(before + std::llround(share * static_cast<double>(trials)), total);
      };
    const std::size_t k = chosen[i];
    out.monte_carlo(k, array::monte_carlo(in.layout, in.network, element, scan_angle(in.study.scan.directions[k]),
                                          errors, options));
  }
}

void beam_figures_of_direction(const AnalysisInputs& in, std::size_t k, std::span<const numeric::Complex> x,
                               float efficiency, const array::PortPowerBalance& balance, OutputSink& out) {
  const BeamFigures& figures = *in.study.analyses.beam_figures;
  array::FigureOptions options;
  options.threads = in.study.threads;
  options.sidelobe_map = figures.sidelobe_map;
  options.array_sums = lattice_array_sums(in);
  array::BeamFigures f = array::beam_figures({&in.layout, element_pattern(figures.element, in.model), x},
                                             scan_angle(in.study.scan.directions[k]), efficiency, options);
  array::add_port_balance(f, balance);
  out.beam_figures(f);
}

std::optional<numeric::Complex> beam_figures_reference(const AnalysisInputs& in) {
  const BeamFigures& figures = *in.study.analyses.beam_figures;
  if (!figures.broadside_reference) return figures.reference;
  return broadside_admittance(in, array::centre_element(in.layout), "[analyses.beam_figures]");
}

void beam_figures_of_study(const AnalysisInputs& in, OutputSink& out) {
  const BeamFigures& figures = *in.study.analyses.beam_figures;
  const std::optional<numeric::Complex> reference = beam_figures_reference(in);
  const int mode = in.study.analyses.efficiency_mode;
  const ProgressStage stage(in.progress, "beam figures");
  const std::vector<std::size_t> chosen = chosen_directions(in.study, figures.directions);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::size_t k = chosen[i];
    const std::vector<numeric::Complex> b = in.layout.excitation(scan_angle(in.study.scan.directions[k]));
    std::vector<numeric::Complex> x(b.size());
    std::vector<float> power(b.size());
    in.network.solve(b, x, 1, in.study.threads);
    // The sources' balance from the currents as solved, before they are normalised.
    const array::PortPowerBalance balance = array::port_power_balance(in.network, b, x, {reference});
    if (!array::normalise_currents(x, power)) throw NothingRadiates("every element current is zero: nothing radiates");
    const float efficiency = mode > 0 ? in.network.efficiencies(mode, x, 1).front().value_or(1.0f) : 1.0f;
    beam_figures_of_direction(in, k, x, efficiency, balance, out);
    stage.step(static_cast<long long>(i + 1), static_cast<long long>(chosen.size()));
  }
}

void infinite_array_of_study(const Study& study, const array::ArrayLayout& layout, float f_file_ghz, OutputSink& out) {
  try {
    infinite_array_of(study, layout, f_file_ghz, out);
  } catch (const std::invalid_argument& x) {
    throw StudyError(study.file + ": [analyses.infinite_array]: " + x.what());
  }
}

void infinite_array_of(const Study& study, const array::ArrayLayout& layout, float f_file_ghz, OutputSink& out) {
  const InfiniteArrayAnalysis& a = *study.analyses.infinite_array;
  const Element& e = study.element;
  array::InfiniteArrayInput in;
  in.model = e.rect_patch ? array::kRectPatchModel : array::kEdgePairModel;
  in.element = array::patch_in_metres({e.length, e.width, e.pol, e.points_per_edge, e.ratio_db}, e.metres_per_unit);
  in.f_file_ghz = f_file_ghz;
  in.fnorm = e.fnorm;
  in.window.edge_wavelengths = a.window;
  if (a.programs_self) in.self_admittance = array::kProgramsSelfAdmittance;
  in.reference.value = a.reference;
  in.threads = study.threads;
  const double wavelength = numeric::kLightSpeed / (static_cast<double>(f_file_ghz) * e.fnorm);
  in.lattice = array::planar_lattice(array::find_lattice(layout), wavelength);
  const array::InfiniteArray infinite = array::InfiniteArray::prepare(in);
  std::optional<array::UvGrid> grid;
  std::vector<array::ScanAngle> scans;
  if (a.map > 0) {
    grid = array::visible_uv_grid(a.map);
    scans = grid->scans;
  } else {
    for (const ScanDirection& d : study.scan.directions) scans.push_back(scan_angle(d));
  }
  out.infinite_array(infinite, infinite.scan(scans), grid ? &*grid : nullptr);
}

}  // namespace study
