/*
 * Factors a dense column-major block as P A = L U in double precision, stores the factors in
 * single, and solves in double by row swaps, forward and back substitution. L's unit diagonal is
 * implied, so both triangles share one n x n array.
 */
#include "compressed/leaf_factors.hpp"

#include <cmath>
#include <utility>

namespace compressed {

LeafFactors::LeafFactors(int cluster, int n, std::span<const numeric::Complex> a)
    : cluster_(cluster), n_(n), pivot_(static_cast<std::size_t>(n)) {
  const auto un = static_cast<std::size_t>(n);
  std::vector<std::complex<double>> lu(un * un);
  for (std::size_t k = 0; k < lu.size(); ++k) lu[k] = {a[k].re, a[k].im};
  const auto at = [&](std::size_t i, std::size_t j) -> std::complex<double>& { return lu[j * un + i]; };
  for (std::size_t k = 0; k < un; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < un; ++i)
      if (std::abs(at(i, k)) > std::abs(at(p, k))) p = i;
    pivot_[k] = static_cast<int>(p);
    // Whole rows are swapped, earlier multipliers included, which lets solve apply every swap to v
    // before its forward substitution.
    if (p != k)
      for (std::size_t j = 0; j < un; ++j) std::swap(at(k, j), at(p, j));
    // The largest candidate is zero, so the column is zero from here down and leaves nothing to
    // eliminate.
    if (at(k, k) == 0.0) continue;
    for (std::size_t i = k + 1; i < un; ++i) at(i, k) /= at(k, k);
    for (std::size_t j = k + 1; j < un; ++j) {
      const std::complex<double> akj = at(k, j);
      if (akj == 0.0) continue;
      for (std::size_t i = k + 1; i < un; ++i) at(i, j) -= at(i, k) * akj;
    }
  }
  lu_.resize(lu.size());
  for (std::size_t k = 0; k < lu.size(); ++k) lu_[k] = {static_cast<float>(lu[k].real()), static_cast<float>(lu[k].imag())};
}

void LeafFactors::solve(std::span<std::complex<double>> v) const {
  const auto un = static_cast<std::size_t>(n_);
  const auto at = [&](std::size_t i, std::size_t j) {
    const numeric::Complex z = lu_[j * un + i];
    return std::complex<double>(z.re, z.im);
  };
  for (std::size_t k = 0; k < un; ++k) std::swap(v[k], v[static_cast<std::size_t>(pivot_[k])]);
  for (std::size_t j = 0; j < un; ++j)
    for (std::size_t i = j + 1; i < un; ++i) v[i] -= at(i, j) * v[j];
  for (std::size_t j = un; j-- > 0;) {
    // A zero pivot leaves v[j] undivided and its column unsubtracted, which avoids dividing by
    // zero.
    if (at(j, j) == 0.0) continue;
    v[j] /= at(j, j);
    for (std::size_t i = 0; i < j; ++i) v[i] -= at(i, j) * v[j];
  }
}

}  // namespace compressed
