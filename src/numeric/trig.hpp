#pragma once
// Sine and cosine of a REAL, shared by every field computation (near-field kernels,
// element and array far fields, excitation phases). One routine, written so that the
// compiler can run it in vector lanes: a loop over points that calls it gives the same
// bits in every lane as a single call, so vectorised and scalar sums agree exactly.
//
// The argument is reduced by pi/2 in double precision (Cody-Waite with a three-part
// pi/2) and the polynomials are evaluated in double, then rounded once to single
// precision: the result is the correctly rounded sine or cosine for all but a vanishing
// share of arguments. Accurate for |x| up to about 1e6 radians, far beyond any phase of
// an array of tens of thousands of elements (a 128 x 128 lattice at half a wavelength
// spans about 400 radians); larger arguments give finite but meaningless values.

#include <bit>
#include <cstdint>

namespace numeric {

struct SinCos {
  float s;
  float c;
};

// The reduction and the polynomials of sin_cos, for its vector forms (the field kernel's).
namespace sin_cos_terms {
inline constexpr double kTwoOverPi = 6.36619772367581382433e-01;
inline constexpr double kPio2_1 = 1.57079632673412561417e+00;  // first 33 bits of pi/2
inline constexpr double kPio2_2 = 6.07710050630396597660e-11;  // next 33 bits
inline constexpr double kPio2_3 = 2.02226624879595063154e-21;  // pi/2 - kPio2_1 - kPio2_2
inline constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                        S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                        S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
inline constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                        C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                        C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
inline constexpr double kShifter = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
}  // namespace sin_cos_terms

inline SinCos sin_cos(float xf) {
  using namespace sin_cos_terms;

  const double x = xf;
  // q = x * 2/pi rounded to the nearest integer (ties to even); its low bits, the
  // quadrant, are the low bits of the shifted sum.
  const double t = x * kTwoOverPi + kShifter;
  const double q = t - kShifter;
  const std::uint64_t n = std::bit_cast<std::uint64_t>(t);
  const double r = ((x - q * kPio2_1) - q * kPio2_2) - q * kPio2_3;

  const double z = r * r;
  const double sin_r = r + r * z * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
  const double cos_r = 1.0 - 0.5 * z + z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));

  // Quadrant selection with bit masks rather than branches, so that loops vectorise.
  const std::uint64_t odd = std::uint64_t{0} - (n & 1);
  const std::uint64_t sb = std::bit_cast<std::uint64_t>(sin_r);
  const std::uint64_t cb = std::bit_cast<std::uint64_t>(cos_r);
  const std::uint64_t s = ((sb & ~odd) | (cb & odd)) ^ ((n & 2) << 62);
  const std::uint64_t c = ((cb & ~odd) | (sb & odd)) ^ (((n + 1) & 2) << 62);
  return {static_cast<float>(std::bit_cast<double>(s)), static_cast<float>(std::bit_cast<double>(c))};
}

inline float sin_f(float x) { return sin_cos(x).s; }
inline float cos_f(float x) { return sin_cos(x).c; }

}  // namespace numeric
