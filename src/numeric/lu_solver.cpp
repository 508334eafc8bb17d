// LUBKSC and MPROVC for one scan direction.
#include "numeric/lu_solver.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "numeric/lu_kernels.hpp"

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

}  // namespace

void LUBKSC(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b) {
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
  for (int k = first; k < n - 1; ++k) lu_kernels::subtract_multiple(units, x + k + 1, col(k) + k + 1, x[k], n - k - 1);

  // Back pass. Each row's sum takes its products in increasing K, and its first product
  // needs the row just solved, so the rows are taken one after another.
  for (int i = n - 1; i >= 0; --i) {
    Complex s = x[i];
    const Complex* u = base + static_cast<std::size_t>(i);
    for (int k = i + 1; k < n; ++k) s = s - u[static_cast<std::size_t>(k) * ldim] * x[k];
    x[i] = s / u[static_cast<std::size_t>(i) * ldim];
  }
}

void MPROVC(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
            std::span<const Complex> b, std::span<Complex> x) {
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
  for (int j = 0; j < n; ++j) add_column_product(sr, si, a0.column(j + 1).data(), x[static_cast<std::size_t>(j)], n);
  std::vector<Complex> r(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = {static_cast<float>(sr[i]), static_cast<float>(si[i])};

  LUBKSC(alu, n, pivrec, r);

  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(i)] - r[static_cast<std::size_t>(i)];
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
