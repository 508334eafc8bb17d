#include "compressed/cross_approximation.hpp"

#include <cmath>
#include <algorithm>
#include <complex>

namespace compressed {
namespace {

using CD = std::complex<double>;

CD cd(numeric::Complex z) { return {z.re, z.im}; }
numeric::Complex cf(CD z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }

// What of a row (or column) the terms so far leave: b - sum_k a(at, k) c(., k).
void remainder(std::span<const numeric::Complex> b, const std::vector<numeric::Complex>& a, int a_len, int at,
               const std::vector<numeric::Complex>& c, int rank, std::vector<CD>& out) {
  const std::size_t len = b.size();
  out.resize(len);
  for (std::size_t j = 0; j < len; ++j) out[j] = cd(b[j]);
  for (int k = 0; k < rank; ++k) {
    const CD s = cd(a[static_cast<std::size_t>(k) * static_cast<std::size_t>(a_len) + static_cast<std::size_t>(at)]);
    const numeric::Complex* ck = c.data() + static_cast<std::size_t>(k) * len;
    for (std::size_t j = 0; j < len; ++j) out[j] -= s * cd(ck[j]);
  }
}

// sum_i p(i) conj(q(i)) of two stored columns.
CD inner(const numeric::Complex* p, const numeric::Complex* q, std::size_t len) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    re += double(p[i].re) * q[i].re + double(p[i].im) * q[i].im;
    im += double(p[i].im) * q[i].re - double(p[i].re) * q[i].im;
  }
  return {re, im};
}

}  // namespace

std::optional<LowRankBlock> cross_approximation(int m, int n, const BlockRow& row, const BlockColumn& column,
                                                double tolerance, double absolute, int max_rank) {
  LowRankBlock lr{m, n, 0, {}, {}, 0.0, 0.0};
  const auto um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n);
  std::vector<numeric::Complex> buffer(std::max(um, un));
  std::vector<CD> r, c;
  std::vector<bool> row_used(um, false);
  double norm2 = 0.0;
  int pivot_row = 0, misses = 0;
  while (true) {
    row_used[static_cast<std::size_t>(pivot_row)] = true;
    row(pivot_row, std::span(buffer).first(un));
    remainder(std::span(buffer).first(un), lr.u, m, pivot_row, lr.v, lr.rank, r);
    std::size_t pivot_col = 0;
    for (std::size_t j = 1; j < un; ++j)
      if (std::abs(r[j]) > std::abs(r[pivot_col])) pivot_col = j;
    const CD pivot = r[pivot_col];
    if (pivot == 0.0) {
      // This row is reproduced already: try another, and stop after a few such rows.
      int next = -1;
      for (std::size_t i = 0; i < um && next < 0; ++i)
        if (!row_used[i]) next = static_cast<int>(i);
      if (next < 0 || ++misses > 3) break;
      pivot_row = next;
      continue;
    }
    if (lr.rank >= max_rank) return std::nullopt;
    column(static_cast<int>(pivot_col), std::span(buffer).first(um));
    remainder(std::span(buffer).first(um), lr.v, n, static_cast<int>(pivot_col), lr.u, lr.rank, c);
    // The new term u v^T: u the column's remainder, v the row's over its pivot.
    lr.u.resize(um * static_cast<std::size_t>(lr.rank + 1));
    lr.v.resize(un * static_cast<std::size_t>(lr.rank + 1));
    numeric::Complex* u = lr.u.data() + um * static_cast<std::size_t>(lr.rank);
    numeric::Complex* v = lr.v.data() + un * static_cast<std::size_t>(lr.rank);
    for (std::size_t i = 0; i < um; ++i) u[i] = cf(c[i]);
    for (std::size_t j = 0; j < un; ++j) v[j] = cf(r[j] / pivot);
    const double uu = std::real(inner(u, u, um)), vv = std::real(inner(v, v, un));
    // |S + u v^T|^2 = |S|^2 + |u|^2 |v|^2 + 2 Re sum_k (u . conj u_k)(v . conj v_k).
    double cross = 0.0;
    for (int k = 0; k < lr.rank; ++k)
      cross += std::real(inner(u, lr.u.data() + um * static_cast<std::size_t>(k), um) *
                         inner(v, lr.v.data() + un * static_cast<std::size_t>(k), un));
    norm2 = std::max(0.0, norm2 + uu * vv + 2.0 * cross);
    ++lr.rank;
    const double term = std::sqrt(uu * vv);
    lr.error = term;
    if (term <= std::max(tolerance * std::sqrt(norm2), absolute)) break;
    // The next row: the largest entry of this column's remainder among the rows not taken.
    int next = -1;
    double largest = -1.0;
    for (std::size_t i = 0; i < um; ++i)
      if (!row_used[i] && std::abs(c[i]) > largest) largest = std::abs(c[i]), next = static_cast<int>(i);
    if (next < 0) break;
    pivot_row = next;
  }
  lr.norm = std::sqrt(norm2);
  // The factors grew term by term: their storage is given back to their size.
  lr.u.shrink_to_fit();
  lr.v.shrink_to_fit();
  return lr;
}

}  // namespace compressed
