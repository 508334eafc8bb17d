// Eigenvalues of Hermitian matrices against closed forms: a 2 x 2 matrix by its
// characteristic polynomial, and Hermitian circulant matrices, whose eigenvalues are the
// discrete Fourier transform of their first column; Lanczos' extremes against the same.
#include "numeric/hermitian_eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using numeric::ComplexD;
constexpr double kPi = 3.141592653589793;

// The first column c of an n x n Hermitian circulant (c[n-k] = conj(c[k])) and its
// eigenvalues lambda_m = sum_k c[k] e^{-2 pi j k m / n}, sorted.
struct Circulant {
  int n;
  std::vector<ComplexD> c;
  ComplexD at(int i, int j) const { return c[static_cast<std::size_t>(((i - j) % n + n) % n)]; }
  std::vector<double> eigenvalues() const {
    std::vector<double> w;
    for (int m = 0; m < n; ++m) {
      ComplexD s = 0.0;
      for (int k = 0; k < n; ++k) s += c[static_cast<std::size_t>(k)] * std::polar(1.0, -2.0 * kPi * k * m / n);
      w.push_back(s.real());
    }
    std::sort(w.begin(), w.end());
    return w;
  }
};

Circulant circulant(int n) {
  Circulant a{n, std::vector<ComplexD>(static_cast<std::size_t>(n))};
  a.c[0] = 0.9;
  for (int k = 1; k <= n / 2; ++k) {
    const ComplexD v = std::polar(0.6 / (1.0 + 0.3 * k * k), 0.4 * k);
    a.c[static_cast<std::size_t>(k)] = v;
    a.c[static_cast<std::size_t>(n - k)] = std::conj(v);
  }
  if (n % 2 == 0) a.c[static_cast<std::size_t>(n / 2)] = a.c[static_cast<std::size_t>(n / 2)].real();
  return a;
}

TEST(HermitianEigen, TwoByTwoMatchesTheCharacteristicPolynomial) {
  // [[a, b], [conj b, d]]: (a + d)/2 -+ sqrt(((a - d)/2)^2 + |b|^2).
  const double a = 1.3, d = -0.4;
  const ComplexD b(0.5, -0.7);
  const std::vector<double> w = numeric::hermitian_eigenvalues({a, std::conj(b), b, d}, 2);
  const double mid = (a + d) / 2.0, r = std::sqrt((a - d) * (a - d) / 4.0 + std::norm(b));
  EXPECT_NEAR(w[0], mid - r, 1e-14);
  EXPECT_NEAR(w[1], mid + r, 1e-14);
}

TEST(HermitianEigen, CirculantEigenvaluesAreTheFourierTransformOfItsColumn) {
  for (const int n : {7, 64}) {
    const Circulant c = circulant(n);
    std::vector<ComplexD> a(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(j) * n + i] = c.at(i, j);
    const std::vector<double> got = numeric::hermitian_eigenvalues(a, n), want = c.eigenvalues();
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << "n " << n << " k " << k;
  }
}

TEST(HermitianEigen, LanczosFindsTheExtremesWithinItsResiduals) {
  const Circulant c = circulant(200);
  auto apply = [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
    for (int i = 0; i < c.n; ++i) {
      ComplexD s = 0.0;
      for (int j = 0; j < c.n; ++j) s += c.at(i, j) * v[static_cast<std::size_t>(j)];
      out[static_cast<std::size_t>(i)] = s;
    }
  };
  const numeric::ExtremeEigenvalues e = numeric::lanczos_extremes(c.n, apply, 200, 1e-6);
  const std::vector<double> want = c.eigenvalues();
  // The Ritz values lie inside the spectrum and within their residuals of its ends; with
  // the residuals below 1e-6 of the scale, the ends themselves to that or better.
  EXPECT_GE(e.smallest, want.front() - 1e-12);
  EXPECT_LE(e.largest, want.back() + 1e-12);
  EXPECT_NEAR(e.smallest, want.front(), std::max(e.smallest_residual, 1e-6));
  EXPECT_NEAR(e.largest, want.back(), std::max(e.largest_residual, 1e-6));
}

}  // namespace
