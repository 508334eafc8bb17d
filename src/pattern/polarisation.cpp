/*
 * Forms the requested output from the two field components, turns it into level and phase, and
 * finds the angles of Cartesian directions. The result of OUTCC is what callers hand to PMAGC.
 * Outputs that are real quantities carry a zero imaginary part, so above the floor their phase is
 * 0 degrees, or 180 for a negative minor axis.
 */
#include "pattern/polarisation.hpp"

#include <cmath>

#include "numeric/constants.hpp"

namespace pattern {

namespace {
constexpr float kFloorModulus = 1.0e-12f;
// Equals 20 log10(kFloorModulus), so the level does not jump at the floor.
constexpr float kFloorDb = -240.0f;
}  // namespace

numeric::Complex OUTCC(int code, numeric::Complex eth, numeric::Complex eph) {
  using numeric::Complex;
  switch (code) {
    case kEPhi:
      return eph;
    case kRightCircular:
      // Multiplying eph by j gives (-eph.im, eph.re). For eth = 1 and eph = -j this yields sqrt2,
      // and the left-hand part is 0.
      return {(eth.re - eph.im) / numeric::kSqrt2, (eth.im + eph.re) / numeric::kSqrt2};
    case kLeftCircular:
      return {(eth.re + eph.im) / numeric::kSqrt2, (eth.im - eph.re) / numeric::kSqrt2};
    case kMaxLinear:
    case kMinLinear: {
      const Complex r{(eth.re - eph.im) / numeric::kSqrt2, (eth.im + eph.re) / numeric::kSqrt2};
      const Complex l{(eth.re + eph.im) / numeric::kSqrt2, (eth.im - eph.re) / numeric::kSqrt2};
      const float mr = numeric::modulus(r);
      const float ml = numeric::modulus(l);
      if (code == kMaxLinear) return {(mr + ml) / numeric::kSqrt2, 0.0f};
      return {(mr - ml) / numeric::kSqrt2, 0.0f};
    }
    case kPlus45:
      return {(eth.re + eph.re) / numeric::kSqrt2, (eth.im + eph.im) / numeric::kSqrt2};
    case kMinus45:
      return {(eth.re - eph.re) / numeric::kSqrt2, (eth.im - eph.im) / numeric::kSqrt2};
    case kPower:
      return {std::sqrt((eth.im * eth.im + eth.re * eth.re) + (eph.im * eph.im + eph.re * eph.re)), 0.0f};
    default:  // E theta, also for codes outside 1..9
      return eth;
  }
}

void PMAGC(numeric::Complex value, float& db, float& degrees) {
  const float m = std::sqrt(value.re * value.re + value.im * value.im);
  // A NaN modulus fails this test too and gets the floor.
  if (m > kFloorModulus) {
    db = 20.0f * std::log10(m);
    degrees = std::atan2(value.im, value.re) / numeric::kDegree;
  } else {
    db = kFloorDb;
    degrees = 0.0f;
  }
}

numeric::Vec3 RETSP(const numeric::Vec3& xyz) {
  const float x = xyz[0], y = xyz[1], z = xyz[2];
  const float r = std::sqrt(x * x + y * y + z * z);
  numeric::Vec3 out{r, 0.0f, 0.0f};
  // Catches the zero vector before the division by r, and a NaN length as well.
  if (!(r > 0.0f)) return out;
  out[1] = std::acos(z / r);
  // On the z axis the azimuth has no meaning and stays 0.
  if (out[1] != 0.0f && out[1] != numeric::kPi) out[2] = std::atan2(y, x);
  return out;
}

}  // namespace pattern
