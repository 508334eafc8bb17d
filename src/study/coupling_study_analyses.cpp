#include "study/coupling_study.hpp"

// The array analyses of a coupling study: each the runner's own module computation
// (analyses/<name>.hpp) over the study's array, element pattern and shared factors, given
// the settings a study file would give it. Apart from the scans, so that a front end that
// only scans (the programs) does not link the eigenvalue routines of the passivity check.

#include <algorithm>
#include <span>
#include <stdexcept>

#include "study/analyses/active_reflection.hpp"
#include "study/analyses/beam_figures.hpp"
#include "study/analyses/embedded_patterns.hpp"
#include "study/analyses/monte_carlo.hpp"
#include "study/array_analyses.hpp"
#include "study/network_checks.hpp"

namespace study {
namespace {

// What an analysis reads of a study besides its own settings: the threads and the
// coupled efficiency's mode.
Study study_of(int threads, int efficiency_mode = 0) {
  Study s;
  s.threads = threads;
  s.analyses.efficiency_mode = efficiency_mode;
  return s;
}

// The directions of the active reflection solved together, with a report after each block.
constexpr std::size_t kReflectionBlock = 256;

// part(directions) for each block of kReflectionBlock of `scans`, in order, the stage told
// the directions done after each: each block's solves are their own, the same bits as at once.
template <class Part>
void in_blocks(const std::vector<array::ScanAngle>& scans, const ProgressStage& stage, const Part& part) {
  const std::span<const array::ScanAngle> all(scans);
  for (std::size_t first = 0; first < scans.size(); first += kReflectionBlock) {
    const std::size_t count = std::min(kReflectionBlock, scans.size() - first);
    part(all.subspan(first, count));
    stage.step(static_cast<long long>(first + count), static_cast<long long>(scans.size()));
  }
}

}  // namespace

array::ArrayLayout CouplingStudy::layout(int bits) const {
  check_phase_bits(bits);
  return array::ArrayLayout::from_file(*array_, fnorm_, bits);
}

// Once factorised, the analyses share YMUT and its factors; nothing is factorised twice.
array::CoupledNetwork CouplingStudy::network(bool coupled, ProgressReport* progress) const {
  if (!coupled) return array::CoupledNetwork::uncoupled(n_);
  if (factorised_) return array::CoupledNetwork::share(ymut_, ylu_, pivrec_, n_);
  const ProgressStage stage(progress, "factorisation of a copy of YMUT");
  return array::CoupledNetwork::factorise(*ymut_, n_, stage.shares());
}

array::ElementPattern CouplingStudy::element_pattern(const std::string& element) const {
  // The analyses' own choice of pattern (array_analyses.hpp), by its name.
  return study::element_pattern(element_kind(element), model_);
}

array::ReflectionSweep CouplingStudy::active_reflection(const std::vector<array::ScanAngle>& scans, int bits,
                                                        std::optional<numeric::Complex> reference, int threads,
                                                        bool coupled, ProgressReport* progress) const {
  const Study s = study_of(threads);
  const array::ArrayLayout l = layout(bits);
  const array::CoupledNetwork net = network(coupled, progress);
  if (!progress) return reflection_of({s, l, net, model_}, scans, {reference});
  const ProgressStage stage(progress, "active reflection");
  array::ReflectionSweep all;
  all.scans.assign(scans.begin(), scans.end());
  all.elements = n_;
  all.gamma.reserve(scans.size() * static_cast<std::size_t>(n_));
  in_blocks(scans, stage, [&](std::span<const array::ScanAngle> block) {
    const array::ReflectionSweep part = reflection_of({s, l, net, model_}, block, {reference});
    all.elements = part.elements;
    all.gamma.insert(all.gamma.end(), part.gamma.begin(), part.gamma.end());
  });
  return all;
}

std::vector<array::ReflectionSummary> CouplingStudy::active_reflection_summary(
    const std::vector<array::ScanAngle>& scans, int bits, std::optional<numeric::Complex> reference, int threads,
    int& centre, bool coupled, ProgressReport* progress) const {
  const Study s = study_of(threads);
  const array::ArrayLayout l = layout(bits);
  const array::CoupledNetwork net = network(coupled, progress);
  centre = array::centre_element(l);
  if (!progress) return reflection_summary_of({s, l, net, model_}, scans, {reference}, centre);
  const ProgressStage stage(progress, "active reflection");
  std::vector<array::ReflectionSummary> all;
  in_blocks(scans, stage, [&](std::span<const array::ScanAngle> block) {
    const std::vector<array::ReflectionSummary> part = reflection_summary_of({s, l, net, model_}, block, {reference}, centre);
    all.insert(all.end(), part.begin(), part.end());
  });
  return all;
}

array::EmbeddedPatterns CouplingStudy::embedded_patterns(const array::PatternCut& cut, const std::vector<int>& elements,
                                                         int code, const std::string& element, int threads,
                                                         bool coupled, ProgressReport* progress) const {
  for (int m : elements) check_element_number(m, n_);
  EmbeddedPatterns settings;
  settings.elements = elements;
  settings.code = code;
  settings.element = element_kind(element);
  const Study s = study_of(threads);
  const array::ArrayLayout l = layout(0);
  const array::CoupledNetwork net = network(coupled, progress);
  const ProgressStage stage(progress, "embedded patterns");
  return embedded_patterns_of({s, l, net, model_}, settings, cut, stage.shares());
}

std::pair<array::NetworkPassivity, array::PowerAgreement> CouplingStudy::network_power(const std::string& element,
                                                                                     int threads,
                                                                                     ProgressReport* progress) const {
  const array::CoupledNetwork net = network(true, progress);
  const ProgressStage stage(progress, "network power");
  stage.step(0, 1);
  auto r = broadside_network_power(net, layout(0), element_pattern(element), threads, array::kExactPassivityLimit,
                                   stage.shares());
  stage.step(1, 1);
  return r;
}

array::BeamFigures CouplingStudy::beam_figures(const std::vector<numeric::Complex>& currents, array::ScanAngle scan,
                                               float efficiency, const std::string& element,
                                               const array::FigureOptions& options, bool coupled,
                                               std::optional<numeric::Complex> reference,
                                               ProgressReport* progress) const {
  check_currents(currents);
  const ElementKind kind = element_kind(element);
  const Study s = study_of(options.threads);
  const array::ArrayLayout l = layout(0);
  // The figures ask the network only for the currents at its ports, a product with YMUT:
  // the matrix is shared as it is, factorised or not (nothing here solves through it).
  const array::CoupledNetwork net =
      coupled ? array::CoupledNetwork::share(ymut_, ylu_, pivrec_, n_) : network(false);
  const ProgressStage stage(progress, "beam figures");
  array::FigureOptions watched = options;
  if (progress) watched.progress = stage.shares();
  return beam_figures_of({s, l, net, model_}, kind, scan, currents, efficiency, watched, reference);
}

array::MonteCarloResult CouplingStudy::monte_carlo(array::ScanAngle scan, int bits, const MonteCarlo& settings,
                                                   int efficiency_mode, int threads, bool coupled,
                                                   ProgressReport* progress) const {
  for (int m : settings.failed) check_element_number(m, n_);
  const Study s = study_of(threads, efficiency_mode);
  const array::ArrayLayout l = layout(bits);
  const array::CoupledNetwork net = network(coupled, progress);
  const ProgressStage stage(progress, "Monte-Carlo");
  return monte_carlo_of({s, l, net, model_}, settings, scan, stage.shares());
}

std::vector<numeric::Complex> CouplingStudy::perturbed_coefficients(const MonteCarlo& settings,
                                                                    std::uint64_t trial) const {
  return array::perturbed_coefficients(layout(0).coefficient, error_model(settings), trial);
}

}  // namespace study
