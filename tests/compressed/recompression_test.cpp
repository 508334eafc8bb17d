// The recompression of a low-rank product against singular values laid down by hand: a
// block B = Q1 diag(sigma) Q2^T with orthonormal Q1, Q2 has exactly those singular values,
// so the rank the truncation must keep and the norm it drops are known before it runs.
// The product is handed over with more terms than its rank, as cross approximation gives
// it (a term split in two, and a term of zeros).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "compressed/recompression.hpp"

namespace {

using CD = std::complex<double>;
using numeric::Complex;

// k orthonormal columns of `rows` entries (Gram-Schmidt on random ones, in double).
std::vector<std::vector<CD>> orthonormal(int rows, int k, std::mt19937_64& random) {
  std::normal_distribution<double> g;
  std::vector<std::vector<CD>> q;
  for (int c = 0; c < k; ++c) {
    std::vector<CD> v(static_cast<std::size_t>(rows));
    for (CD& z : v) z = {g(random), g(random)};
    for (int pass = 0; pass < 2; ++pass)
      for (const std::vector<CD>& e : q) {
        CD d{};
        for (std::size_t i = 0; i < v.size(); ++i) d += std::conj(e[i]) * v[i];
        for (std::size_t i = 0; i < v.size(); ++i) v[i] -= d * e[i];
      }
    double n = 0.0;
    for (const CD& z : v) n += std::norm(z);
    for (CD& z : v) z /= std::sqrt(n);
    q.push_back(v);
  }
  return q;
}

Complex single(CD z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }

// B(i, j) = sum_k u(i, k) v(j, k) in double.
CD entry(const compressed::LowRankBlock& b, int i, int j) {
  CD s{};
  for (int k = 0; k < b.rank; ++k) {
    const Complex u = b.u[static_cast<std::size_t>(k * b.rows + i)], v = b.v[static_cast<std::size_t>(k * b.cols + j)];
    s += CD(u.re, u.im) * CD(v.re, v.im);
  }
  return s;
}

TEST(Recompression, KeepsTheLeastRankItsDiscardAllowsAndDropsWhatItSays) {
  const std::vector<double> sigma = {1.0, 0.1, 1e-2, 1e-3, 1e-4, 1e-5};
  struct Case {
    double discard;
    int rank;  // the least r with sqrt(sum_{i >= r} sigma_i^2) <= discard
  };
  // 5e-5 drops 1e-5 alone; 2e-3 the last three (their norm 1.005e-3); 0.5 all but the first
  // (0.1005); 1e-6 nothing, but the two terms that add no rank.
  const Case cases[] = {{5e-5, 5}, {2e-3, 3}, {0.5, 1}, {1e-6, 6}};
  const int m = 40, n = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.discard);
    std::mt19937_64 random(11);
    const auto q1 = orthonormal(m, 6, random), q2 = orthonormal(n, 6, random);
    compressed::LowRankBlock b;
    b.rows = m, b.cols = n, b.rank = 8;
    b.u.resize(static_cast<std::size_t>(m * 8));
    b.v.resize(static_cast<std::size_t>(n * 8));
    for (int k = 0; k < 6; ++k) {
      // The first term in two halves (terms 0 and 6), term 7 all zeros.
      const double share = k == 0 ? 0.5 : 1.0;
      for (int i = 0; i < m; ++i) b.u[static_cast<std::size_t>(k * m + i)] = single(q1[k][i] * sigma[k] * share);
      for (int j = 0; j < n; ++j) b.v[static_cast<std::size_t>(k * n + j)] = single(q2[k][j]);
    }
    for (int i = 0; i < m; ++i) b.u[static_cast<std::size_t>(6 * m + i)] = b.u[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j) b.v[static_cast<std::size_t>(6 * n + j)] = b.v[static_cast<std::size_t>(j)];
    const compressed::LowRankBlock before = b;
    const double dropped = compressed::recompress(b, c.discard);
    EXPECT_EQ(b.rank, c.rank);
    double tail = 0.0;
    for (std::size_t k = static_cast<std::size_t>(c.rank); k < sigma.size(); ++k) tail += sigma[k] * sigma[k];
    // Single-precision factors: the singular values are those of the rounded product, 1e-7
    // of |B| = 1.005 from the hand-laid ones.
    EXPECT_NEAR(dropped, std::sqrt(tail), 2e-7);
    EXPECT_NEAR(b.norm, std::sqrt(1.0 + 1e-2 + 1e-4 + 1e-6 + 1e-8 + 1e-10), 2e-7);
    double diff = 0.0;
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) diff += std::norm(entry(b, i, j) - entry(before, i, j));
    // What changed is what was dropped, to the rounding of the kept factors.
    EXPECT_NEAR(std::sqrt(diff), std::sqrt(tail), 5e-7);
    EXPECT_LE(dropped, c.discard);
  }
}

}  // namespace
