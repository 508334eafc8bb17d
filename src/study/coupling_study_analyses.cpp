#include "study/coupling_study.hpp"

// The array analyses of a coupling study: each over the study's array, element pattern
// and shared factors. Apart from the scans, so that a front end that only scans (the
// programs) does not link the eigenvalue routines of the passivity check.

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>

#include "study/array_analyses.hpp"
#include "study/network_checks.hpp"

namespace study {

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

namespace {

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

array::ElementPattern CouplingStudy::element_pattern(const std::string& element) const {
  // The analyses' own choice of pattern (array_analyses.hpp), by its name.
  if (const auto kind = find_name(kElementPatterns, element)) return study::element_pattern(*kind, model_);
  throw std::invalid_argument("element patterns are model, isotropic and cosine, not '" + element + "'");
}

array::ReflectionSweep CouplingStudy::active_reflection(const std::vector<array::ScanAngle>& scans, int bits,
                                                        std::optional<numeric::Complex> reference, int threads,
                                                        bool coupled, ProgressReport* progress) const {
  array::ReflectionOptions options;
  options.reference.value = reference;
  options.threads = threads;
  const array::ArrayLayout l = layout(bits);
  const array::CoupledNetwork net = network(coupled, progress);
  if (!progress) return array::active_reflection(l, net, scans, options);
  const ProgressStage stage(progress, "active reflection");
  array::ReflectionSweep all;
  all.scans.assign(scans.begin(), scans.end());
  all.elements = n_;
  all.gamma.reserve(scans.size() * static_cast<std::size_t>(n_));
  options.directions_per_block = static_cast<int>(kReflectionBlock);
  in_blocks(scans, stage, [&](std::span<const array::ScanAngle> block) {
    const array::ReflectionSweep part = array::active_reflection(l, net, block, options);
    all.elements = part.elements;
    all.gamma.insert(all.gamma.end(), part.gamma.begin(), part.gamma.end());
  });
  return all;
}

std::vector<array::ReflectionSummary> CouplingStudy::active_reflection_summary(
    const std::vector<array::ScanAngle>& scans, int bits, std::optional<numeric::Complex> reference, int threads,
    int& centre, bool coupled, ProgressReport* progress) const {
  array::ReflectionOptions options;
  options.reference.value = reference;
  options.threads = threads;
  const array::ArrayLayout l = layout(bits);
  centre = array::centre_element(l);
  const array::CoupledNetwork net = network(coupled, progress);
  if (!progress) return array::active_reflection_summary(l, net, scans, options, centre);
  const ProgressStage stage(progress, "active reflection");
  std::vector<array::ReflectionSummary> all;
  options.directions_per_block = static_cast<int>(kReflectionBlock);
  in_blocks(scans, stage, [&](std::span<const array::ScanAngle> block) {
    const std::vector<array::ReflectionSummary> part = array::active_reflection_summary(l, net, block, options, centre);
    all.insert(all.end(), part.begin(), part.end());
  });
  return all;
}

array::EmbeddedPatterns CouplingStudy::embedded_patterns(const array::PatternCut& cut, const std::vector<int>& elements,
                                                         int code, const std::string& element, int threads,
                                                         bool coupled, ProgressReport* progress) const {
  for (int m : elements) check_element_number(m, n_);
  const array::CoupledNetwork net = network(coupled, progress);
  const ProgressStage stage(progress, "embedded patterns");
  return array::embedded_patterns(layout(0), net, element_pattern(element), cut.directions, elements, code, threads,
                                  stage.shares());
}

std::pair<array::NetworkPassivity, array::PowerAgreement> CouplingStudy::network_power(const std::string& element,
                                                                                     int threads,
                                                                                     ProgressReport* progress) const {
  const array::CoupledNetwork net = network(true, progress);
  const ProgressStage stage(progress, "network power");
  stage.step(0, 1);
  auto r = broadside_network_power(net, layout(0), element_pattern(element), threads);
  stage.step(1, 1);
  return r;
}

array::BeamFigures CouplingStudy::beam_figures(const std::vector<numeric::Complex>& currents, array::ScanAngle scan,
                                               float efficiency, const std::string& element,
                                               const array::FigureOptions& options, bool coupled,
                                               std::optional<numeric::Complex> reference,
                                               ProgressReport* progress) const {
  check_currents(currents);
  const array::ArrayLayout l = layout(0);
  const ProgressStage stage(progress, "beam figures");
  array::FigureOptions watched = options;
  if (progress) watched.progress = stage.shares();
  array::BeamFigures f = array::beam_figures({&l, element_pattern(element), currents}, scan, efficiency, watched);
  array::add_port_balance(f, array::port_power_balance(coupled ? *ymut_ : network(false).ymut(), currents, {reference}));
  return f;
}

array::MonteCarloResult CouplingStudy::monte_carlo(array::ScanAngle scan, int bits, const array::ErrorModel& model,
                                                   const std::string& element,
                                                   const array::MonteCarloOptions& options, bool coupled,
                                                   ProgressReport* progress) const {
  for (int m : model.failed) check_element_number(m, n_);
  const array::CoupledNetwork net = network(coupled, progress);
  const ProgressStage stage(progress, "Monte-Carlo");
  array::MonteCarloOptions watched = options;
  if (progress) {
    // The trials done, and within a trial the steps of its figures report them again.
    const long long trials = options.trials;
    auto done = std::make_shared<long long>(0);
    watched.progress = [progress, done, trials](double share) {
      *done = std::llround(share * static_cast<double>(trials));
      progress->step(*done, trials);
    };
    watched.figures.progress = [progress, done, trials](double) { progress->step(*done, trials); };
  }
  return array::monte_carlo(layout(bits), net, element_pattern(element), scan, model, watched);
}

std::vector<numeric::Complex> CouplingStudy::perturbed_coefficients(const array::ErrorModel& model,
                                                                    std::uint64_t trial) const {
  return array::perturbed_coefficients(layout(0).coefficient, model, trial);
}

}  // namespace study
