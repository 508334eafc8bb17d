#include "study/coupling_study.hpp"

// The array analyses of a coupling study: each over the study's array, element pattern
// and shared factors. Apart from the scans, so that a front end that only scans (the
// programs) does not link the eigenvalue routines of the passivity check.

#include <stdexcept>

namespace study {

array::ArrayLayout CouplingStudy::layout(int bits) const {
  check_phase_bits(bits);
  return array::ArrayLayout::from_file(*array_, fnorm_, bits);
}

// Once factorised, the analyses share YMUT and its factors; nothing is factorised twice.
array::CoupledNetwork CouplingStudy::network() const {
  if (factorised_) return array::CoupledNetwork::share(ymut_, ylu_, pivrec_, n_);
  return array::CoupledNetwork::factorise(*ymut_, n_);
}

array::ElementPattern CouplingStudy::element_pattern(const std::string& element) const {
  if (const auto kind = find_name(kElementPatterns, element)) {
    switch (*kind) {
      case ElementKind::model: return array::ElementPattern::of_model(model_);
      case ElementKind::isotropic: return array::ElementPattern::isotropic();
      case ElementKind::cosine: return array::ElementPattern::cosine();
    }
  }
  throw std::invalid_argument("element patterns are model, isotropic and cosine, not '" + element + "'");
}

array::ReflectionSweep CouplingStudy::active_reflection(const std::vector<array::ScanAngle>& scans, int bits,
                                                        std::optional<numeric::Complex> reference,
                                                        int threads) const {
  array::ReflectionOptions options;
  options.reference.value = reference;
  options.threads = threads;
  return array::active_reflection(layout(bits), network(), scans, options);
}

std::vector<array::ReflectionSummary> CouplingStudy::active_reflection_summary(
    const std::vector<array::ScanAngle>& scans, int bits, std::optional<numeric::Complex> reference, int threads,
    int& centre) const {
  array::ReflectionOptions options;
  options.reference.value = reference;
  options.threads = threads;
  const array::ArrayLayout l = layout(bits);
  centre = array::centre_element(l);
  return array::active_reflection_summary(l, network(), scans, options, centre);
}

array::EmbeddedPatterns CouplingStudy::embedded_patterns(const array::PatternCut& cut, const std::vector<int>& elements,
                                                         int code, const std::string& element, int threads) const {
  for (int m : elements) check_element_number(m, n_);
  return array::embedded_patterns(layout(0), network(), element_pattern(element), cut.directions, elements, code,
                                  threads);
}

std::pair<array::NetworkPassivity, array::PowerAgreement> CouplingStudy::network_power(const std::string& element,
                                                                                     int threads) const {
  const array::ArrayLayout l = layout(0);
  const std::vector<numeric::Complex> b = l.excitation({0.0f, 0.0f});
  std::vector<numeric::Complex> x(b.size());
  array::solve_coupled(factorised_matrix(), b, x);
  array::FigureOptions options;
  options.threads = threads;
  return {array::network_passivity(*ymut_, n_, threads),
          array::power_agreement({&l, element_pattern(element), x}, *ymut_, options)};
}

array::BeamFigures CouplingStudy::beam_figures(const std::vector<numeric::Complex>& currents, array::ScanAngle scan,
                                               float efficiency, const std::string& element,
                                               const array::FigureOptions& options) const {
  check_currents(currents);
  const array::ArrayLayout l = layout(0);
  array::BeamFigures f = array::beam_figures({&l, element_pattern(element), currents}, scan, efficiency, options);
  array::add_port_balance(f, array::port_power_balance(*ymut_, currents, {}));
  return f;
}

array::MonteCarloResult CouplingStudy::monte_carlo(array::ScanAngle scan, int bits, const array::ErrorModel& model,
                                                   const std::string& element,
                                                   const array::MonteCarloOptions& options) const {
  for (int m : model.failed) check_element_number(m, n_);
  return array::monte_carlo(layout(bits), network(), element_pattern(element), scan, model, options);
}

std::vector<numeric::Complex> CouplingStudy::perturbed_coefficients(const array::ErrorModel& model,
                                                                    std::uint64_t trial) const {
  return array::perturbed_coefficients(layout(0).coefficient, model, trial);
}

}  // namespace study
