// The S-parameters a block of rows at a time from LUDCMC's factors agree with S from a
// Gauss-Jordan inverse in double precision (a second, independent path) to the rounding
// of a double, and give the same bits on any number of threads and in any block of rows.

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <vector>

#include "numeric/lu_solver.hpp"
#include "numeric/scattering.hpp"

namespace {

// A symmetric matrix of coupled patches' kind: diagonal 2, couplings falling with distance,
// every entry distinct.
numeric::ComplexMatrix coupled(int n) {
  numeric::ComplexMatrix y(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const float d = static_cast<float>(std::abs(i - j));
      y(i, j) = i == j ? numeric::Complex{2.0f, 0.3f} : numeric::Complex{0.3f / (1.0f + d), -0.2f / (1.0f + d * d)};
    }
  return y;
}

TEST(ScatteringRows, AgreeWithTheGaussJordanInverseAndDoNotDependOnTheThreads) {
  for (int n : {1, 2, 7, 150}) {
    SCOPED_TRACE(n);
    const numeric::ComplexMatrix y = coupled(n);
    numeric::ComplexMatrix lu = y;
    std::vector<int> pivrec(static_cast<std::size_t>(n));
    float sign = 1.0f;
    numeric::LUDCMC(lu, n, pivrec, sign, [] {}, {});
    const std::vector<std::complex<double>> reference = numeric::scattering_matrix(y, n);  // column-major
    const auto nn = static_cast<std::size_t>(n);
    std::vector<std::complex<double>> one(nn * nn), many(nn * nn);
    const numeric::FactorisedYmut m{y, lu, pivrec, n};
    numeric::scattering_rows(m, 1, n, one, 1);
    for (int first = 1; first <= n; first += 64) {  // in blocks, on four threads
      const int count = std::min(64, n - first + 1);
      numeric::scattering_rows(m, first, count,
                               std::span(many).subspan(static_cast<std::size_t>(first - 1) * nn, static_cast<std::size_t>(count) * nn), 4);
    }
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof one[0]), 0);
    // The two paths round differently: 1e-13 is a thousand times the unit roundoff of a
    // double, far below a single-precision difference (1e-7).
    double worst = 0;
    for (std::size_t i = 0; i < nn; ++i)
      for (std::size_t j = 0; j < nn; ++j) worst = std::max(worst, std::abs(one[i * nn + j] - reference[j * nn + i]));
    EXPECT_LE(worst, 1e-13);
  }
}

}  // namespace
