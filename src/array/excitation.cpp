/*
 * Forms the complex drive of each element for a beam steered to (theta, phi), and copies out
 * element positions. The angles become direction cosines once per call, and a common scale is
 * taken from the largest coefficient component. Each element's coefficient is then scaled and
 * turned back by its path phase, which is first rounded to phase shifter steps when bits are
 * given. The file and span inputs follow the same path.
 */
#include "array/excitation.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "numeric/constants.hpp"
#include "numeric/trig.hpp"

namespace array {

// Rounds the size of the folded phase to the nearest step, a tie going to the smaller one, then
// puts the sign back as 360 - q. With 3 bits the step is 45 degrees: -100 gives a = 100, q = 90
// and a result of 270 degrees, in radians. A small negative phase gives a full turn, not 0.
float QUPHS(float phase, int bits) {
  if (bits < 0 || bits > kMaxPhaseBits) {
    throw std::invalid_argument("a phase shifter has 0 to " + std::to_string(kMaxPhaseBits) + " bits, not " +
                                std::to_string(bits));
  }
  if (bits == 0) return phase;
  constexpr float dtr = numeric::kTwoPi / 360.0f;
  const float r = phase - numeric::kTwoPi * std::trunc(phase / numeric::kTwoPi);
  float d = r / dtr;
  // The remainder keeps its sign and lies within one turn, so a single shift brings it to -180 to
  // 180.
  if (std::fabs(d) > 180.0f) d = d < 0.0f ? d + 360.0f : d - 360.0f;
  const bool negative = d < 0.0f;
  const float a = std::fabs(d);
  float q = 0.0f;
  if (bits == 1) {
    if (a > 90.0f) q = 180.0f;
  } else {
    const int n = 1 << (bits - 1);
    const float step = 180.0f / static_cast<float>(n);
    for (int k = 1; k <= n; ++k)
      if ((static_cast<float>(k) - 0.5f) * step < a) q = static_cast<float>(k) * step;
  }
  return negative ? (360.0f - q) * dtr : q * dtr;
}

namespace {

// The steering direction cosines of (theta, phi) in degrees.
struct Steering {
  float u, v, w;
};

Steering steering(float theta, float phi) {
  const numeric::SinCos t = numeric::sin_cos(theta * numeric::kDegree);
  const numeric::SinCos p = numeric::sin_cos(phi * numeric::kDegree);
  return {t.s * p.c, t.s * p.s, t.c};
}

// Multiplies the scaled coefficient by exp(-j psi), so the contributions add in phase towards the
// steering direction.
numeric::Complex excite(const files::ArrayElement& e, const Steering& s, float fnorm, int bits, float scale) {
  float psi = (e.x * s.u + e.y * s.v + e.z * s.w) * fnorm;
  if (bits > 0) psi = QUPHS(psi, bits);
  const numeric::SinCos sc = numeric::sin_cos(psi);
  const float a = e.coefficient.re * scale;
  const float b = e.coefficient.im * scale;
  return {a * sc.c + b * sc.s, b * sc.c - a * sc.s};
}

// The power of two for the largest coefficient component `largest`.
float scale_for(float largest) {
  const float lowest = std::ldexp(1.0f, -40), highest = std::ldexp(1.0f, 40);
  if (largest == 0.0f || (largest >= lowest && largest <= highest)) return 1.0f;
  // A power of two changes only the exponent: a largest component of 3 * 2^50 gets 2^-51 and
  // becomes 1.5.
  return std::ldexp(1.0f, -std::ilogb(largest));
}

float largest_component(numeric::Complex c) { return std::max(std::fabs(c.re), std::fabs(c.im)); }

}  // namespace

float coefficient_scale(const files::ArrayFile& array) {
  float largest = 0.0f;
  for (int i = 1; i <= array.element_count(); ++i) largest = std::max(largest, largest_component(array.element(i).coefficient));
  return scale_for(largest);
}

float coefficient_scale(std::span<const files::ArrayElement> elements) {
  float largest = 0.0f;
  for (const files::ArrayElement& e : elements) largest = std::max(largest, largest_component(e.coefficient));
  return scale_for(largest);
}

// The length of x sets how many elements are formed, but the scale comes from the whole array.
void form_excitation(const files::ArrayFile& array, float fnorm, float theta, float phi, int bits,
                     std::span<numeric::Complex> x) {
  const Steering s = steering(theta, phi);
  const float scale = coefficient_scale(array);
  for (std::size_t k = 0; k < x.size(); ++k) {
    x[k] = excite(array.element(static_cast<int>(k) + 1), s, fnorm, bits, scale);
  }
}

void form_excitation(std::span<const files::ArrayElement> elements, float fnorm, float theta, float phi, int bits,
                     std::span<numeric::Complex> x) {
  const Steering s = steering(theta, phi);
  const float scale = coefficient_scale(elements);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = excite(elements[k], s, fnorm, bits, scale);
}

void form_excitation_as_built(std::span<const files::ArrayElement> elements, float fnorm, float theta, float phi,
                              int bits, const SteeringAsBuilt& as_built, std::span<numeric::Complex> x) {
  // Phase shifters hold the phases set at design_fnorm; any other device follows fnorm.
  const bool shifters = as_built.device == SteeringDevice::phase_shifters;
  form_excitation(elements, shifters ? as_built.design_fnorm : fnorm, theta, phi, bits, x);
}

void element_positions(const files::ArrayFile& array, std::span<float> x, std::span<float> y, std::span<float> z) {
  for (std::size_t k = 0; k < x.size(); ++k) {
    const files::ArrayElement e = array.element(static_cast<int>(k) + 1);
    x[k] = e.x;
    y[k] = e.y;
    z[k] = e.z;
  }
}

}  // namespace array
