#include "study/coupling_study.hpp"

// The array analyses of a coupling study: each over the study's array, element pattern
// and shared factors. Apart from the scans, so that a front end that only scans (the
// programs) does not link the eigenvalue routines of the passivity check.

#include <stdexcept>

#include "study/array_analyses.hpp"
#include "study/network_checks.hpp"

namespace study {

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
  if (const auto kind = find_name(kElementPatterns, element)) return study::element_pattern(*kind, model_);
  throw std::invalid_argument("element patterns are model, isotropic and cosine, not '" + element + "'");
}

array::ReflectionSweep CouplingStudy::active_reflection(const std::vector<array::ScanAngle>& scans, int bits,
                                                        std::optional<numeric::Complex> reference, int threads,
                                                        bool coupled) const {
  array::ReflectionOptions options;
  options.reference.value = reference;
  options.threads = threads;
  return array::active_reflection(layout(bits), network(coupled), scans, options);
}

std::vector<array::ReflectionSummary> CouplingStudy::active_reflection_summary(
    const std::vector<array::ScanAngle>& scans, int bits, std::optional<numeric::Complex> reference, int threads,
    int& centre, bool coupled) const {
  array::ReflectionOptions options;
  options.reference.value = reference;
  options.threads = threads;
  const array::ArrayLayout l = layout(bits);
  centre = array::centre_element(l);
  return array::active_reflection_summary(l, network(coupled), scans, options, centre);
}

array::EmbeddedPatterns CouplingStudy::embedded_patterns(const array::PatternCut& cut, const std::vector<int>& elements,
                                                         int code, const std::string& element, int threads,
                                                         bool coupled) const {
  for (int m : elements) check_element_number(m, n_);
  return array::embedded_patterns(layout(0), network(coupled), element_pattern(element), cut.directions, elements, code,
                                  threads);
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
  const array::ArrayLayout l = layout(0);
  array::BeamFigures f = array::beam_figures({&l, element_pattern(element), currents}, scan, efficiency, options);
  array::add_port_balance(f, array::port_power_balance(coupled ? *ymut_ : network(false).ymut(), currents, {reference}));
  return f;
}

array::MonteCarloResult CouplingStudy::monte_carlo(array::ScanAngle scan, int bits, const array::ErrorModel& model,
                                                   const std::string& element,
                                                   const array::MonteCarloOptions& options, bool coupled) const {
  for (int m : model.failed) check_element_number(m, n_);
  return array::monte_carlo(layout(bits), network(coupled), element_pattern(element), scan, model, options);
}

std::vector<numeric::Complex> CouplingStudy::perturbed_coefficients(const array::ErrorModel& model,
                                                                    std::uint64_t trial) const {
  return array::perturbed_coefficients(layout(0).coefficient, model, trial);
}

}  // namespace study
