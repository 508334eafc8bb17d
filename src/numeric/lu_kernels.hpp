#pragma once
// The inner loops of the complex solver, each built for every vector unit (AVX-512,
// AVX2, the baseline) and picked by the caller. Every loop gives each entry the
// operations of the plain algorithm in their order: a running sum receives the complex
// products (ac - bd, ad + bc) one after another, each rounded as the scalar expression
// rounds it, and the lanes of a vector only ever hold different entries. So every build,
// and every split of the entries over threads, gives the same bits.
//
// Internal to the solver (lu_factor.cpp, lu_solver.cpp, lu_many_directions.cpp).
// Matrices are column-major: column j starts at base + j * ldim; indices are from 0.

#include <cstddef>

#include "numeric/complex.hpp"
#include "numeric/vector_units.hpp"

namespace numeric::lu_kernels {

// `units` resolved: best becomes the widest this processor runs.
VectorUnits resolve(VectorUnits units);

// a[i] <- a[i] - l[i] * x for i = 0 .. count-1: one step of the running sums of `count`
// entries of a column.
void subtract_multiple(VectorUnits units, Complex* a, const Complex* l, Complex x, int count);

// a[i] <- a[i] - sum of l[k * ldim + i] * x[k] for k = 0 .. m-1 in increasing k, for
// i = 0 .. count-1: the running sums of `count` entries of a column receive the products
// of m columns of L at once.
void subtract_column_products(VectorUnits units, Complex* a, const Complex* l, std::size_t ldim, const Complex* x,
                              int m, int count);

// The pivot row of a column: the last i in 0 .. count-1 whose figure scale[i] * |c[i]|
// is the largest, as a scan from a largest of 0 that takes every figure >= the largest
// so far finds it; figures that are not numbers are passed over, and -1 says that no
// figure was taken. `figure` receives the largest.
int last_largest_figure(VectorUnits units, const Complex* c, const float* scale, int count, float& figure);

// big[i] <- the larger of big[i] and |c[i]|^2 (re^2 + im^2) for i = 0 .. count-1.
void keep_largest_squares(VectorUnits units, const Complex* c, float* big, int count);

// The products of the columns k0 .. k1-1 applied to the entries of rows r0 .. r1-1 and
// columns c0 .. c1-1 of one matrix: A(i,j) <- A(i,j) - sum over k of A(i,k) * A(k,j),
// each entry receiving its products in increasing k. The three blocks must not overlap.
void subtract_products(VectorUnits units, Complex* base, std::size_t ldim, int r0, int r1, int c0, int c1, int k0,
                       int k1);
// subtract_products takes the products in passes of this many columns k over panels of
// this many columns c: the natural pieces of a long product.
inline constexpr int kProductDepth = 256;
inline constexpr int kProductWidth = 512;

// Rows k0 .. k1-1 (at most kTriangleRows of them) of columns c0 .. c1-1 become rows of
// U: entry (i, c) receives the products A(i,k) * A(k,c) for k = k0 .. i-1 in increasing
// k, the unit lower triangle of L in rows and columns k0 .. k1-1. The triangle must not
// overlap the columns.
inline constexpr int kTriangleRows = 32;
void substitute_triangle(VectorUnits units, Complex* base, std::size_t ldim, int k0, int k1, int c0, int c1);

// ---------------------------------------------------------------- many right-hand sides
// A run of right-hand sides is held direction by direction across the lanes: entry k of
// lane d at re[k * stride + d], im[...]; `lanes`, a multiple of kGroupLanes, is at most
// `stride`. Lanes beyond the last direction are filled with zeros and their results
// dropped.
inline constexpr int kGroupLanes = 16;

// Rows i0 .. i1-1 of a matrix, columns c0 .. c1-1, copied row by row:
// re[(i - i0) * pitch + (k - c0)], im[...]. A pitch a little over a power of two keeps
// the rows apart in the cache.
void copy_rows(const Complex* base, std::size_t ldim, int i0, int i1, int c0, int c1, std::size_t pitch, float* re,
               float* im);

// A pitch for rows of `width` entries.
inline std::size_t row_pitch(int width) { return static_cast<std::size_t>(width) + 16; }

// Forward row i of the substitution: x(i) <- x(i) - sum of L(i,k) * x(k) for
// k = first .. i-1 in increasing k, where `first` is the lane's own first nonzero row
// (first[d]); `lr`, `li` hold L(i,k) at index k - c0 for k >= c0, and c0 <= every
// first[d] that is below i.
void forward_row(VectorUnits units, float* xr, float* xi, std::size_t stride, int lanes, const int* first, int i,
                 int c0, const float* lr, const float* li);

// Backward row i: x(i) <- (x(i) - sum of U(i,k) * x(k), k = i+1 .. n-1 in increasing k)
// divided by `pivot`; `ur`, `ui` hold U(i,k) at index k - (i + 1).
void backward_row(VectorUnits units, float* xr, float* xi, std::size_t stride, int lanes, int i, int n,
                  const float* ur, const float* ui, Complex pivot);

// Residual row i in double precision: -b(i) + sum of A0(i,j) * x(j), j = 0 .. n-1 in
// increasing j; `ar`, `ai` hold A0(i,j) at index j, `br`, `bi` the lanes' b(i). The
// sums, rounded to single precision, go to rr, ri (`lanes` each).
void residual_row(VectorUnits units, const float* xr, const float* xi, std::size_t stride, int lanes, int n,
                  const float* ar, const float* ai, const float* br, const float* bi, float* rr, float* ri);

}  // namespace numeric::lu_kernels
