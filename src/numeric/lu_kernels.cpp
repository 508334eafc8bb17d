#include "numeric/lu_kernels.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

// The vector helpers below are always inlined into the builds at the end of the file;
// the note that their vector arguments would pass differently between builds does not
// apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace numeric::lu_kernels {
namespace {

// ---------------------------------------------------------------- vectors of W floats
// GCC vector types: arithmetic on them is lane by lane, and with -ffp-contract=off a
// product followed by a sum stays two roundings in every build.
template <int W>
struct Lanes;
template <>
struct Lanes<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef int I __attribute__((vector_size(16)));
  typedef double D __attribute__((vector_size(16)));
  typedef float Half __attribute__((vector_size(8)));
};
template <>
struct Lanes<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef int I __attribute__((vector_size(32)));
  typedef double D __attribute__((vector_size(32)));
  typedef float Half __attribute__((vector_size(16)));
};
template <>
struct Lanes<16> {
  typedef float F __attribute__((vector_size(64)));
  typedef int I __attribute__((vector_size(64)));
  typedef double D __attribute__((vector_size(64)));
  typedef float Half __attribute__((vector_size(32)));
};

template <class V, class T>
[[gnu::always_inline]] inline V load(const T* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class V, class T>
[[gnu::always_inline]] inline void store(T* p, const V& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// W complex numbers from memory (real, imaginary, real, ...) into a vector of real parts
// and one of imaginary parts, and back.
template <int W>
[[gnu::always_inline]] inline void load_split(const Complex* p, typename Lanes<W>::F& re, typename Lanes<W>::F& im) {
  using F = typename Lanes<W>::F;
  using I = typename Lanes<W>::I;
#if defined(__clang__)
  // clang has no run-time-mask shuffle; moving the lanes one by one gives the same values.
  (void)sizeof(I);
  for (int i = 0; i < W; ++i) re[i] = p[i].re, im[i] = p[i].im;
#else
  const F lo = load<F>(reinterpret_cast<const float*>(p));
  const F hi = load<F>(reinterpret_cast<const float*>(p) + W);
  I even, odd;
  for (int i = 0; i < W; ++i) even[i] = 2 * i, odd[i] = 2 * i + 1;
  re = __builtin_shuffle(lo, hi, even);
  im = __builtin_shuffle(lo, hi, odd);
#endif
}
template <int W>
[[gnu::always_inline]] inline void store_joined(Complex* p, typename Lanes<W>::F re, typename Lanes<W>::F im) {
  using F = typename Lanes<W>::F;
  using I = typename Lanes<W>::I;
#if defined(__clang__)
  (void)sizeof(F), (void)sizeof(I);
  for (int i = 0; i < W; ++i) p[i] = Complex{re[i], im[i]};
#else
  I first, second;
  for (int i = 0; i < W; ++i) {
    first[i] = (i % 2 == 0) ? i / 2 : W + i / 2;
    second[i] = (i % 2 == 0) ? W / 2 + i / 2 : W + W / 2 + i / 2;
  }
  store(reinterpret_cast<float*>(p), F(__builtin_shuffle(re, im, first)));
  store(reinterpret_cast<float*>(p) + W, F(__builtin_shuffle(re, im, second)));
#endif
}

// The first `rest` entries of `from` followed by zeros up to W: the last entries of a run
// go through the vector code from such a copy. A scalar loop there would be vectorised
// by the compiler, which then fuses the complex product on targets that have fused
// multiply-add, despite -ffp-contract=off.
template <int W, class T>
[[gnu::always_inline]] inline void pad_to_lanes(T* to, const T* from, int rest) {
  std::copy(from, from + rest, to);
  std::fill(to + rest, to + W, T{});
}

// ---------------------------------------------------------------- one column step

template <int W>
[[gnu::always_inline]] inline void subtract_multiple_body(Complex* __restrict a, const Complex* __restrict l, Complex x,
                                                          int count) {
  using F = typename Lanes<W>::F;
  const float xr = x.re;
  const float xi = x.im;
  int i = 0;
  for (; i + W <= count; i += W) {
    F ar, ai, lr, li;
    load_split<W>(a + i, ar, ai);
    load_split<W>(l + i, lr, li);
    const F pr = lr * xr - li * xi;
    const F pi = lr * xi + li * xr;
    store_joined<W>(a + i, ar - pr, ai - pi);
  }
  if (i < count) {
    Complex ta[W], tl[W];
    pad_to_lanes<W>(ta, a + i, count - i);
    pad_to_lanes<W>(tl, l + i, count - i);
    F ar, ai, lr, li;
    load_split<W>(ta, ar, ai);
    load_split<W>(tl, lr, li);
    const F pr = lr * xr - li * xi;
    const F pi = lr * xi + li * xr;
    store_joined<W>(ta, ar - pr, ai - pi);
    std::copy(ta, ta + (count - i), a + i);
  }
}

// A strip of W entries of a column keeps its running sums in registers while the m
// columns of L pass.
template <int W>
[[gnu::always_inline]] inline void column_strip(Complex* __restrict a, const Complex* __restrict l, std::size_t ldim,
                                                const Complex* __restrict x, int m) {
  using F = typename Lanes<W>::F;
  F ar, ai;
  load_split<W>(a, ar, ai);
  for (int k = 0; k < m; ++k) {
    F lr, li;
    load_split<W>(l + static_cast<std::size_t>(k) * ldim, lr, li);
    const float xr = x[k].re;
    const float xi = x[k].im;
    ar = ar - (lr * xr - li * xi);
    ai = ai - (lr * xi + li * xr);
  }
  store_joined<W>(a, ar, ai);
}

template <int W>
[[gnu::always_inline]] inline void subtract_column_products_body(Complex* a, const Complex* l, std::size_t ldim,
                                                                 const Complex* x, int m, int count) {
  int i = 0;
  for (; i + W <= count; i += W) column_strip<W>(a + i, l + i, ldim, x, m);
  if (i < count) {
    constexpr int kMost = 64;
    const int rest = count - i;
    Complex ta[W], tl[kMost][W];
    pad_to_lanes<W>(ta, a + i, rest);
    for (int k0 = 0; k0 < m; k0 += kMost) {
      const int mk = std::min(kMost, m - k0);
      for (int k = 0; k < mk; ++k) pad_to_lanes<W>(tl[k], l + static_cast<std::size_t>(k0 + k) * ldim + i, rest);
      column_strip<W>(ta, &tl[0][0], W, x + k0, mk);
    }
    std::copy(ta, ta + rest, a + i);
  }
}

// Figures in strips, then the last row that has the largest: two passes, but neither
// waits on the last comparison as a single scan must.
template <int W>
[[gnu::always_inline]] inline int last_largest_figure_body(const Complex* c, const float* scale, int count,
                                                           float& figure) {
  using F = typename Lanes<W>::F;
  constexpr int kStrip = 256;
  alignas(64) float figures[kStrip + W];
  float largest = 0.0f;
  int row = -1;
  for (int s0 = 0; s0 < count; s0 += kStrip) {
    const int rows = std::min(kStrip, count - s0);
    F most = F{};
    for (int i = 0; i < rows; i += W) {
      Complex tc[W];
      float ts[W];
      const Complex* pc = c + s0 + i;
      const float* ps = scale + s0 + i;
      if (i + W > rows) {  // the last entries, padded with figures of 0
        pad_to_lanes<W>(tc, pc, rows - i);
        pad_to_lanes<W>(ts, ps, rows - i);
        pc = tc, ps = ts;
      }
      F re, im;
      load_split<W>(pc, re, im);
      alignas(64) float root[W];
      store(root, F(re * re + im * im));
      for (int l = 0; l < W; ++l) root[l] = __builtin_sqrtf(root[l]);  // one vector root (no errno)
      const F f = load<F>(ps) * load<F>(root);
      store(figures + i, f);
      most = f > most ? f : most;
    }
    float strip_most = 0.0f;
    for (int l = 0; l < W; ++l) strip_most = most[l] > strip_most ? most[l] : strip_most;
    if (strip_most >= largest) {
      for (int i = rows - 1; i >= 0; --i) {
        if (figures[i] == strip_most) {
          largest = strip_most;
          row = s0 + i;
          break;
        }
      }
    }
  }
  figure = largest;
  return row;
}

template <int W>
[[gnu::always_inline]] inline void keep_largest_squares_strip(const Complex* c, float* big) {
  using F = typename Lanes<W>::F;
  F re, im;
  load_split<W>(c, re, im);
  const F sq = re * re + im * im;
  const F b = load<F>(big);
  store(big, F(sq > b ? sq : b));
}

template <int W>
[[gnu::always_inline]] inline void keep_largest_squares_body(const Complex* c, float* big, int count) {
  int i = 0;
  for (; i + W <= count; i += W) keep_largest_squares_strip<W>(c + i, big + i);
  if (i < count) {
    Complex tc[W];
    float tb[W];
    pad_to_lanes<W>(tc, c + i, count - i);
    pad_to_lanes<W>(tb, big + i, count - i);
    keep_largest_squares_strip<W>(tc, tb);
    std::copy(tb, tb + (count - i), big + i);
  }
}

// ---------------------------------------------------------------- products of a block of columns
// The classic arrangement of a matrix product: a block of kKc columns of the left factor
// and of kKc rows of the right one are copied into panels (real and imaginary parts
// apart), and a tile of kTileRows(W) x kTileCols entries is kept in registers while its
// kc products stream in. An entry's running sum goes back to memory between blocks of
// k and comes back for the next; the sequence of operations on it is that of the plain
// loop.
constexpr int kTileCols = 4;
constexpr int kKc = kProductDepth;  // products per pass over a tile
constexpr int kMc = 128;  // rows of the left panel kept in the second-level cache
constexpr int kNc = kProductWidth;  // columns of the right panel per pass

template <int W>
constexpr int tile_rows() {
  return 2 * W;
}

// Left panel: rows r0 .. r0+mc-1, columns k0 .. k0+kc-1; per strip of tile_rows rows and
// per k, the real parts of the strip then its imaginary parts (rows past mc are zero).
template <int W>
[[gnu::always_inline]] inline void pack_left(const Complex* base, std::size_t ldim, int r0, int mc, int k0, int kc,
                                             float* out) {
  constexpr int mr = tile_rows<W>();
  for (int s = 0; s < mc; s += mr) {
    const int rows = std::min(mr, mc - s);
    for (int k = 0; k < kc; ++k) {
      const Complex* c = base + static_cast<std::size_t>(k0 + k) * ldim + static_cast<std::size_t>(r0 + s);
      float* re = out + (static_cast<std::size_t>(s) * kc + static_cast<std::size_t>(k) * mr) * 2;
      float* im = re + mr;
      int r = 0;
      for (; r < rows; ++r) re[r] = c[r].re, im[r] = c[r].im;
      for (; r < mr; ++r) re[r] = 0.0f, im[r] = 0.0f;
    }
  }
}

// Right panel: rows k0 .. k0+kc-1, columns c0 .. c0+nc-1; per strip of kTileCols columns
// and per k, the real parts then the imaginary parts (columns past nc are zero).
inline void pack_right(const Complex* base, std::size_t ldim, int k0, int kc, int c0, int nc, float* out) {
  for (int s = 0; s < nc; s += kTileCols) {
    const int cols = std::min(kTileCols, nc - s);
    float* strip = out + static_cast<std::size_t>(s) * kc * 2;
    for (int j = 0; j < kTileCols; ++j) {
      const Complex* c = base + static_cast<std::size_t>(c0 + s + j) * ldim + static_cast<std::size_t>(k0);
      for (int k = 0; k < kc; ++k) {
        float* re = strip + static_cast<std::size_t>(k) * 2 * kTileCols;
        re[j] = j < cols ? c[k].re : 0.0f;
        re[kTileCols + j] = j < cols ? c[k].im : 0.0f;
      }
    }
  }
}

// One tile: `rows` x `cols` entries at c (column stride ldim) receive kc products.
template <int W>
[[gnu::always_inline]] inline void tile_products(Complex* c, std::size_t ldim, int rows, int cols, int kc,
                                                 const float* __restrict pa, const float* __restrict pb) {
  using F = typename Lanes<W>::F;
  constexpr int mr = tile_rows<W>();
  F cr[kTileCols][2], ci[kTileCols][2];
  const bool full = rows == mr && cols == kTileCols;
  alignas(64) float er[kTileCols][mr], ei[kTileCols][mr];  // a partial tile, parts apart
  if (full) {
#pragma GCC unroll 4
    for (int j = 0; j < kTileCols; ++j) {
      load_split<W>(c + static_cast<std::size_t>(j) * ldim, cr[j][0], ci[j][0]);
      load_split<W>(c + static_cast<std::size_t>(j) * ldim + W, cr[j][1], ci[j][1]);
    }
  } else {
    for (int j = 0; j < kTileCols; ++j) {
      for (int r = 0; r < mr; ++r) {
        const bool in = j < cols && r < rows;
        er[j][r] = in ? c[static_cast<std::size_t>(j) * ldim + static_cast<std::size_t>(r)].re : 0.0f;
        ei[j][r] = in ? c[static_cast<std::size_t>(j) * ldim + static_cast<std::size_t>(r)].im : 0.0f;
      }
      cr[j][0] = load<F>(&er[j][0]), cr[j][1] = load<F>(&er[j][W]);
      ci[j][0] = load<F>(&ei[j][0]), ci[j][1] = load<F>(&ei[j][W]);
    }
  }
  for (int k = 0; k < kc; ++k) {
    const F ar0 = load<F>(pa), ar1 = load<F>(pa + W), ai0 = load<F>(pa + 2 * W), ai1 = load<F>(pa + 3 * W);
    pa += 2 * mr;
#pragma GCC unroll 4
    for (int j = 0; j < kTileCols; ++j) {
      const float br = pb[j];
      const float bi = pb[kTileCols + j];
      cr[j][0] = cr[j][0] - (ar0 * br - ai0 * bi);
      ci[j][0] = ci[j][0] - (ar0 * bi + ai0 * br);
      cr[j][1] = cr[j][1] - (ar1 * br - ai1 * bi);
      ci[j][1] = ci[j][1] - (ar1 * bi + ai1 * br);
    }
    pb += 2 * kTileCols;
  }
  if (full) {
#pragma GCC unroll 4
    for (int j = 0; j < kTileCols; ++j) {
      store_joined<W>(c + static_cast<std::size_t>(j) * ldim, cr[j][0], ci[j][0]);
      store_joined<W>(c + static_cast<std::size_t>(j) * ldim + W, cr[j][1], ci[j][1]);
    }
  } else {
    for (int j = 0; j < cols; ++j) {
      store(&er[j][0], cr[j][0]), store(&er[j][W], cr[j][1]);
      store(&ei[j][0], ci[j][0]), store(&ei[j][W], ci[j][1]);
      for (int r = 0; r < rows; ++r)
        c[static_cast<std::size_t>(j) * ldim + static_cast<std::size_t>(r)] = Complex{er[j][r], ei[j][r]};
    }
  }
}

struct AlignedFree {
  void operator()(float* p) const { ::operator delete[](p, std::align_val_t{64}); }
};

// Panels of the calling thread, kept between calls so that the pages are not mapped anew.
float* panel_space(std::size_t floats) {
  thread_local std::unique_ptr<float[], AlignedFree> space;
  thread_local std::size_t size = 0;
  if (size < floats) {
    space.reset(static_cast<float*>(::operator new[](floats * sizeof(float), std::align_val_t{64})));
    size = floats;
  }
  return space.get();
}

template <int W>
[[gnu::always_inline]] inline void subtract_products_body(Complex* base, std::size_t ldim, int r0, int r1, int c0,
                                                          int c1, int k0, int k1) {
  constexpr int mr = tile_rows<W>();
  const std::size_t left_floats = static_cast<std::size_t>(kMc) * kKc * 2;
  const std::size_t right_floats = static_cast<std::size_t>(kNc + kTileCols) * kKc * 2;
  float* const pa = panel_space(left_floats + right_floats);
  float* const pb = pa + left_floats;
  for (int kk = k0; kk < k1; kk += kKc) {
    const int kc = std::min(kKc, k1 - kk);
    for (int jj = c0; jj < c1; jj += kNc) {
      const int nc = std::min(kNc, c1 - jj);
      pack_right(base, ldim, kk, kc, jj, nc, pb);
      for (int ii = r0; ii < r1; ii += kMc) {
        const int mc = std::min(kMc, r1 - ii);
        pack_left<W>(base, ldim, ii, mc, kk, kc, pa);
        for (int jr = 0; jr < nc; jr += kTileCols) {
          for (int ir = 0; ir < mc; ir += mr) {
            Complex* c = base + static_cast<std::size_t>(jj + jr) * ldim + static_cast<std::size_t>(ii + ir);
            tile_products<W>(c, ldim, std::min(mr, mc - ir), std::min(kTileCols, nc - jr), kc,
                             pa + static_cast<std::size_t>(ir) * kc * 2, pb + static_cast<std::size_t>(jr) * kc * 2);
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------- a triangle of rows
// W columns at a time side by side in the lanes, so that a column's short run of rows is
// not a vector of its own: the rows of the W columns are gathered, each row receives
// its products from the rows above it, and they go back.
template <int W>
[[gnu::always_inline]] inline void substitute_triangle_body(Complex* base, std::size_t ldim, int k0, int k1, int c0,
                                                            int c1) {
  using F = typename Lanes<W>::F;
  const int m = k1 - k0;
  float lr[kTriangleRows][kTriangleRows], li[kTriangleRows][kTriangleRows];  // L(k0+i, k0+k), k < i
  for (int k = 0; k < m; ++k) {
    const Complex* l = base + static_cast<std::size_t>(k0 + k) * ldim + static_cast<std::size_t>(k0);
    for (int i = k + 1; i < m; ++i) lr[i][k] = l[i].re, li[i][k] = l[i].im;
  }
  alignas(64) float xr[kTriangleRows][W], xi[kTriangleRows][W];
  for (int c = c0; c < c1; c += W) {
    const int lanes = std::min(W, c1 - c);
    for (int d = 0; d < W; ++d) {
      const Complex* col = base + static_cast<std::size_t>(c + std::min(d, lanes - 1)) * ldim + static_cast<std::size_t>(k0);
      for (int r = 0; r < m; ++r) xr[r][d] = col[r].re, xi[r][d] = col[r].im;
    }
    for (int i = 1; i < m; ++i) {
      F sr = load<F>(xr[i]), si = load<F>(xi[i]);
      for (int k = 0; k < i; ++k) {
        const float a = lr[i][k], b = li[i][k];
        const F br = load<F>(xr[k]), bi = load<F>(xi[k]);
        sr = sr - (a * br - b * bi);
        si = si - (a * bi + b * br);
      }
      store(xr[i], sr), store(xi[i], si);
    }
    for (int d = 0; d < lanes; ++d) {
      Complex* col = base + static_cast<std::size_t>(c + d) * ldim + static_cast<std::size_t>(k0);
      for (int r = 1; r < m; ++r) col[r] = Complex{xr[r][d], xi[r][d]};
    }
  }
}

// ---------------------------------------------------------------- rows for many right-hand sides
// Row i of a run of directions is `stride` floats at x + i * stride; a pass over the
// row's products serves up to kPassLanes lanes at once (U vectors of 16 lanes), so
// that several running sums are in flight while each waits for its last subtraction.
constexpr int kPassLanes = 64;

template <int W, int U>
[[gnu::always_inline]] inline void forward_row_pass(float* xr, float* xi, std::size_t stride, const int* first, int i,
                                                    int c0, const float* lr, const float* li) {
  using F = typename Lanes<W>::F;
  using I = typename Lanes<W>::I;
  constexpr int nv = U * kGroupLanes / W;
  int low = i, high = 0;
  for (int d = 0; d < U * kGroupLanes; ++d) low = std::min(low, first[d]), high = std::max(high, first[d]);
  high = std::min(high, i);
  F sr[nv], si[nv];
  I start[nv];
  float* const ri = xr + static_cast<std::size_t>(i) * stride;
  float* const ii = xi + static_cast<std::size_t>(i) * stride;
  for (int v = 0; v < nv; ++v) {
    sr[v] = load<F>(ri + v * W);
    si[v] = load<F>(ii + v * W);
    start[v] = load<I>(first + v * W);
  }
  // Rows where some lanes have not reached their first nonzero entry: those lanes take
  // no product.
  for (int k = std::max(low, c0); k < high; ++k) {
    const float a = lr[k - c0], b = li[k - c0];
    const float* yr = xr + static_cast<std::size_t>(k) * stride;
    const float* yi = xi + static_cast<std::size_t>(k) * stride;
#pragma GCC unroll 16
    for (int v = 0; v < nv; ++v) {
      const F br = load<F>(yr + v * W), bi = load<F>(yi + v * W);
      const I take = start[v] <= k;
      sr[v] = take ? sr[v] - (a * br - b * bi) : sr[v];
      si[v] = take ? si[v] - (a * bi + b * br) : si[v];
    }
  }
  for (int k = std::max(high, c0); k < i; ++k) {
    const float a = lr[k - c0], b = li[k - c0];
    const float* yr = xr + static_cast<std::size_t>(k) * stride;
    const float* yi = xi + static_cast<std::size_t>(k) * stride;
#pragma GCC unroll 16
    for (int v = 0; v < nv; ++v) {
      const F br = load<F>(yr + v * W), bi = load<F>(yi + v * W);
      sr[v] = sr[v] - (a * br - b * bi);
      si[v] = si[v] - (a * bi + b * br);
    }
  }
  for (int v = 0; v < nv; ++v) store(ri + v * W, sr[v]), store(ii + v * W, si[v]);
}

template <int W, int U>
[[gnu::always_inline]] inline void backward_row_pass(float* xr, float* xi, std::size_t stride, int i, int n,
                                                     const float* ur, const float* ui, Complex pivot) {
  using F = typename Lanes<W>::F;
  constexpr int nv = U * kGroupLanes / W;
  F sr[nv], si[nv];
  float* const ri = xr + static_cast<std::size_t>(i) * stride;
  float* const ii = xi + static_cast<std::size_t>(i) * stride;
  for (int v = 0; v < nv; ++v) sr[v] = load<F>(ri + v * W), si[v] = load<F>(ii + v * W);
  for (int k = i + 1; k < n; ++k) {
    const float a = ur[k - i - 1], b = ui[k - i - 1];
    const float* yr = xr + static_cast<std::size_t>(k) * stride;
    const float* yi = xi + static_cast<std::size_t>(k) * stride;
#pragma GCC unroll 16
    for (int v = 0; v < nv; ++v) {
      const F br = load<F>(yr + v * W), bi = load<F>(yi + v * W);
      sr[v] = sr[v] - (a * br - b * bi);
      si[v] = si[v] - (a * bi + b * br);
    }
  }
  // The quotient of Complex operator/, whose scaling depends on the divisor alone.
  const bool by_re = std::fabs(pivot.re) >= std::fabs(pivot.im);
  const float r = by_re ? pivot.im / pivot.re : pivot.re / pivot.im;
  const float den = by_re ? pivot.re + pivot.im * r : pivot.re * r + pivot.im;
  for (int v = 0; v < nv; ++v) {
    if (by_re) {
      store(ri + v * W, F((sr[v] + si[v] * r) / den));
      store(ii + v * W, F((si[v] - sr[v] * r) / den));
    } else {
      store(ri + v * W, F((sr[v] * r + si[v]) / den));
      store(ii + v * W, F((si[v] * r - sr[v]) / den));
    }
  }
}

template <int W, int U>
[[gnu::always_inline]] inline void residual_row_pass(const float* xr, const float* xi, std::size_t stride, int n,
                                                     const float* ar, const float* ai, const float* br,
                                                     const float* bi, float* rr, float* ri) {
  // W / 2 doubles per vector.
  using D = typename Lanes<W>::D;
  using H = typename Lanes<W>::Half;
  constexpr int h = W / 2;
  constexpr int nv = U * kGroupLanes / h;
  D sr[nv], si[nv];
  for (int v = 0; v < nv; ++v) {
    sr[v] = -__builtin_convertvector(load<H>(br + v * h), D);
    si[v] = -__builtin_convertvector(load<H>(bi + v * h), D);
  }
  for (int j = 0; j < n; ++j) {
    const double a = ar[j], b = ai[j];
    const float* yr = xr + static_cast<std::size_t>(j) * stride;
    const float* yi = xi + static_cast<std::size_t>(j) * stride;
#pragma GCC unroll 16
    for (int v = 0; v < nv; ++v) {
      const D cr = __builtin_convertvector(load<H>(yr + v * h), D);
      const D ci = __builtin_convertvector(load<H>(yi + v * h), D);
      sr[v] = sr[v] + (a * cr - b * ci);
      si[v] = si[v] + (a * ci + b * cr);
    }
  }
  for (int v = 0; v < nv; ++v) {
    store(rr + v * h, __builtin_convertvector(sr[v], H));
    store(ri + v * h, __builtin_convertvector(si[v], H));
  }
}

// The lanes in passes of up to kPassLanes.
#define PA_LU_PASSES(CALL)                                  \
  for (int off = 0; off < lanes; off += kPassLanes) {       \
    switch (std::min(kPassLanes, lanes - off) / kGroupLanes) { \
      case 1: CALL(1); break;                               \
      case 2: CALL(2); break;                               \
      case 3: CALL(3); break;                               \
      default: CALL(4); break;                              \
    }                                                       \
  }

template <int W>
[[gnu::always_inline]] inline void forward_row_body(float* xr, float* xi, std::size_t stride, int lanes,
                                                    const int* first, int i, int c0, const float* lr,
                                                    const float* li) {
#define PA_CALL(U) forward_row_pass<W, U>(xr + off, xi + off, stride, first + off, i, c0, lr, li)
  PA_LU_PASSES(PA_CALL)
#undef PA_CALL
}

template <int W>
[[gnu::always_inline]] inline void backward_row_body(float* xr, float* xi, std::size_t stride, int lanes, int i,
                                                     int n, const float* ur, const float* ui, Complex pivot) {
#define PA_CALL(U) backward_row_pass<W, U>(xr + off, xi + off, stride, i, n, ur, ui, pivot)
  PA_LU_PASSES(PA_CALL)
#undef PA_CALL
}

template <int W>
[[gnu::always_inline]] inline void residual_row_body(const float* xr, const float* xi, std::size_t stride, int lanes,
                                                     int n, const float* ar, const float* ai, const float* br,
                                                     const float* bi, float* rr, float* ri) {
#define PA_CALL(U) residual_row_pass<W, U>(xr + off, xi + off, stride, n, ar, ai, br + off, bi + off, rr + off, ri + off)
  PA_LU_PASSES(PA_CALL)
#undef PA_CALL
}

#undef PA_LU_PASSES

// ---------------------------------------------------------------- the builds

#define PA_LU_KERNELS(SUFFIX, W)                                                                                \
  void subtract_multiple_##SUFFIX(Complex* a, const Complex* l, Complex x, int count) {                        \
    subtract_multiple_body<W>(a, l, x, count);                                                                 \
  }                                                                                                            \
  void subtract_products_##SUFFIX(Complex* base, std::size_t ldim, int r0, int r1, int c0, int c1, int k0,     \
                                  int k1) {                                                                    \
    subtract_products_body<W>(base, ldim, r0, r1, c0, c1, k0, k1);                                             \
  }                                                                                                            \
  void subtract_column_products_##SUFFIX(Complex* a, const Complex* l, std::size_t ldim, const Complex* x, int m, \
                                         int count) {                                                          \
    subtract_column_products_body<W>(a, l, ldim, x, m, count);                                                 \
  }                                                                                                            \
  int last_largest_figure_##SUFFIX(const Complex* c, const float* scale, int count, float& figure) {         \
    return last_largest_figure_body<W>(c, scale, count, figure);                                               \
  }                                                                                                            \
  void keep_largest_squares_##SUFFIX(const Complex* c, float* big, int count) {                                \
    keep_largest_squares_body<W>(c, big, count);                                                               \
  }                                                                                                            \
  void substitute_triangle_##SUFFIX(Complex* base, std::size_t ldim, int k0, int k1, int c0, int c1) {        \
    substitute_triangle_body<W>(base, ldim, k0, k1, c0, c1);                                                   \
  }                                                                                                            \
  void forward_row_##SUFFIX(float* xr, float* xi, std::size_t stride, int lanes, const int* first, int i,     \
                            int c0, const float* lr, const float* li) {                                        \
    forward_row_body<W>(xr, xi, stride, lanes, first, i, c0, lr, li);                                          \
  }                                                                                                            \
  void backward_row_##SUFFIX(float* xr, float* xi, std::size_t stride, int lanes, int i, int n,                \
                             const float* ur, const float* ui, Complex pivot) {                                \
    backward_row_body<W>(xr, xi, stride, lanes, i, n, ur, ui, pivot);                                          \
  }                                                                                                            \
  void residual_row_##SUFFIX(const float* xr, const float* xi, std::size_t stride, int lanes, int n,           \
                             const float* ar, const float* ai, const float* br, const float* bi, float* rr,    \
                             float* ri) {                                                                      \
    residual_row_body<W>(xr, xi, stride, lanes, n, ar, ai, br, bi, rr, ri);                                    \
  }

#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx512f")
PA_LU_KERNELS(avx512, 16)
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2")
PA_LU_KERNELS(avx2, 8)
#pragma GCC pop_options
#endif
PA_LU_KERNELS(baseline, 4)

#undef PA_LU_KERNELS

}  // namespace

VectorUnits resolve(VectorUnits units) {
  return units == VectorUnits::best || !vector_units_available(units) ? best_vector_units() : units;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PA_LU_DISPATCH(NAME, ...)                         \
  switch (units) {                                        \
    case VectorUnits::avx512: return NAME##_avx512(__VA_ARGS__); \
    case VectorUnits::avx2: return NAME##_avx2(__VA_ARGS__);     \
    default: return NAME##_baseline(__VA_ARGS__);         \
  }
#else
#define PA_LU_DISPATCH(NAME, ...) return NAME##_baseline(__VA_ARGS__);
#endif

void subtract_multiple(VectorUnits units, Complex* a, const Complex* l, Complex x, int count) {
  PA_LU_DISPATCH(subtract_multiple, a, l, x, count)
}

void subtract_column_products(VectorUnits units, Complex* a, const Complex* l, std::size_t ldim, const Complex* x,
                              int m, int count) {
  if (m <= 0 || count <= 0) return;
  PA_LU_DISPATCH(subtract_column_products, a, l, ldim, x, m, count)
}

int last_largest_figure(VectorUnits units, const Complex* c, const float* scale, int count, float& figure) {
  figure = 0.0f;
  if (count <= 0) return -1;
  PA_LU_DISPATCH(last_largest_figure, c, scale, count, figure)
}

void keep_largest_squares(VectorUnits units, const Complex* c, float* big, int count) {
  PA_LU_DISPATCH(keep_largest_squares, c, big, count)
}

void subtract_products(VectorUnits units, Complex* base, std::size_t ldim, int r0, int r1, int c0, int c1, int k0,
                       int k1) {
  if (r0 >= r1 || c0 >= c1 || k0 >= k1) return;
  PA_LU_DISPATCH(subtract_products, base, ldim, r0, r1, c0, c1, k0, k1)
}

void substitute_triangle(VectorUnits units, Complex* base, std::size_t ldim, int k0, int k1, int c0, int c1) {
  if (k1 - k0 < 2 || c0 >= c1) return;
  PA_LU_DISPATCH(substitute_triangle, base, ldim, k0, k1, c0, c1)
}

void copy_rows(const Complex* base, std::size_t ldim, int i0, int i1, int c0, int c1, std::size_t pitch, float* re,
               float* im) {
  constexpr int kAhead = 8;  // columns fetched ahead: one column's rows are a short run, far from the next
  for (int k = c0; k < c1; ++k) {
    const Complex* c = base + static_cast<std::size_t>(k) * ldim;
    if (k + kAhead < c1)
      for (int i = i0; i < i1; i += 8) __builtin_prefetch(c + static_cast<std::size_t>(kAhead) * ldim + i);
    for (int i = i0; i < i1; ++i) {
      const std::size_t at = static_cast<std::size_t>(i - i0) * pitch + static_cast<std::size_t>(k - c0);
      re[at] = c[i].re;
      im[at] = c[i].im;
    }
  }
}

void forward_row(VectorUnits units, float* xr, float* xi, std::size_t stride, int lanes, const int* first, int i,
                 int c0, const float* lr, const float* li) {
  PA_LU_DISPATCH(forward_row, xr, xi, stride, lanes, first, i, c0, lr, li)
}

void backward_row(VectorUnits units, float* xr, float* xi, std::size_t stride, int lanes, int i, int n,
                  const float* ur, const float* ui, Complex pivot) {
  PA_LU_DISPATCH(backward_row, xr, xi, stride, lanes, i, n, ur, ui, pivot)
}

void residual_row(VectorUnits units, const float* xr, const float* xi, std::size_t stride, int lanes, int n,
                  const float* ar, const float* ai, const float* br, const float* bi, float* rr, float* ri) {
  PA_LU_DISPATCH(residual_row, xr, xi, stride, lanes, n, ar, ai, br, bi, rr, ri)
}

#undef PA_LU_DISPATCH

}  // namespace numeric::lu_kernels
