#pragma once
// COMPLEX of the programs: a pair of single-precision numbers, real part first.
// Multiplication and division are written out as the arithmetic the programs use,
// so every result is reproducible bit for bit (std::complex may pick other formulas).

#include <cmath>

namespace numeric {

struct Complex {
  float re = 0.0f;
  float im = 0.0f;

  friend constexpr bool operator==(Complex a, Complex b) { return a.re == b.re && a.im == b.im; }
};

constexpr Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
constexpr Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
constexpr Complex operator-(Complex a) { return {-a.re, -a.im}; }

// (a + ib)(c + id) = (ac - bd) + i(ad + bc)
constexpr Complex operator*(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// REAL times COMPLEX scales both parts.
constexpr Complex operator*(float s, Complex a) { return {s * a.re, s * a.im}; }
constexpr Complex operator*(Complex a, float s) { return {a.re * s, a.im * s}; }

// COMPLEX divided by REAL divides both parts.
constexpr Complex operator/(Complex a, float s) { return {a.re / s, a.im / s}; }

// Ordinary complex quotient, scaled by the larger part of the divisor (Smith's method)
// so that tiny pivots such as (1.0e-20, 0.0) neither underflow nor overflow on the way.
inline Complex operator/(Complex a, Complex b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const float r = b.im / b.re;
    const float den = b.re + b.im * r;
    return {(a.re + a.im * r) / den, (a.im - a.re * r) / den};
  }
  const float r = b.re / b.im;
  const float den = b.re * r + b.im;
  return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}

inline Complex& operator+=(Complex& a, Complex b) { return a = a + b; }
inline Complex& operator-=(Complex& a, Complex b) { return a = a - b; }

// Modulus: the square root of (real^2 + imaginary^2), in single precision.
inline float modulus(Complex a) { return std::sqrt(a.re * a.re + a.im * a.im); }

}  // namespace numeric
