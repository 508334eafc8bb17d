// LUDCMC: the factorisation of the admittance matrix, and its plain column-by-column form.
//
// Entry (i, j) of the factors is A(i,j) minus the products A(i,k)*A(k,j) for
// k = 1 .. min(i,j)-1, received one at a time in increasing k; below the diagonal the sum
// is then multiplied by the reciprocal pivot. Row exchanges move whole rows, the partial
// sums and the multipliers of L with them, so they change no entry's sequence of
// operations either. Any arrangement that gives every entry its products in increasing
// k, each only once the factor entries it needs are final, and that finds every pivot
// in a finished column, gives the bits of the plain loop. The blocked form below is one.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "numeric/lu_kernels.hpp"
#include "numeric/lu_solver.hpp"
#include "numeric/worker_team.hpp"

namespace numeric {
namespace {

// Columns factorised one by one at the bottom of the halving, and rows of a triangle
// substituted one by one; wider blocks are halved.
constexpr int kLeafColumns = 16;
static_assert(kLeafColumns <= lu_kernels::kTriangleRows);

// A round of work smaller than this many complex products stays on one thread.
constexpr double kParallelProducts = 1 << 18;

// The reports of the factorisation between its pieces of work, and the stop a report may
// ask for by throwing.
struct Checkpoints {
  // A constructor of its own: optional::emplace cannot aggregate-initialise in every compiler.
  Checkpoints(const Progress& p, std::thread::id c) : progress(p), caller(c) {}
  const Progress& progress;
  std::thread::id caller;          // the thread that reports
  std::atomic<bool> stopped{false};
  double share = 0.0;              // of the work of the finished columns
  double unreported = 0.0;         // complex products since the last report (caller only)
};

// Complex products between two reports: some hundredths of a second of one thread.
constexpr double kProductsPerReport = 1 << 24;
// Rows of a piece of a block product (its columns and depth are the kernel's own passes).
constexpr int kPieceRows = 2048;

struct Factorisation {
  Complex* base;
  std::size_t ldim;
  int n;
  std::span<int> pivrec;
  float& pivsgn;
  std::vector<float>& scale;
  VectorUnits units;
  WorkerTeam* team;  // null: one thread
  Checkpoints* checks = nullptr;  // null: no reports, each block product in one call

  Complex* col(int j) const { return base + static_cast<std::size_t>(j) * ldim; }
};

// Between two pieces of work of `products` complex products. The calling thread reports
// (once enough work has passed, or with `now`); should its report throw, the other
// threads leave their parts at their next piece. Returns false when the work stops.
bool go_on(const Factorisation& f, double products, bool now = false) {
  Checkpoints* c = f.checks;
  if (c == nullptr) return true;
  if (std::this_thread::get_id() != c->caller) return !c->stopped.load(std::memory_order_relaxed);
  c->unreported += products;
  if (!now && c->unreported < kProductsPerReport) return true;
  c->unreported = 0.0;
  try {
    c->progress(c->share);
  } catch (...) {
    c->stopped = true;
    throw;
  }
  return true;
}

// Columns 0 .. j-1 are factorised: their share of the work of the left-looking order,
// (3/2) x^2 - (1/2) x^3 of the columns' share x, exactly 1 at the end.
void columns_finished(const Factorisation& f, int j, double products) {
  if (f.checks == nullptr) return;
  const double x = static_cast<double>(j) / f.n;
  f.checks->share = j == f.n ? 1.0 : 1.5 * x * x - 0.5 * x * x * x;
  go_on(f, products, j == f.n);
}

// lu_kernels::subtract_products; with reports, in pieces of the kernel's own passes (so
// the same arithmetic in the same order) with a look at the reports between them.
void products(const Factorisation& f, int r0, int r1, int c0, int c1, int k0, int k1) {
  if (f.checks == nullptr) {
    lu_kernels::subtract_products(f.units, f.base, f.ldim, r0, r1, c0, c1, k0, k1);
    return;
  }
  for (int k = k0; k < k1; k += lu_kernels::kProductDepth) {
    const int kk = std::min(k1, k + lu_kernels::kProductDepth);
    for (int c = c0; c < c1; c += lu_kernels::kProductWidth) {
      const int cc = std::min(c1, c + lu_kernels::kProductWidth);
      for (int r = r0; r < r1; r += kPieceRows) {
        const int rr = std::min(r1, r + kPieceRows);
        lu_kernels::subtract_products(f.units, f.base, f.ldim, r, rr, c, cc, k, kk);
        if (!go_on(f, static_cast<double>(rr - r) * (cc - c) * (kk - k))) return;
      }
    }
  }
}

// Row scales: the reciprocal of the largest modulus of each row. The matrix is read
// column by column in memory order, in bands of rows shared over the team; the largest
// square modulus is kept and its root taken at the end, which is the largest root
// because the correctly rounded root never decreases.
std::vector<float> row_scales(const ComplexMatrix& a, int n, VectorUnits units, WorkerTeam* team,
                              const std::function<void()>& on_singular_row) {
  std::vector<float> scale(static_cast<std::size_t>(n), 0.0f);
  const auto band = [&](int r0, int r1) {
    for (int j = 1; j <= n; ++j) lu_kernels::keep_largest_squares(units, a.column(j).data() + r0, scale.data() + r0, r1 - r0);
  };
  constexpr int kBandRows = 256;
  const int bands = (n + kBandRows - 1) / kBandRows;
  if (team != nullptr && bands > 1) {
    team->run(static_cast<std::size_t>(bands), [&](std::size_t b) {
      const int r0 = static_cast<int>(b) * kBandRows;
      band(r0, std::min(n, r0 + kBandRows));
    });
  } else {
    band(0, n);
  }
  for (float& s : scale) {
    if (s == 0.0f) on_singular_row();
    s = 1.0f / std::sqrt(s);  // +infinity for a row of zeros
  }
  return scale;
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

// Rows j0+1 .. j-1 of column j become rows of U one after another, each from the rows
// above it (its entries have the products of every k < j0 already).
void substitute_into_column(const Factorisation& f, int j0, int j) {
  Complex* cj = f.col(j);
  for (int i = j0 + 1; i < j; ++i) {
    Complex sum = cj[i];
    for (int k = j0; k < i; ++k) sum = sum - f.col(k)[i] * cj[k];
    cj[i] = sum;
  }
}

// Step j with its pivot row chosen: the rows are exchanged across the block's columns,
// and the pivot is returned as it divides the column (a zero pivot becomes tiny).
Complex take_pivot(const Factorisation& f, int j0, int j1, int j, int pivot) {
  if (pivot != j) {
    for (int c = j0; c < j1; ++c) std::swap(f.col(c)[j], f.col(c)[pivot]);
    f.pivsgn = -f.pivsgn;
    f.scale[static_cast<std::size_t>(pivot)] = f.scale[static_cast<std::size_t>(j)];
  }
  f.pivrec[static_cast<std::size_t>(j)] = pivot + 1;
  Complex& diagonal = f.col(j)[j];
  if (diagonal.re == 0.0f && diagonal.im == 0.0f) diagonal = Complex{1.0e-20f, 0.0f};
  return Complex{1.0f, 0.0f} / diagonal;
}

// Columns j0 .. j1-1, one after another, as the plain algorithm takes them; their entries
// have received the products of every k < j0 already. Rows are exchanged across these
// columns only; the caller carries the exchanges to the others.
//
// Pivot: the largest scaled modulus on and below the diagonal; ties go to the later row.
// A column whose candidates all come from rows of zeros (scale +infinity times 0 gives
// no figure) keeps row j.
void crout_columns(const Factorisation& f, int j0, int j1) {
  const int n = f.n;
  for (int j = j0; j < j1; ++j) {
    substitute_into_column(f, j0, j);
    // Rows j and below receive the products of all the block's columns to the left.
    Complex* cj = f.col(j);
    lu_kernels::subtract_column_products(f.units, cj + j, f.col(j0) + j, f.ldim, cj + j0, j - j0, n - j);
    float largest = 0.0f;
    const int found = lu_kernels::last_largest_figure(f.units, cj + j, f.scale.data() + j, n - j, largest);
    const Complex reciprocal = take_pivot(f, j0, j1, j, found < 0 ? j : j + found);
    if (j < n - 1) multiply_by(cj + j + 1, reciprocal, n - j - 1);
  }
}

// The exchanges of steps s0 .. s1-1, in order, made in columns c0 .. c1-1.
void exchange_rows(const Factorisation& f, int s0, int s1, int c0, int c1) {
  for (int c = c0; c < c1; ++c) {
    Complex* cc = f.col(c);
    for (int s = s0; s < s1; ++s) {
      const int p = f.pivrec[static_cast<std::size_t>(s)] - 1;
      if (p != s) std::swap(cc[s], cc[p]);
    }
  }
}

// The wider half of a block of `width` columns is the right one; the left one is a
// whole number of leaves.
int left_width(int width) { return std::max(kLeafColumns, (width / 2) / kLeafColumns * kLeafColumns); }

// Rows k0 .. k1-1 of columns c0 .. c1-1 become rows of U: each entry receives the
// products of the columns k0 .. i-1 of L (it has those of every k < k0 already).
void substitute_rows(const Factorisation& f, int k0, int k1, int c0, int c1) {
  if (k1 - k0 <= kLeafColumns) {
    lu_kernels::substitute_triangle(f.units, f.base, f.ldim, k0, k1, c0, c1);
    return;
  }
  const int km = k0 + left_width(k1 - k0);
  substitute_rows(f, k0, km, c0, c1);
  products(f, km, k1, c0, c1, k0, km);
  substitute_rows(f, km, k1, c0, c1);
}

// Splits `count` items into parts of whole multiples of `unit`, about `per_thread` parts
// per thread, each at least `smallest` items; calls part(first, last) for each.
template <class Part>
void share(const Factorisation& f, int first, int last, int unit, int smallest, double products, const Part& part) {
  const int count = last - first;
  if (count <= 0) return;
  const int threads = f.team != nullptr && products >= kParallelProducts ? f.team->size() : 1;
  if (threads == 1) {
    part(first, last);
    return;
  }
  int size = (count + 4 * threads - 1) / (4 * threads);
  size = std::max(smallest, (size + unit - 1) / unit * unit);
  const std::size_t parts = static_cast<std::size_t>((count + size - 1) / size);
  f.team->run(parts, [&](std::size_t p) {
    const int a = first + static_cast<int>(p) * size;
    part(a, std::min(a + size, last));
  });
}

// Threads for a round of `products` complex products: the team, or 1 when the round is
// too small to share.
int threads_for(const Factorisation& f, double products) {
  return f.team != nullptr && products >= kParallelProducts ? f.team->size() : 1;
}

// `count` items in `threads` parts of whole multiples of `unit`, one part per thread;
// calls part(first, last) with offsets from 0.
template <class Part>
void split_evenly(const Factorisation& f, int count, int threads, int unit, const Part& part) {
  const int size = ((count + threads - 1) / threads + unit - 1) / unit * unit;
  f.team->run(static_cast<std::size_t>((count + size - 1) / size), [&](std::size_t p) {
    const int a = static_cast<int>(p) * size;
    part(a, std::min(a + size, count));
  });
}

// Block products are shared with one part per thread, as every part packs panels of its
// own, and by columns where each part has this many: a part then packs the left panel
// again, which costs less than packing the right one again for a part of the rows.
constexpr int kColumnsPerPart = 32;

// The products of columns k0 .. k1-1 applied to rows r0 .. r1-1 of columns c0 .. c1-1.
void subtract_products_shared(const Factorisation& f, int r0, int r1, int c0, int c1, int k0, int k1) {
  const int threads = threads_for(f, static_cast<double>(r1 - r0) * (c1 - c0) * (k1 - k0));
  if (threads == 1) {
    products(f, r0, r1, c0, c1, k0, k1);
  } else if (c1 - c0 >= kColumnsPerPart * threads) {
    split_evenly(f, c1 - c0, threads, 4, [&](int a, int b) { products(f, r0, r1, c0 + a, c0 + b, k0, k1); });
  } else {
    split_evenly(f, r1 - r0, threads, 32, [&](int a, int b) { products(f, r0 + a, r0 + b, c0, c1, k0, k1); });
  }
}

// The right half jm .. j1-1 of a block takes the left half's exchanges and products: its
// rows jm-1 and above become rows of U, the rows below receive the products of columns
// j0 .. jm-1. A right half wide enough is shared by columns, each part taken through the
// three steps in one round; its first leaf of columns is then brought up to date first
// and factorised at once, while the other threads go on with the rest (the leaf touches
// only its own columns, the row scales and its own pivots). Returns whether it did that.
bool update_right_half(const Factorisation& f, int j0, int jm, int j1) {
  const auto update = [&](int c0, int c1, bool with_products) {
    exchange_rows(f, j0, jm, c0, c1);
    substitute_rows(f, j0, jm, c0, c1);
    if (with_products) products(f, jm, f.n, c0, c1, j0, jm);
  };
  const double triangle = 0.5 * (jm - j0) * (jm - j0) * (j1 - jm);
  const double block = static_cast<double>(f.n - jm) * (j1 - jm) * (jm - j0);
  const int threads = threads_for(f, triangle + block);
  if (threads > 1 && j1 - jm >= kColumnsPerPart * threads) {
    // Part 0 is the leaf; the rest in a few parts per thread, which balance the leaf.
    const int first = jm + kLeafColumns;
    const int rest = j1 - first;
    const int size = std::max(kColumnsPerPart, (rest / (2 * threads) + 3) / 4 * 4);
    const std::size_t parts = 1 + static_cast<std::size_t>((rest + size - 1) / size);
    f.team->run(parts, [&](std::size_t p) {
      if (p == 0) {
        update(jm, first, true);
        crout_columns(f, jm, first);
        return;
      }
      const int a = first + static_cast<int>(p - 1) * size;
      update(a, std::min(a + size, j1), true);
    });
    return true;
  }
  share(f, jm, j1, 1, 4, triangle, [&](int c0, int c1) { update(c0, c1, false); });
  subtract_products_shared(f, jm, f.n, jm, j1, j0, jm);
  return false;
}

// Columns j0 .. j1-1 are done with rows j0 .. n-1; they are factorised with the
// exchanges of their own steps made in their own columns only; with `first_leaf_done`
// their first leaf of columns is factorised already.
void factorise_columns(const Factorisation& f, int j0, int j1, bool first_leaf_done = false) {
  if (j1 - j0 <= kLeafColumns) {
    if (!first_leaf_done) crout_columns(f, j0, j1);
    columns_finished(f, j1, static_cast<double>(f.n - j0) * (j1 - j0) * (j1 - j0));
    return;
  }
  const int jm = j0 + left_width(j1 - j0);
  factorise_columns(f, j0, jm, first_leaf_done);
  const bool right_leaf_done = update_right_half(f, j0, jm, j1);
  factorise_columns(f, jm, j1, right_leaf_done);
  const double swaps = 8.0 * (j1 - jm) * (jm - j0) * kLeafColumns;  // weighed as products: strided memory
  share(f, j0, jm, 1, 16, swaps, [&](int c0, int c1) { exchange_rows(f, jm, j1, c0, c1); });
}

}  // namespace

void LUDCMC(ComplexMatrix& a, int n, std::span<int> pivrec, float& pivsgn,
            const std::function<void()>& on_singular_row, const SolverOptions& options) {
  pivsgn = 1.0f;
  std::unique_ptr<WorkerTeam> team;
  if (worker_count(options.threads) > 1 && n > 4 * kLeafColumns) team = std::make_unique<WorkerTeam>(options.threads);
  const VectorUnits units = lu_kernels::resolve(options.units);
  std::vector<float> scale = row_scales(a, n, units, team.get(), on_singular_row);
  std::optional<Checkpoints> checks;
  if (options.progress) checks.emplace(options.progress, std::this_thread::get_id());
  const Factorisation f{a.data().data(), static_cast<std::size_t>(a.ldim()), n, pivrec, pivsgn, scale, units,
                        team.get(), checks ? &*checks : nullptr};
  if (checks) go_on(f, 0.0, true);
  factorise_columns(f, 0, n);
}

void LUDCMC_plain(ComplexMatrix& a, int n, std::span<int> pivrec, float& pivsgn,
                  const std::function<void()>& on_singular_row) {
  pivsgn = 1.0f;
  const VectorUnits units = lu_kernels::resolve(VectorUnits::best);
  std::vector<float> scale = row_scales(a, n, units, nullptr, on_singular_row);
  const Factorisation f{a.data().data(), static_cast<std::size_t>(a.ldim()), n, pivrec, pivsgn, scale, units, nullptr};
  for (int j = 0; j < n; ++j) {
    Complex* cj = f.col(j);
    for (int k = 0; k < j; ++k) lu_kernels::subtract_multiple(units, cj + k + 1, f.col(k) + k + 1, cj[k], n - k - 1);
    float largest = 0.0f;
    int pivot = j;
    for (int i = j; i < n; ++i) {
      const float figure = scale[static_cast<std::size_t>(i)] * modulus(cj[i]);
      if (figure >= largest) largest = figure, pivot = i;
    }
    const Complex reciprocal = take_pivot(f, 0, n, j, pivot);
    if (j < n - 1) multiply_by(cj + j + 1, reciprocal, n - j - 1);
  }
}

}  // namespace numeric
