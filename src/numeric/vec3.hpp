#pragma once
// 3-vectors and 3x3 matrices of the field computations, with the small products the
// kernels use, each in the order of operations the programs specify.
//  - Vec3, CVec3: Cartesian x, y, z.
//  - Mat3, CMat3: column-major, element (i, j) (0-based here) at index j*3 + i.

#include <array>

#include "numeric/complex.hpp"

namespace numeric {

using Vec3 = std::array<float, 3>;
using CVec3 = std::array<Complex, 3>;
using Mat3 = std::array<float, 9>;
using CMat3 = std::array<Complex, 9>;

constexpr std::size_t at(std::size_t i, std::size_t j) { return j * 3 + i; }

// DOT: X(1)Y(1) + X(2)Y(2) + X(3)Y(3), rounded after each addition.
inline float DOT(const Vec3& x, const Vec3& y) {
  float acc = 0.0f;
  for (std::size_t k = 0; k < 3; ++k) acc = acc + x[k] * y[k];
  return acc;
}

// CCDOT: X(1)Y(1) + X(2)Y(2) + X(3)Y(3) without conjugation, the three complex products
// summed in one expression and rounded to single precision once.
inline Complex CCDOT(const CVec3& x, const CVec3& y) {
  double re = 0.0;
  double im = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const double a = x[k].re, b = x[k].im, c = y[k].re, d = y[k].im;
    re += a * c - b * d;
    im += a * d + b * c;
  }
  return {static_cast<float>(re), static_cast<float>(im)};
}

// CMTMUL: W = M V, each W(i) accumulated over j = 1, 2, 3 and rounded after each addition.
inline CVec3 CMTMUL(const CMat3& m, const CVec3& v) {
  CVec3 w{};
  for (std::size_t i = 0; i < 3; ++i) {
    Complex acc{0.0f, 0.0f};
    for (std::size_t j = 0; j < 3; ++j) acc = acc + m[at(i, j)] * v[j];
    w[i] = acc;
  }
  return w;
}

// RRMAT: r = P1 - P2, RR(i, j) = r(i) r(j) / |r|^2 (the dyad of the unit vector), R = |r|.
inline void RRMAT(const Vec3& p1, const Vec3& p2, Mat3& rr, float& r_len) {
  Vec3 r{};
  float s = 0.0f;
  for (std::size_t k = 0; k < 3; ++k) {
    r[k] = p1[k] - p2[k];
    s = s + r[k] * r[k];
  }
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) rr[at(i, j)] = r[i] * r[j] / s;
  r_len = std::sqrt(s);
}

// RCROSSI: R = |P1 - P2| and C the cross-product matrix of u = (P1 - P2)/R (C v = u x v).
inline void RCROSSI(const Vec3& p1, const Vec3& p2, Mat3& c, float& r_len) {
  Vec3 d{};
  float s = 0.0f;
  for (std::size_t k = 0; k < 3; ++k) {
    c[at(k, k)] = 0.0f;
    d[k] = p1[k] - p2[k];
    s = s + d[k] * d[k];
  }
  r_len = std::sqrt(s);
  c[at(0, 1)] = -d[2] / r_len;
  c[at(0, 2)] = d[1] / r_len;
  c[at(1, 2)] = -d[0] / r_len;
  c[at(1, 0)] = -c[at(0, 1)];
  c[at(2, 0)] = -c[at(0, 2)];
  c[at(2, 1)] = -c[at(1, 2)];
}

}  // namespace numeric
