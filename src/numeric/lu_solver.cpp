// LUBKSC and MPROVC for one scan direction.
#include "numeric/lu_solver.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "numeric/lu_kernels.hpp"
#include "numeric/parallel.hpp"

namespace numeric {
namespace {

// sr[i], si[i] <- sr[i] + Re, Im of c[i] * x for i = 0 .. count-1, in double precision:
// one column's step of the residual sums of the iterative improvement. Also built for
// AVX2; not for targets with fused multiply-add, which the compiler would bring into the
// written-out complex product despite -ffp-contract=off.
__attribute__((target_clones("avx2", "default"))) void add_column_product(double* __restrict sr,
                                                                          double* __restrict si,
                                                                          const Complex* __restrict c, Complex x,
                                                                          int count) {
  const double xr = x.re;
  const double xi = x.im;
  for (int i = 0; i < count; ++i) {
    const double ar = c[i].re;
    const double ai = c[i].im;
    sr[i] = sr[i] + (ar * xr - ai * xi);
    si[i] = si[i] + (ar * xi + ai * xr);
  }
}

// Columns of L whose products the rows below take in one round of the shared forward
// pass, and the rows of a part of that round.
constexpr int kForwardBand = 256;
constexpr int kForwardPart = 512;

// The forward pass's products from row `first` on: every row I below receives L(I,K)*X(K)
// for K = first .. I-1 in increasing K. On several threads, band by band of columns: the
// band's own rows first, then the rows below it in parts, each row still taking its
// products in increasing K (the same bits).
void forward_products(const Complex* base, std::size_t ldim, int n, int first, Complex* x, VectorUnits units,
                      int threads) {
  auto col = [base, ldim](int j) { return base + static_cast<std::size_t>(j) * ldim; };  // 0-based column
  if (threads <= 1) {
    for (int k = first; k < n - 1; ++k)
      lu_kernels::subtract_multiple(units, x + k + 1, col(k) + k + 1, x[k], n - k - 1);
    return;
  }
  for (int k0 = first; k0 < n - 1; k0 += kForwardBand) {
    const int k1 = std::min(n, k0 + kForwardBand);
    for (int k = k0; k < k1 - 1; ++k) lu_kernels::subtract_multiple(units, x + k + 1, col(k) + k + 1, x[k], k1 - k - 1);
    const auto parts = static_cast<std::size_t>((n - k1 + kForwardPart - 1) / kForwardPart);
    run_parts(parts, threads, [&](std::size_t p) {
      const int r0 = k1 + static_cast<int>(p) * kForwardPart, r1 = std::min(n, r0 + kForwardPart);
      for (int k = k0; k < k1; ++k) lu_kernels::subtract_multiple(units, x + r0, col(k) + r0, x[k], r1 - r0);
    });
  }
}

void substitute_one(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b, int threads) {
  const std::size_t ldim = static_cast<std::size_t>(a.ldim());
  const Complex* const base = a.data().data();
  auto col = [base, ldim](int j) { return base + static_cast<std::size_t>(j) * ldim; };  // 0-based column
  Complex* const x = b.data();
  const VectorUnits units = lu_kernels::resolve(VectorUnits::best);

  // Forward pass. Row I first takes the entry PIVREC(I) and leaves its own entry there;
  // those exchanges only touch rows at or below I, which no earlier row's sum has
  // changed, so they are made first. Rows before the first nonzero entry F are left as
  // they are and row F takes no products; every later row I then receives
  // L(I,K)*B(K) for K = F .. I-1 in increasing K, applied column by column.
  for (int i = 0; i < n; ++i) std::swap(x[i], x[pivrec[static_cast<std::size_t>(i)] - 1]);
  int first = 0;
  while (first < n && x[first].re == 0.0f && x[first].im == 0.0f) ++first;
  forward_products(base, ldim, n, first, x, units, threads);

  // Back pass. Each row's sum takes its products in increasing K, and its first product
  // needs the row just solved, so the rows are taken one after another. A row of U lies
  // across the columns; a strip of kStripRows rows is first copied row by row (reading
  // each column's piece of the strip at once, a few columns ahead of the copy, since the
  // hardware does not fetch pieces a whole column apart by itself), so that each row's
  // sum then reads its entries one after another. The products and their order are those
  // of the plain loop: the same bits.
  constexpr int kStripRows = 64;
  std::vector<Complex> strip;
  for (int i1 = n; i1 > 0; i1 -= kStripRows) {
    const int i0 = std::max(0, i1 - kStripRows);
    // Columns i0 .. n-1, each row of the copy a cache line longer than a whole number of
    // lines: rows a power of two apart would fall on the same cache sets.
    const auto width = static_cast<std::size_t>(n - i0 + 7) / 8 * 8 + 8;
    strip.resize(static_cast<std::size_t>(i1 - i0) * width);
    constexpr int kAhead = 8;  // columns fetched ahead: their pieces lie a column apart
    for (int k = i0; k < n; ++k) {
      if (k + kAhead < n)
        for (int r = 0; r < i1 - i0; r += 8) __builtin_prefetch(col(k + kAhead) + i0 + r);
      const Complex* column = col(k) + i0;
      for (int r = 0; r < i1 - i0 && i0 + r <= k; ++r)
        strip[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(k - i0)] = column[r];
    }
    for (int i = i1 - 1; i >= i0; --i) {
      const Complex* u = strip.data() + static_cast<std::size_t>(i - i0) * width;  // u[k - i0]: U(i, k)
      Complex s = x[i];
      for (int k = i + 1; k < n; ++k) s = s - u[k - i0] * x[k];
      x[i] = s / u[i - i0];
    }
  }
}

// Rows of a part of the shared residual.
constexpr int kResidualPart = 256;

void improve_one(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
                 std::span<const Complex> b, std::span<Complex> x, int threads) {
  // Residual A0*X - B in double precision: every row's accumulator starts at -B(I) and
  // adds A0(I,J)*X(J) for J = 1 .. N in increasing J. Sweeping the columns of A0 in
  // memory order and updating all rows at once keeps that order for each row.
  std::vector<double> acc_re(static_cast<std::size_t>(n));
  std::vector<double> acc_im(static_cast<std::size_t>(n));
  double* const sr = acc_re.data();
  double* const si = acc_im.data();
  for (int i = 0; i < n; ++i) {
    sr[i] = -static_cast<double>(b[static_cast<std::size_t>(i)].re);
    si[i] = -static_cast<double>(b[static_cast<std::size_t>(i)].im);
  }
  // On several threads each part sweeps the columns for its own rows, in the same order.
  const auto parts = static_cast<std::size_t>(threads <= 1 ? 1 : (n + kResidualPart - 1) / kResidualPart);
  const int rows = threads <= 1 ? n : kResidualPart;
  run_parts(parts, threads, [&](std::size_t p) {
    const int r0 = static_cast<int>(p) * rows, count = std::min(n - r0, rows);
    for (int j = 0; j < n; ++j)
      add_column_product(sr + r0, si + r0, a0.column(j + 1).data() + r0, x[static_cast<std::size_t>(j)], count);
  });
  std::vector<Complex> r(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = {static_cast<float>(sr[i]), static_cast<float>(si[i])};

  substitute_one(alu, n, pivrec, r, threads);

  for (int i = 0; i < n; ++i)
    x[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] - r[static_cast<std::size_t>(i)];
}

}  // namespace

void LUBKSC(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b) {
  substitute_one(a, n, pivrec, b, 1);
}

void MPROVC(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
            std::span<const Complex> b, std::span<Complex> x) {
  improve_one(a0, alu, n, pivrec, b, x, 1);
}

void LUBKSC_shared(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b, int threads) {
  substitute_one(a, n, pivrec, b, worker_count(threads));
}

void MPROVC_shared(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
                   std::span<const Complex> b, std::span<Complex> x, int threads) {
  improve_one(a0, alu, n, pivrec, b, x, worker_count(threads));
}

}  // namespace numeric

namespace numeric {

PivotRatio smallest_pivot_ratio(const ComplexMatrix& lu, const ComplexMatrix& a, int n) {
  float largest = 0.0f;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) largest = std::max(largest, modulus(a(i, j)));
  if (!(largest > 0.0f)) return {};
  PivotRatio smallest{modulus(lu(1, 1)) / largest, 1};
  for (int k = 2; k <= n; ++k) {
    const float r = modulus(lu(k, k)) / largest;
    if (r < smallest.ratio) smallest = {r, k};
  }
  return smallest;
}

}  // namespace numeric
