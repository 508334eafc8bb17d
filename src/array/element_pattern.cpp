/*
 * Gives the far field of one element and scales it by an array sum, in two separate steps so that
 * a caller can reuse one element field for many sets of currents.
 */
#include "array/element_pattern.hpp"

#include <cmath>

#include "numeric/blocking.hpp"

namespace array {

pattern::FarField ElementPattern::field(const pattern::Direction& d) const {
  switch (kind_) {
    case Kind::current_model:
      return pattern::FFPATR(*model_, numeric::Vec3{0.0f, 0.0f, 0.0f}, numeric::BLOCKN, 0.0f, d.theta, d.phi);
    case Kind::isotropic:
      return {{1.0f, 0.0f}, {0.0f, 0.0f}};
    case Kind::cosine:
      // The test keeps the square root off negative w; w = 0.25 gives a field of 0.5.
      return {{d.w > 0.0f ? std::sqrt(d.w) : 0.0f, 0.0f}, {0.0f, 0.0f}};
  }
  return {};
}

pattern::FarField ElementPattern::array_field(const pattern::FarField& e, numeric::Complex s) {
  return {(e.eth * s) * pattern::kArrayFieldScale, (e.eph * s) * pattern::kArrayFieldScale};
}

// Squares of single-precision values neither overflow nor vanish in double.
double power_of(const pattern::FarField& e) {
  const double a = e.eth.re, b = e.eth.im, c = e.eph.re, d = e.eph.im;
  return a * a + b * b + c * c + d * d;
}

}  // namespace array
