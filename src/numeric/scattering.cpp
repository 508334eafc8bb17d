/*
 * Copies the leading block of an admittance matrix into double precision, inverts it explicitly
 * and scales the inverse in place into the scattering matrix. A singular matrix ends the run by an
 * exception from the inversion, before any scaling.
 */
#include "numeric/scattering.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace numeric {
namespace {

using CD = std::complex<double>;

// The inverse of the n x n matrix `a` (column-major), by Gauss-Jordan with partial pivoting.
std::vector<CD> inverse(std::vector<CD> a, int n) {
  const std::size_t nn = static_cast<std::size_t>(n);
  auto at = [nn](std::vector<CD>& m, std::size_t i, std::size_t j) -> CD& { return m[j * nn + i]; };
  std::vector<CD> inv(nn * nn, 0.0);
  for (std::size_t i = 0; i < nn; ++i) at(inv, i, i) = 1.0;
  // After step c, columns 0 to c of `a` are unit columns; the same row operations carry `inv` from
  // the identity to the inverse.
  for (std::size_t c = 0; c < nn; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < nn; ++r)
      if (std::abs(at(a, r, c)) > std::abs(at(a, pivot, c))) pivot = r;
    // The pivot has the largest modulus left in its column, so zero here means no remaining row
    // can supply one.
    if (at(a, pivot, c) == 0.0) throw std::invalid_argument("the admittance matrix is singular");
    if (pivot != c) {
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
      // Must be a copy: the loop below overwrites this entry at j = c, and later columns still
      // need the old factor.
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

}  // namespace

std::vector<CD> scattering_matrix(const numeric::ComplexMatrix& ymut, int n) {
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<CD> y(nn * nn);
  std::vector<double> root(nn);
  for (int j = 1; j <= n; ++j) {
    // Needs a nonnegative real part on the diagonal; a negative one gives NaN.
    root[static_cast<std::size_t>(j - 1)] = std::sqrt(static_cast<double>(ymut(j, j).re) / 2.0);
    for (int i = 1; i <= n; ++i) y[static_cast<std::size_t>(j - 1) * nn + static_cast<std::size_t>(i - 1)] = {ymut(i, j).re, ymut(i, j).im};
  }
  std::vector<CD> s = inverse(std::move(y), n);
  for (std::size_t j = 0; j < nn; ++j) {
    for (std::size_t i = 0; i < nn; ++i) {
      CD& e = s[j * nn + i];
      // One port with Y = 2+2i: root 1, inverse 0.25-0.25i, so S = -0.5-0.5i.
      e = 2.0 * root[i] * e * root[j] - (i == j ? 1.0 : 0.0);
    }
  }
  return s;
}

}  // namespace numeric
