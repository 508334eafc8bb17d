/*
 * Computes scattering matrices as twice the inverse admittance, scaled on both sides by the roots
 * of the half diagonals, less the identity. One route inverts the whole matrix in double precision
 * and rescales it in place. The other solves for single rows of the inverse from existing factors
 * and refines each against the matrix, so rows can run as independent parts. Both throw on an
 * exactly zero pivot.
 */
#include "numeric/scattering.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "numeric/parallel.hpp"

namespace numeric {
namespace {

using CD = std::complex<double>;

// The inverse of the n x n matrix `a` (column-major), by Gauss-Jordan with partial pivoting.
std::vector<CD> inverse(std::vector<CD> a, int n) {
  const std::size_t nn = static_cast<std::size_t>(n);
  auto at = [nn](std::vector<CD>& m, std::size_t i, std::size_t j) -> CD& { return m[j * nn + i]; };
  std::vector<CD> inv(nn * nn, 0.0);
  for (std::size_t i = 0; i < nn; ++i) at(inv, i, i) = 1.0;
  for (std::size_t c = 0; c < nn; ++c) {
    // The largest entry left in the column becomes the pivot; when even that is exactly 0, no row
    // can supply one, hence the throw.
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < nn; ++r)
      if (std::abs(at(a, r, c)) > std::abs(at(a, pivot, c))) pivot = r;
    if (at(a, pivot, c) == 0.0) throw std::invalid_argument("the admittance matrix is singular");
    if (pivot != c) {
      // Interchanges and eliminations act on inv just as on a, so once a has become the identity,
      // inv is the inverse with no permutation left to undo.
      for (std::size_t j = 0; j < nn; ++j) {
        std::swap(at(a, c, j), at(a, pivot, j));
        std::swap(at(inv, c, j), at(inv, pivot, j));
      }
    }
    const CD scale = 1.0 / at(a, c, c);
    for (std::size_t j = 0; j < nn; ++j) {
      at(a, c, j) *= scale;
      at(inv, c, j) *= scale;
    }
    for (std::size_t r = 0; r < nn; ++r) {
      if (r == c) continue;
      // Copied first, since the loop overwrites at(a, r, c) when j reaches c.
      const CD f = at(a, r, c);
      if (f == 0.0) continue;
      for (std::size_t j = 0; j < nn; ++j) {
        at(a, r, j) -= f * at(a, c, j);
        at(inv, r, j) -= f * at(inv, c, j);
      }
    }
  }
  return inv;
}

CD cd(Complex z) { return {z.re, z.im}; }

// z = (YMUT^T)^-1 z with the factors: P YMUT = L U gives YMUT^T = U^T L^T P.
void transposed_solve(const FactorisedYmut& m, std::vector<CD>& z) {
  // Works in place: at step k the entries before it already hold w, so this loop must run upward,
  // and the next one downward for the same reason.
  const int n = m.n;
  for (int k = 1; k <= n; ++k) {  // U^T w = z: column k of U above its diagonal
    const std::span<const Complex> u = m.lu.column(k);
    CD sum = z[static_cast<std::size_t>(k - 1)];
    for (int i = 1; i < k; ++i) sum -= cd(u[static_cast<std::size_t>(i - 1)]) * z[static_cast<std::size_t>(i - 1)];
    z[static_cast<std::size_t>(k - 1)] = sum / cd(u[static_cast<std::size_t>(k - 1)]);
  }
  for (int k = n; k >= 1; --k) {  // L^T v = w: column k of L below its unit diagonal
    const std::span<const Complex> l = m.lu.column(k);
    CD sum = z[static_cast<std::size_t>(k - 1)];
    for (int i = k + 1; i <= n; ++i) sum -= cd(l[static_cast<std::size_t>(i - 1)]) * z[static_cast<std::size_t>(i - 1)];
    z[static_cast<std::size_t>(k - 1)] = sum;
  }
  for (int j = n; j >= 1; --j) {  // z = P^T v: the interchanges undone in reverse
    const int p = m.pivrec[static_cast<std::size_t>(j - 1)];
    if (p != j) std::swap(z[static_cast<std::size_t>(j - 1)], z[static_cast<std::size_t>(p - 1)]);
  }
}

// Row i (from 1) of YMUT^-1: YMUT^T z = e_i solved, then improved in double precision.
std::vector<CD> inverse_row(const FactorisedYmut& m, int i) {
  const auto n = static_cast<std::size_t>(m.n);
  std::vector<CD> z(n, 0.0), r(n);
  z[static_cast<std::size_t>(i - 1)] = 1.0;
  transposed_solve(m, z);
  for (int step = 0; step < 8; ++step) {
    // r = e_i - YMUT^T z: entry k is column k of YMUT against z.
    double largest_z = 0.0;
    // All of r is formed from one unchanged z before the solve turns it into the correction.
    for (std::size_t k = 0; k < n; ++k) {
      const std::span<const Complex> y = m.ymut.column(static_cast<int>(k + 1));
      CD sum = k + 1 == static_cast<std::size_t>(i) ? 1.0 : 0.0;
      for (std::size_t j = 0; j < n; ++j) sum -= cd(y[j]) * z[j];
      r[k] = sum;
      largest_z = std::max(largest_z, std::abs(z[k]));
    }
    transposed_solve(m, r);
    double largest_d = 0.0;
    for (std::size_t k = 0; k < n; ++k) z[k] += r[k], largest_d = std::max(largest_d, std::abs(r[k]));
    // The test follows the update, so the last correction is kept even when it is too small to ask
    // for another step.
    if (!(largest_d > 0x1p-53 * largest_z)) break;
  }
  return z;
}

}  // namespace

void scattering_rows(const FactorisedYmut& m, int first, int count, std::span<CD> rows, int threads) {
  const auto n = static_cast<std::size_t>(m.n);
  // transposed_solve divides by these diagonals; testing them before the parts start means that no
  // row has been written when this throws.
  for (int k = 1; k <= m.n; ++k)
    if (m.lu(k, k).re == 0.0f && m.lu(k, k).im == 0.0f) throw std::invalid_argument("the admittance matrix is singular");
  run_parts(static_cast<std::size_t>(count), threads, [&](std::size_t part) {
    const int i = first + static_cast<int>(part);
    const std::vector<CD> z = inverse_row(m, i);
    const double root_i = std::sqrt(static_cast<double>(m.ymut(i, i).re) / 2.0);
    for (std::size_t j = 0; j < n; ++j) {
      const double root_j = std::sqrt(static_cast<double>(m.ymut(static_cast<int>(j + 1), static_cast<int>(j + 1)).re) / 2.0);
      // Part p writes only rows[p n] to rows[p n + n - 1], so rows needs count n entries and no
      // two threads share one.
      rows[part * n + j] = 2.0 * root_i * z[j] * root_j - (j + 1 == static_cast<std::size_t>(i) ? 1.0 : 0.0);
    }
  });
}

std::vector<CD> scattering_matrix(const numeric::ComplexMatrix& ymut, int n) {
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<CD> y(nn * nn);
  std::vector<double> root(nn);
  for (int j = 1; j <= n; ++j) {
    root[static_cast<std::size_t>(j - 1)] = std::sqrt(static_cast<double>(ymut(j, j).re) / 2.0);
    for (int i = 1; i <= n; ++i) y[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)] = {ymut(i, j).re, ymut(i, j).im};
  }
  std::vector<CD> s = inverse(std::move(y), n);
  for (std::size_t j = 0; j < nn; ++j) {
    for (std::size_t i = 0; i < nn; ++i) {
      // For YMUT = [2 1; 1 2] the inverse has 2/3 on the diagonal and -1/3 off it, and the roots
      // are 1, so S has 4/3 - 1 = 1/3 and -2/3.
      CD& e = s[j * nn + i];
      e = 2.0 * root[i] * e * root[j] - (i == j ? 1.0 : 0.0);
    }
  }
  return s;
}

}  // namespace numeric
