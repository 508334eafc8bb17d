// LUBKSC and MPROVC for many scan directions at once.
//
// The directions are held one per lane of a vector, up to 64 in flight, so that each
// entry of the factors read from memory serves many running sums. Every lane performs
// its own direction's operations in the single-direction order: the forward pass row by
// row with the direction's own first nonzero row, the back pass row by row from the last,
// the residual row by row in double precision. Rows of the matrices are copied in small
// blocks so that they are read along memory.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "numeric/lu_kernels.hpp"
#include "numeric/lu_solver.hpp"
#include "numeric/parallel.hpp"

namespace numeric {
namespace {

using lu_kernels::kGroupLanes;

constexpr int kRowBlock = 64;  // rows of a matrix copied at a time: each column gives a run of 512 bytes

// Vectors of a run of directions, lane by lane: entry i of direction d0 + d at
// [i * lanes + d], real and imaginary parts apart; lanes past the last direction are zero.
struct Lanes {
  int n = 0;
  int lanes = 0;
  std::vector<float> re, im;
  std::vector<int> first;  // per lane: first nonzero row after the exchanges (n: none)

  Lanes(int n_, int lanes_)
      : n(n_),
        lanes(lanes_),
        re(static_cast<std::size_t>(n_) * static_cast<std::size_t>(lanes_), 0.0f),
        im(re.size(), 0.0f),
        first(static_cast<std::size_t>(lanes_), n_) {}

  std::size_t at(int i) const { return static_cast<std::size_t>(i) * static_cast<std::size_t>(lanes); }
};

// Directions d0 .. d0 + lanes - 1 of v (those below `count`) into lanes.
void gather(std::span<const Complex> v, int n, int count, int d0, Lanes& l) {
  for (int d = 0; d < l.lanes && d0 + d < count; ++d) {
    const Complex* src = v.data() + static_cast<std::size_t>(d0 + d) * static_cast<std::size_t>(n);
    for (int i = 0; i < n; ++i) {
      l.re[l.at(i) + static_cast<std::size_t>(d)] = src[i].re;
      l.im[l.at(i) + static_cast<std::size_t>(d)] = src[i].im;
    }
  }
}

void scatter(const Lanes& l, int n, int count, int d0, std::span<Complex> v) {
  for (int d = 0; d < l.lanes && d0 + d < count; ++d) {
    Complex* dst = v.data() + static_cast<std::size_t>(d0 + d) * static_cast<std::size_t>(n);
    for (int i = 0; i < n; ++i)
      dst[i] = Complex{l.re[l.at(i) + static_cast<std::size_t>(d)], l.im[l.at(i) + static_cast<std::size_t>(d)]};
  }
}

// The substitution of LUBKSC on every lane.
void substitute(const ComplexMatrix& a, int n, std::span<const int> pivrec, Lanes& l, VectorUnits units) {
  const Complex* const base = a.data().data();
  const std::size_t ldim = static_cast<std::size_t>(a.ldim());
  const std::size_t stride = static_cast<std::size_t>(l.lanes);

  // Exchanges first (they touch only rows at or below the current one), then each lane's
  // first nonzero row.
  for (int i = 0; i < n; ++i) {
    const int p = pivrec[static_cast<std::size_t>(i)] - 1;
    std::swap_ranges(l.re.begin() + static_cast<std::ptrdiff_t>(l.at(i)), l.re.begin() + static_cast<std::ptrdiff_t>(l.at(i + 1)),
                     l.re.begin() + static_cast<std::ptrdiff_t>(l.at(p)));
    std::swap_ranges(l.im.begin() + static_cast<std::ptrdiff_t>(l.at(i)), l.im.begin() + static_cast<std::ptrdiff_t>(l.at(i + 1)),
                     l.im.begin() + static_cast<std::ptrdiff_t>(l.at(p)));
  }
  for (int d = 0; d < l.lanes; ++d) {
    int f = 0;
    while (f < n && l.re[l.at(f) + static_cast<std::size_t>(d)] == 0.0f && l.im[l.at(f) + static_cast<std::size_t>(d)] == 0.0f) ++f;
    l.first[static_cast<std::size_t>(d)] = f;
  }

  const std::size_t pitch = lu_kernels::row_pitch(n);
  std::vector<float> rr(static_cast<std::size_t>(kRowBlock) * pitch);
  std::vector<float> ri(rr.size());

  // Forward pass: rows of L, columns 0 .. i-1.
  for (int i0 = 0; i0 < n; i0 += kRowBlock) {
    const int i1 = std::min(i0 + kRowBlock, n);
    lu_kernels::copy_rows(base, ldim, i0, i1, 0, i1, pitch, rr.data(), ri.data());
    for (int i = i0; i < i1; ++i) {
      const std::size_t row = static_cast<std::size_t>(i - i0) * pitch;
      lu_kernels::forward_row(units, l.re.data(), l.im.data(), stride, l.lanes, l.first.data(), i, 0, rr.data() + row,
                              ri.data() + row);
    }
  }

  // Back pass: rows of U, columns i .. n-1, from the last row up.
  for (int i1 = n; i1 > 0; i1 -= kRowBlock) {
    const int i0 = std::max(i1 - kRowBlock, 0);
    lu_kernels::copy_rows(base, ldim, i0, i1, i0, n, pitch, rr.data(), ri.data());
    for (int i = i1 - 1; i >= i0; --i) {
      const std::size_t diagonal = static_cast<std::size_t>(i - i0) * pitch + static_cast<std::size_t>(i - i0);
      lu_kernels::backward_row(units, l.re.data(), l.im.data(), stride, l.lanes, i, n, rr.data() + diagonal + 1,
                               ri.data() + diagonal + 1, Complex{rr[diagonal], ri[diagonal]});
    }
  }
}

// Runs solve(d0, lanes) over runs of the `count` directions, one run per thread, each a
// whole number of groups of kGroupLanes.
template <class Solve>
void share_directions(int count, const SolverOptions& options, const Solve& solve) {
  const int groups = (count + kGroupLanes - 1) / kGroupLanes;
  const int runs = std::max(1, std::min(groups, worker_count(options.threads)));
  run_parts(static_cast<std::size_t>(runs), runs, [&](std::size_t r) {
    const int g0 = static_cast<int>(r) * groups / runs;
    const int g1 = static_cast<int>(r + 1) * groups / runs;
    if (g1 > g0) solve(g0 * kGroupLanes, (g1 - g0) * kGroupLanes);
  });
}

}  // namespace

void LUBKSC(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b, int count,
            const SolverOptions& options) {
  if (count <= 0 || n <= 0) return;
  // One direction alone: the single-direction routine, whose bits these are, costs less
  // than a group of lanes with one in use.
  if (count == 1 && options.units == VectorUnits::best) return LUBKSC_shared(a, n, pivrec, b, options.threads);
  const VectorUnits units = lu_kernels::resolve(options.units);
  share_directions(count, options, [&](int d0, int lanes) {
    Lanes x(n, lanes);
    gather(b, n, count, d0, x);
    substitute(a, n, pivrec, x, units);
    scatter(x, n, count, d0, b);
  });
}

void MPROVC(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
            std::span<const Complex> b, std::span<Complex> x, int count, const SolverOptions& options) {
  if (count <= 0 || n <= 0) return;
  if (count == 1 && options.units == VectorUnits::best)
    return MPROVC_shared(a0, alu, n, pivrec, b, x, options.threads);
  const VectorUnits units = lu_kernels::resolve(options.units);
  const Complex* const base = a0.data().data();
  const std::size_t ldim = static_cast<std::size_t>(a0.ldim());
  share_directions(count, options, [&](int d0, int lanes) {
    Lanes xl(n, lanes), bl(n, lanes), r(n, lanes);
    gather(x, n, count, d0, xl);
    gather(b, n, count, d0, bl);

    // Residual A0*X - B, row by row in double precision.
    const std::size_t pitch = lu_kernels::row_pitch(n);
    std::vector<float> ar(static_cast<std::size_t>(kRowBlock) * pitch);
    std::vector<float> ai(ar.size());
    for (int i0 = 0; i0 < n; i0 += kRowBlock) {
      const int i1 = std::min(i0 + kRowBlock, n);
      lu_kernels::copy_rows(base, ldim, i0, i1, 0, n, pitch, ar.data(), ai.data());
      for (int i = i0; i < i1; ++i) {
        const std::size_t row = static_cast<std::size_t>(i - i0) * pitch;
        const std::size_t at = xl.at(i);
        lu_kernels::residual_row(units, xl.re.data(), xl.im.data(), static_cast<std::size_t>(lanes), lanes, n,
                                 ar.data() + row, ai.data() + row, &bl.re[at], &bl.im[at], &r.re[at], &r.im[at]);
      }
    }

    substitute(alu, n, pivrec, r, units);

    for (std::size_t k = 0; k < xl.re.size(); ++k) {
      xl.re[k] = xl.re[k] - r.re[k];
      xl.im[k] = xl.im[k] - r.im[k];
    }
    scatter(xl, n, count, d0, x);
  });
}

}  // namespace numeric
