#pragma once
// Small arrays for the array-analysis tests: lattices built directly in the array
// layout's units (radians of phase at the file frequency), and coupled networks from a
// matrix given entry by entry.

#include <cmath>
#include <complex>
#include <vector>

#include "array/array_layout.hpp"

namespace analysis_fixtures {

inline constexpr double kPi = 3.141592653589793;

// A rows x cols rectangular lattice (spacings in wavelengths), centred, uniform coefficients.
inline array::ArrayLayout lattice(int rows, int cols, double dx, double dy) {
  array::ArrayLayout a;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      a.x.push_back(static_cast<float>(2.0 * kPi * dx * (c - (cols - 1) / 2.0)));
      a.y.push_back(static_cast<float>(2.0 * kPi * dy * (r - (rows - 1) / 2.0)));
      a.z.push_back(0.0f);
      a.coefficient.push_back({1.0f, 0.0f});
    }
  }
  return a;
}

// A network whose YMUT is given: diagonal (2, 0), every entry (i, j), i != j, from `mutual`.
template <class Mutual>
array::CoupledNetwork network_of(int n, const Mutual& mutual) {
  numeric::ComplexMatrix y;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) y(i, j) = i == j ? numeric::Complex{2.0f, 0.0f} : mutual(i, j);
  }
  return array::CoupledNetwork::factorise(y, n);
}

inline std::complex<double> to_std(numeric::Complex c) { return {c.re, c.im}; }

}  // namespace analysis_fixtures
