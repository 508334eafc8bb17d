#include "array/radiated_self_admittance.hpp"

#include "array/element_pattern.hpp"
#include "array/hemisphere_quadrature.hpp"
#include "numeric/constants.hpp"

namespace array {

numeric::Complex radiated_self_admittance(const files::CurrentModel& model) {
  const HemisphereQuadrature rule = hemisphere_quadrature(48, 96);
  const ElementPattern pattern = ElementPattern::of_model(model);
  double upper = 0.0;
  for (std::size_t i = 0; i < rule.directions.size(); ++i) upper += rule.weights[i] * power_of(pattern.field(rule.directions[i]));
  const double eta0 = static_cast<double>(numeric::kLightSpeed) * numeric::kMu0Factor * numeric::kPi;
  // Both half spaces: 2 x upper; the power is |E|^2 / (2 eta0) per unit solid angle.
  return {static_cast<float>(2.0 * upper / (2.0 * eta0)), 0.0f};
}

}  // namespace array
