#include "study/coupling_study.hpp"

// The array analyses of a coupling study: each the runner's own module computation
// (analyses/<name>.hpp) over the study's array, element pattern and shared factors, given
// the settings a study file would give it. Apart from the scans, so that a front end that
// only scans (the programs) does not link the eigenvalue routines of the passivity check.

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

}  // namespace

array::ArrayLayout CouplingStudy::layout(int bits) const {
  check_phase_bits(bits);
  return array::ArrayLayout::from_file(*array_, fnorm_, bits);
}

// Once factorised, the analyses share YMUT and its factors; nothing is factorised twice.
array::CoupledNetwork CouplingStudy::network(bool coupled) const {
  if (!coupled) return array::CoupledNetwork::uncoupled(n_);
  if (factorised_) return array::CoupledNetwork::share(ymut_, ylu_, pivrec_, n_);
  return array::CoupledNetwork::factorise(*ymut_, n_);
}

array::ElementPattern CouplingStudy::element_pattern(const std::string& element) const {
  // The analyses' own choice of pattern (array_analyses.hpp), by its name.
  return study::element_pattern(element_kind(element), model_);
}

array::ReflectionSweep CouplingStudy::active_reflection(const std::vector<array::ScanAngle>& scans, int bits,
                                                        std::optional<numeric::Complex> reference, int threads,
                                                        bool coupled) const {
  const Study s = study_of(threads);
  const array::ArrayLayout l = layout(bits);
  const array::CoupledNetwork net = network(coupled);
  return reflection_of({s, l, net, model_}, scans, {reference});
}

std::vector<array::ReflectionSummary> CouplingStudy::active_reflection_summary(
    const std::vector<array::ScanAngle>& scans, int bits, std::optional<numeric::Complex> reference, int threads,
    int& centre, bool coupled) const {
  const Study s = study_of(threads);
  const array::ArrayLayout l = layout(bits);
  const array::CoupledNetwork net = network(coupled);
  centre = array::centre_element(l);
  return reflection_summary_of({s, l, net, model_}, scans, {reference}, centre);
}

array::EmbeddedPatterns CouplingStudy::embedded_patterns(const array::PatternCut& cut, const std::vector<int>& elements,
                                                         int code, const std::string& element, int threads,
                                                         bool coupled) const {
  for (int m : elements) check_element_number(m, n_);
  EmbeddedPatterns settings;
  settings.elements = elements;
  settings.code = code;
  settings.element = element_kind(element);
  const Study s = study_of(threads);
  const array::ArrayLayout l = layout(0);
  const array::CoupledNetwork net = network(coupled);
  return embedded_patterns_of({s, l, net, model_}, settings, cut);
}

std::pair<array::NetworkPassivity, array::PowerAgreement> CouplingStudy::network_power(const std::string& element,
                                                                                     int threads) const {
  return broadside_network_power(network(), layout(0), element_pattern(element), threads);
}

array::BeamFigures CouplingStudy::beam_figures(const std::vector<numeric::Complex>& currents, array::ScanAngle scan,
                                               float efficiency, const std::string& element,
                                               const array::FigureOptions& options, bool coupled,
                                               std::optional<numeric::Complex> reference) const {
  check_currents(currents);
  const ElementKind kind = element_kind(element);
  const Study s = study_of(options.threads);
  const array::ArrayLayout l = layout(0);
  // The figures ask the network only for the currents at its ports, a product with YMUT:
  // the matrix is shared as it is, factorised or not (nothing here solves through it).
  const array::CoupledNetwork net =
      coupled ? array::CoupledNetwork::share(ymut_, ylu_, pivrec_, n_) : network(false);
  return beam_figures_of({s, l, net, model_}, kind, scan, currents, efficiency, options, reference);
}

array::MonteCarloResult CouplingStudy::monte_carlo(array::ScanAngle scan, int bits, const MonteCarlo& settings,
                                                   int efficiency_mode, int threads, bool coupled) const {
  for (int m : settings.failed) check_element_number(m, n_);
  const Study s = study_of(threads, efficiency_mode);
  const array::ArrayLayout l = layout(bits);
  const array::CoupledNetwork net = network(coupled);
  return monte_carlo_of({s, l, net, model_}, settings, scan);
}

std::vector<numeric::Complex> CouplingStudy::perturbed_coefficients(const MonteCarlo& settings,
                                                                    std::uint64_t trial) const {
  return array::perturbed_coefficients(layout(0).coefficient, error_model(settings), trial);
}

}  // namespace study
