#pragma once
// Irregular arrays for the compressed-path tests: the element model prepared for given
// positions, the dense matrix of the ordinary fill and its exact solve (the reference).

#include <cmath>
#include <complex>
#include <span>
#include <vector>

#include "array/coupled_solve.hpp"
#include "coupling/edge_pair_model.hpp"
#include "irregular_layouts.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/lu_solver.hpp"
#include "test_support.hpp"

namespace compressed_fixtures {

constexpr float kFileGHz = 3.0f;  // wavelength 0.1 m
constexpr double kSpacing = 0.05;  // half a wavelength, mean

// The edge-pair model (3 points per edge, L = 0.03 m at 3 GHz unless `length` is given)
// prepared for the positions.
inline coupling::FillPreparation prepared(const irregular_layouts::Positions& p, const test_support::ScratchDir& dir,
                                          float length = 0.03f) {
  const std::vector<files::ArrayElement> one{{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}}};
  coupling::FillPreparation fill = coupling::prepare_fill(coupling::edge_pair::model_steps(),
                                                          files::ArrayFile::in_memory("a.arr", kFileGHz, one), 1.0f,
                                                          {length, 0.0f, 0.0f, 3, 1.0f}, dir.file("a.cur"));
  fill.x = p.x;
  fill.y = p.y;
  return fill;
}

inline numeric::ComplexMatrix dense(const coupling::FillPreparation& fill) {
  numeric::ComplexMatrix y(static_cast<int>(fill.x.size()));
  coupling::fill_prepared_matrix(fill, y, {}, {});
  return y;
}

// The dense path's currents: LUDCMC, LUBKSC and iterative improvement.
inline std::vector<numeric::Complex> dense_solve(const numeric::ComplexMatrix& y, std::span<const numeric::Complex> b) {
  const int n = static_cast<int>(b.size());
  numeric::ComplexMatrix lu = y;
  std::vector<int> pivots(static_cast<std::size_t>(n));
  float sign = 0.0f;
  numeric::LUDCMC(lu, n, pivots, sign, [] {});
  std::vector<numeric::Complex> x(b.size());
  array::solve_coupled({y, lu, pivots, n}, b, x);
  return x;
}

// A scanned, tapered excitation: the beam at (u, v) = (0.35, 0.2), amplitude falling to
// 0.3 at the rim (a smooth taper, as a Taylor one).
inline std::vector<numeric::Complex> excitation(const coupling::FillPreparation& fill) {
  double rim = 0.0;
  for (std::size_t k = 0; k < fill.x.size(); ++k) rim = std::max(rim, std::hypot(double(fill.x[k]), double(fill.y[k])));
  const double k0 = 2.0 * 3.14159265358979 / 0.1;
  std::vector<numeric::Complex> b(fill.x.size());
  for (std::size_t k = 0; k < b.size(); ++k) {
    const double r = std::hypot(double(fill.x[k]), double(fill.y[k])) / rim, a = 0.3 + 0.7 * std::cos(1.5707963 * r);
    const double psi = -k0 * (0.35 * fill.x[k] + 0.2 * fill.y[k]);
    b[k] = {static_cast<float>(a * std::cos(psi)), static_cast<float>(a * std::sin(psi))};
  }
  return b;
}

// |a - b| / |b| in the 2-norm, in double.
inline double relative_difference(std::span<const numeric::Complex> a, std::span<const numeric::Complex> b) {
  double d = 0.0, s = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    d += std::norm(std::complex<double>(a[k].re - double(b[k].re), a[k].im - double(b[k].im)));
    s += std::norm(std::complex<double>(b[k].re, b[k].im));
  }
  return std::sqrt(d / s);
}

// Y x with the dense matrix, accumulated in double.
inline std::vector<std::complex<double>> dense_product(const numeric::ComplexMatrix& y, std::span<const numeric::Complex> x) {
  const int n = static_cast<int>(x.size());
  std::vector<std::complex<double>> out(x.size());
  for (int j = 1; j <= n; ++j) {
    const std::complex<double> xj(x[static_cast<std::size_t>(j - 1)].re, x[static_cast<std::size_t>(j - 1)].im);
    for (int i = 1; i <= n; ++i) out[static_cast<std::size_t>(i - 1)] += std::complex<double>(y(i, j).re, y(i, j).im) * xj;
  }
  return out;
}

}  // namespace compressed_fixtures
