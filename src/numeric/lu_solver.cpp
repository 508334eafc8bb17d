#include "numeric/lu_solver.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace numeric {
namespace {

// a[i] <- a[i] - l[i] * u for i = 0 .. count-1: one step of the running sums of `count`
// entries of a column, each receiving its next product. Real and imaginary parts are
// written out as the complex product (ac - bd, ad + bc) followed by the subtraction, so
// the loop vectorises and every lane gives the bits of the scalar expression.
//
// This loop carries the factorisation, so it is also built for AVX2 and picked at run
// time on processors that have it. Not for targets with fused multiply-add (AVX-512 or
// FMA): the compiler then turns the written-out complex product into fused
// multiply-adds despite -ffp-contract=off, and the last bits change.
__attribute__((target_clones("avx2", "default"))) void subtract_multiple(Complex* __restrict a,
                                                                         const Complex* __restrict l, Complex u,
                                                                         int count) {
  const float ur = u.re;
  const float ui = u.im;
  for (int i = 0; i < count; ++i) {
    const float lr = l[i].re;
    const float li = l[i].im;
    const float pr = lr * ur - li * ui;
    const float pi = lr * ui + li * ur;
    a[i].re = a[i].re - pr;
    a[i].im = a[i].im - pi;
  }
}

// sr[i], si[i] <- sr[i] + Re, Im of c[i] * x for i = 0 .. count-1, in double precision:
// one column's step of the residual sums of the iterative improvement. Built for AVX2 as
// above, and for the same reason not for targets with fused multiply-add.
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

// a[i] <- a[i] * s for i = 0 .. count-1 (the scaling of a column of L by the reciprocal pivot).
void multiply_by(Complex* __restrict a, Complex s, int count) {
  const float sr = s.re;
  const float si = s.im;
  for (int i = 0; i < count; ++i) {
    const float ar = a[i].re;
    const float ai = a[i].im;
    a[i].re = ar * sr - ai * si;
    a[i].im = ar * si + ai * sr;
  }
}

// Columns handled together when the finished columns are applied to later ones, and rows
// per tile of that update: one tile of the block's columns stays in the first-level
// cache while the finished columns stream past it once per block instead of once per
// column.
constexpr int kBlockColumns = 32;
constexpr int kTileRows = 128;

}  // namespace

void LUDCMC(ComplexMatrix& a, int n, std::span<int> pivrec, float& pivsgn,
            const std::function<void()>& on_singular_row) {
  const std::size_t ldim = static_cast<std::size_t>(a.ldim());
  Complex* const base = a.data().data();
  auto col = [base, ldim](int j) { return base + static_cast<std::size_t>(j) * ldim; };  // 0-based column

  pivsgn = 1.0f;

  // Row scales: the largest modulus of each row (a later entry replaces the running
  // largest only when strictly larger), taken column by column so that the matrix is
  // read in memory order; each row still sees its entries in increasing column order.
  std::vector<float> scale(static_cast<std::size_t>(n), 0.0f);
  for (int j = 0; j < n; ++j) {
    const Complex* c = col(j);
    for (int i = 0; i < n; ++i) {
      const float m = modulus(c[i]);
      if (m > scale[static_cast<std::size_t>(i)]) scale[static_cast<std::size_t>(i)] = m;
    }
  }
  for (int i = 0; i < n; ++i) {
    float& s = scale[static_cast<std::size_t>(i)];
    if (s == 0.0f) on_singular_row();
    s = 1.0f / s;  // +infinity for a row of zeros
  }

  // Crout elimination, column by column. Entry (i, j) receives the products
  // A(i,k)*A(k,j) for k = 1 .. min(i,j)-1 in increasing k, starting from A(i,j); here
  // the products are applied k by k down contiguous column segments. Column k is final
  // (and A(k,j) has received all its own products) before it is used.
  for (int j0 = 0; j0 < n; j0 += kBlockColumns) {
    const int j1 = std::min(j0 + kBlockColumns, n);

    // The finished columns k < j0 applied to the columns of this block, one tile of rows
    // at a time. Rows of a tile need only the products with k below their own row, and
    // A(k,j) of a row k inside the tile is final once the smaller k are applied.
    for (int t0 = 0; t0 < n; t0 += kTileRows) {
      const int t1 = std::min(t0 + kTileRows, n);
      const int k_end = std::min(j0, t1 - 1);
      for (int k = 0; k < k_end; ++k) {
        const int r0 = std::max(t0, k + 1);
        const Complex* l = col(k) + r0;
        for (int j = j0; j < j1; ++j) subtract_multiple(col(j) + r0, l, col(j)[k], t1 - r0);
      }
    }

    for (int j = j0; j < j1; ++j) {
      Complex* cj = col(j);
      // The columns of this block left of j.
      for (int k = j0; k < j; ++k) subtract_multiple(cj + k + 1, col(k) + k + 1, cj[k], n - k - 1);

      // Pivot: the largest scaled modulus on and below the diagonal; ties go to the later
      // row. A column whose candidates all come from rows of zeros (scale +infinity times
      // 0 gives no figure) keeps row j.
      float largest = 0.0f;
      int pivot = j;
      for (int i = j; i < n; ++i) {
        const float figure = scale[static_cast<std::size_t>(i)] * modulus(cj[i]);
        if (figure >= largest) {
          largest = figure;
          pivot = i;
        }
      }
      if (pivot != j) {
        for (int c = 0; c < n; ++c) std::swap(col(c)[j], col(c)[pivot]);
        pivsgn = -pivsgn;
        scale[static_cast<std::size_t>(pivot)] = scale[static_cast<std::size_t>(j)];
      }
      pivrec[static_cast<std::size_t>(j)] = pivot + 1;

      if (cj[j].re == 0.0f && cj[j].im == 0.0f) cj[j] = Complex{1.0e-20f, 0.0f};
      if (j < n - 1) multiply_by(cj + j + 1, Complex{1.0f, 0.0f} / cj[j], n - j - 1);
    }
  }
}

void LUBKSC(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b) {
  const std::size_t ldim = static_cast<std::size_t>(a.ldim());
  const Complex* const base = a.data().data();
  auto col = [base, ldim](int j) { return base + static_cast<std::size_t>(j) * ldim; };  // 0-based column
  Complex* const x = b.data();

  // Forward pass. Row I first takes the entry PIVREC(I) and leaves its own entry there;
  // those exchanges only touch rows at or below I, which no earlier row's sum has
  // changed, so they are made first. Rows before the first nonzero entry F are left as
  // they are and row F takes no products; every later row I then receives
  // L(I,K)*B(K) for K = F .. I-1 in increasing K, applied column by column.
  for (int i = 0; i < n; ++i) std::swap(x[i], x[pivrec[static_cast<std::size_t>(i)] - 1]);
  int first = 0;
  while (first < n && x[first].re == 0.0f && x[first].im == 0.0f) ++first;
  for (int k = first; k < n - 1; ++k) subtract_multiple(x + k + 1, col(k) + k + 1, x[k], n - k - 1);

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
