#include "array/passivity.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "array/array_layout.hpp"
#include "array/port_power.hpp"
#include "numeric/hermitian_eigen.hpp"
#include "numeric/parallel.hpp"
#include "numeric/vector_units.hpp"

namespace array {
namespace {

using numeric::ComplexD;

ComplexD cd(numeric::Complex z) { return {z.re, z.im}; }

// Every eigenvalue of H, whose columns `columns(first, count, out)` gives a block at a time.
template <class Columns>
NetworkPassivity exact_passivity(int n, const Columns& columns) {
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<ComplexD> h(nn * nn);
  constexpr int kBlock = 64;
  for (int first = 1; first <= n; first += kBlock) {
    const int count = std::min(kBlock, n - first + 1);
    columns(first, count, std::span(h).subspan(static_cast<std::size_t>(first - 1) * nn, static_cast<std::size_t>(count) * nn));
  }
  const std::vector<double> w = numeric::hermitian_eigenvalues(std::move(h), n);
  NetworkPassivity p;
  p.smallest = w.front();
  p.largest = w.back();
  return p;
}

NetworkPassivity lanczos_passivity(int n, int steps,
                                   const std::function<void(std::span<const ComplexD>, std::span<ComplexD>)>& apply) {
  const numeric::ExtremeEigenvalues e = numeric::lanczos_extremes(n, apply, steps, 1e-6);
  NetworkPassivity p;
  p.smallest = e.smallest;
  p.largest = e.largest;
  p.exact = false;
  p.lanczos_steps = e.steps;
  p.smallest_residual = e.smallest_residual;
  p.largest_residual = e.largest_residual;
  return p;
}

PowerAgreement agreement(const RadiatingArray& array, const FigureOptions& options, double network_power) {
  const double extent = std::max(array_extent_wavelengths(*array.layout), 0.5);
  const HemisphereQuadrature q = options.theta_nodes > 0 && options.phi_nodes > 0
                                     ? hemisphere_quadrature(options.theta_nodes, options.phi_nodes)
                                     : hemisphere_quadrature_for_extent(extent);
  ArrayLayout lone;
  lone.fnorm = array.layout->fnorm;
  lone.x = lone.y = lone.z = {0.0f};
  lone.coefficient = {{1.0f, 0.0f}};
  const std::vector<numeric::Complex> unit = {{1.0f, 0.0f}};
  const double lone_power = radiated_power({&lone, array.element, unit}, q, options.threads);
  PowerAgreement a;
  a.far_field = radiated_power(array, q, options.threads) / lone_power;
  a.network = network_power;
  return a;
}

}  // namespace

ComplexD hermitian_entry(const numeric::ComplexMatrix& y, int i, int j) {
  if (i == j) return {y(i, i).re / 2.0, 0.0};
  return (cd(y(i, j)) + std::conj(cd(y(j, i)))) / 2.0;
}

namespace {

// Columns of Y swept together by one part of the product: enough for a few parts per
// thread, and a fixed number of parts whatever the thread count.
int columns_per_part(int n) { return std::max(64, (n + 95) / 96); }

// acc += Y(:, j) x and returns sum_i conj(Y(i, j)) v(i), for one column of `count` rows:
// the column read once for both products (acc and v hold re, im of each row side by
// side). The second sum runs in four interleaved partial sums, added in one order at the
// end. Also built for AVX2; not for targets with fused multiply-add, which the compiler
// would bring into the written-out products despite -ffp-contract=off.
__attribute__((target_clones("avx2", "default"))) ComplexD column_products(const numeric::Complex* __restrict y,
                                                                          const double* __restrict v, double xr,
                                                                          double xi, double* __restrict acc,
                                                                          int count) {
  double tr[4] = {0, 0, 0, 0}, ti[4] = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= count; i += 4)
    for (int l = 0; l < 4; ++l) {
      const double yr = y[i + l].re, yi = y[i + l].im;
      const double vr = v[2 * (i + l)], vi = v[2 * (i + l) + 1];
      acc[2 * (i + l)] += yr * xr - yi * xi;
      acc[2 * (i + l) + 1] += yr * xi + yi * xr;
      tr[l] += yr * vr + yi * vi;
      ti[l] += yr * vi - yi * vr;
    }
  for (; i < count; ++i) {
    const double yr = y[i].re, yi = y[i].im;
    const double vr = v[2 * i], vi = v[2 * i + 1];
    acc[2 * i] += yr * xr - yi * xi;
    acc[2 * i + 1] += yr * xi + yi * xr;
    tr[0] += yr * vr + yi * vi;
    ti[0] += yr * vi - yi * vr;
  }
  return {(tr[0] + tr[1]) + (tr[2] + tr[3]), (ti[0] + ti[1]) + (ti[2] + ti[3])};
}

// Columns swept together by the AVX-512 build: each row's accumulator is read and
// written once for all of them.
constexpr int kColumnsTogether = 4;

#if defined(__x86_64__) && defined(__GNUC__)
// column_products for `columns` (1 to kColumnsTogether) columns at once, with exactly its
// operations per column and row: four rows (re, im side by side) in one vector, so the
// vector of a column's partial sums is column_products' tr[0..3], ti[0..3] and the rows
// added to acc column after column. A difference a - b is formed as a + (-b), which IEEE
// arithmetic defines it to be.
// (g++ 12 warns of the undefined vector the intrinsics merge into; no lane of it is kept.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void column_block_avx512(const numeric::Complex* const* y, int columns,
                                                            const double* __restrict v, const double* __restrict x,
                                                            double* __restrict acc, int count, ComplexD* adjoint) {
  const __m512i even_sign = _mm512_set_epi64(0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN);
  const __m512i odd_sign = _mm512_set_epi64(INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0);
  __m512d x_direct[kColumnsTogether], x_swapped[kColumnsTogether], partial[kColumnsTogether];
  for (int c = 0; c < columns; ++c) {
    x_direct[c] =
        _mm512_set_pd(x[2 * c + 1], x[2 * c], x[2 * c + 1], x[2 * c], x[2 * c + 1], x[2 * c], x[2 * c + 1], x[2 * c]);
    x_swapped[c] = _mm512_permute_pd(x_direct[c], 0x55);
    partial[c] = _mm512_setzero_pd();
  }
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m512d a = _mm512_loadu_pd(acc + 2 * i);
    const __m512d vd = _mm512_loadu_pd(v + 2 * i);
    const __m512d vs = _mm512_permute_pd(vd, 0x55);
    for (int c = 0; c < columns; ++c) {
      const __m512d yy = _mm512_cvtps_pd(_mm256_loadu_ps(&y[c][i].re));
      const __m512d yr = _mm512_movedup_pd(yy), yi = _mm512_permute_pd(yy, 0xFF);
      a = _mm512_add_pd(a, _mm512_add_pd(_mm512_mul_pd(yr, x_direct[c]),
                                         _mm512_castsi512_pd(_mm512_xor_si512(
                                             _mm512_castpd_si512(_mm512_mul_pd(yi, x_swapped[c])), even_sign))));
      partial[c] = _mm512_add_pd(
          partial[c], _mm512_add_pd(_mm512_mul_pd(yr, vd), _mm512_castsi512_pd(_mm512_xor_si512(
                                                               _mm512_castpd_si512(_mm512_mul_pd(yi, vs)), odd_sign))));
    }
    _mm512_storeu_pd(acc + 2 * i, a);
  }
  for (int c = 0; c < columns; ++c) {
    alignas(64) double t[8];
    _mm512_store_pd(t, partial[c]);
    double tr0 = t[0], ti0 = t[1];
    const double xr = x[2 * c], xi = x[2 * c + 1];
    for (int k = i; k < count; ++k) {
      const double yr = y[c][k].re, yi = y[c][k].im;
      const double vr = v[2 * k], vi = v[2 * k + 1];
      acc[2 * k] += yr * xr - yi * xi;
      acc[2 * k + 1] += yr * xi + yi * xr;
      tr0 += yr * vr + yi * vi;
      ti0 += yr * vi - yi * vr;
    }
    adjoint[c] = {(tr0 + t[2]) + (t[4] + t[6]), (ti0 + t[3]) + (t[5] + t[7])};
  }
}
#pragma GCC diagnostic pop
#endif

// Columns j0 .. j1 - 1 (from 0) of Y swept into acc (Y v), their adjoint sums into
// adjoint[j] (Y^H v), by the build `units` names (the same bits in each).
void sweep_columns(const numeric::ComplexMatrix& y, int n, int j0, int j1, const double* v, double* acc,
                   ComplexD* adjoint, numeric::VectorUnits units) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (units == numeric::VectorUnits::avx512) {
    for (int j = j0; j < j1; j += kColumnsTogether) {
      const int columns = std::min(kColumnsTogether, j1 - j);
      const numeric::Complex* cols[kColumnsTogether];
      for (int c = 0; c < columns; ++c) cols[c] = y.column(j + c + 1).data();
      column_block_avx512(cols, columns, v, v + 2 * j, acc, n, adjoint + j);
    }
    return;
  }
#endif
  for (int j = j0; j < j1; ++j) {
    const auto k = static_cast<std::size_t>(j);
    adjoint[k] = column_products(y.column(j + 1).data(), v, v[2 * k], v[2 * k + 1], acc, n);
  }
}

}  // namespace

// H v = (Y v + Y^H v) / 2 less the matched sources' half of the diagonal: Y v adds the
// columns times v(j), (Y^H v)(j) is column j's product with v, so the matrix is read once,
// down its columns. Each part sweeps its own columns into its own sums of Y v, which are
// then added in part order: every sum has one order whatever the number of threads.
void hermitian_product(const numeric::ComplexMatrix& y, int n, std::span<const ComplexD> v, std::span<ComplexD> out,
                       int threads, numeric::VectorUnits units) {
  if (n <= 0) return;
  if (units == numeric::VectorUnits::best || !numeric::vector_units_available(units))
    units = numeric::best_vector_units();
  const auto nn = static_cast<std::size_t>(n);
  const int width = columns_per_part(n);
  const int parts = (n + width - 1) / width;
  // v and the sums as re, im side by side (the layout of std::complex<double>).
  const double* vd = reinterpret_cast<const double*>(v.data());
  std::vector<ComplexD> adjoint(nn);
  std::vector<std::vector<double>> sums(static_cast<std::size_t>(parts));
  numeric::run_parts(static_cast<std::size_t>(parts), threads, [&](std::size_t part) {
    sums[part].assign(2 * nn, 0.0);
    const int j0 = static_cast<int>(part) * width;
    sweep_columns(y, n, j0, std::min(n, j0 + width), vd, sums[part].data(), adjoint.data(), units);
  });
  numeric::run_parts(static_cast<std::size_t>(parts), threads, [&](std::size_t part) {
    const int i0 = static_cast<int>(part) * width;
    for (int i = i0; i < std::min(n, i0 + width); ++i) {
      const auto k = static_cast<std::size_t>(i);
      ComplexD product{0.0, 0.0};
      for (std::size_t p = 0; p < sums.size(); ++p) product += ComplexD{sums[p][2 * k], sums[p][2 * k + 1]};
      const double diagonal = y(i + 1, i + 1).re / 2.0;  // the matched source's half
      out[k] = (product + adjoint[k]) / 2.0 - diagonal * v[k];
    }
  });
}

namespace {

// Whether Y(i, j) == Y(j, i) for every pair of the leading n x n block, compared tile by
// tile so that the reads across the columns stay in the caches, on `threads` threads.
bool is_symmetric(const numeric::ComplexMatrix& y, int n, int threads) {
  constexpr int kTile = 64;
  const int tiles = (n + kTile - 1) / kTile;
  std::vector<char> differs(static_cast<std::size_t>(tiles), 0);
  numeric::run_parts(static_cast<std::size_t>(tiles), threads, [&](std::size_t t) {
    const int j0 = 1 + static_cast<int>(t) * kTile, j1 = std::min(n, j0 + kTile - 1);
    for (int i0 = 1; i0 <= j1; i0 += kTile)
      for (int j = j0; j <= j1; ++j)
        for (int i = i0; i < std::min(j, i0 + kTile); ++i)
          if (!(y(i, j) == y(j, i))) {
            differs[t] = 1;
            return;
          }
  });
  return std::none_of(differs.begin(), differs.end(), [](char d) { return d != 0; });
}

// acc += a x and returns sum_i a(i) v(i) for the real parts a of one column's first
// `count` entries (acc and v hold re, im of each row side by side); the second sum in four
// interleaved partial sums, added in one order at the end.
__attribute__((target_clones("avx2", "default"))) ComplexD real_column_products(
    const numeric::Complex* __restrict y, const double* __restrict v, double xr, double xi, double* __restrict acc,
    int count) {
  double tr[4] = {0, 0, 0, 0}, ti[4] = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= count; i += 4)
    for (int l = 0; l < 4; ++l) {
      const double a = y[i + l].re;
      acc[2 * (i + l)] += a * xr;
      acc[2 * (i + l) + 1] += a * xi;
      tr[l] += a * v[2 * (i + l)];
      ti[l] += a * v[2 * (i + l) + 1];
    }
  for (; i < count; ++i) {
    const double a = y[i].re;
    acc[2 * i] += a * xr;
    acc[2 * i + 1] += a * xi;
    tr[0] += a * v[2 * i];
    ti[0] += a * v[2 * i + 1];
  }
  return {(tr[0] + tr[1]) + (tr[2] + tr[3]), (ti[0] + ti[1]) + (ti[2] + ti[3])};
}

#if defined(__x86_64__) && defined(__GNUC__)
// real_column_products for `columns` (1 to kColumnsTogether) columns at once, column j's
// first counts[c] rows, with exactly its operations per column and row: four rows (re, im
// side by side) in one vector, the real part of each entry in both lanes of its row.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void real_column_block_avx512(const numeric::Complex* const* y, const int* counts,
                                                                 int columns, const double* __restrict v,
                                                                 const double* __restrict x, double* __restrict acc,
                                                                 ComplexD* below) {
  __m512d x_pairs[kColumnsTogether], partial[kColumnsTogether];
  for (int c = 0; c < columns; ++c) {
    x_pairs[c] =
        _mm512_set_pd(x[2 * c + 1], x[2 * c], x[2 * c + 1], x[2 * c], x[2 * c + 1], x[2 * c], x[2 * c + 1], x[2 * c]);
    partial[c] = _mm512_setzero_pd();
  }
  // Rows every column has, four at a time (the columns are in increasing order, so the first has fewest).
  const int common = counts[0] / 4 * 4;
  for (int i = 0; i < common; i += 4) {
    __m512d a = _mm512_loadu_pd(acc + 2 * i);
    const __m512d vd = _mm512_loadu_pd(v + 2 * i);
    for (int c = 0; c < columns; ++c) {
      const __m512d re = _mm512_movedup_pd(_mm512_cvtps_pd(_mm256_loadu_ps(&y[c][i].re)));
      a = _mm512_add_pd(a, _mm512_mul_pd(re, x_pairs[c]));
      partial[c] = _mm512_add_pd(partial[c], _mm512_mul_pd(re, vd));
    }
    _mm512_storeu_pd(acc + 2 * i, a);
  }
  for (int c = 0; c < columns; ++c) {
    alignas(64) double t[8];
    _mm512_store_pd(t, partial[c]);
    // The column's remaining rows: its groups of four, then single rows, as the plain form.
    int i = common;
    for (; i + 4 <= counts[c]; i += 4)
      for (int l = 0; l < 4; ++l) {
        const double a = y[c][i + l].re;
        acc[2 * (i + l)] += a * x[2 * c];
        acc[2 * (i + l) + 1] += a * x[2 * c + 1];
        t[2 * l] += a * v[2 * (i + l)];
        t[2 * l + 1] += a * v[2 * (i + l) + 1];
      }
    for (; i < counts[c]; ++i) {
      const double a = y[c][i].re;
      acc[2 * i] += a * x[2 * c];
      acc[2 * i + 1] += a * x[2 * c + 1];
      t[0] += a * v[2 * i];
      t[1] += a * v[2 * i + 1];
    }
    below[c] = {(t[0] + t[2]) + (t[4] + t[6]), (t[1] + t[3]) + (t[5] + t[7])};
  }
}
#pragma GCC diagnostic pop
#endif

// Columns j0 .. j1 - 1 (from 0) of a symmetric Y, each over the rows above its diagonal,
// swept into acc, their sums with v into below[j], by the build `units` names.
void sweep_upper_columns(const numeric::ComplexMatrix& y, int j0, int j1, const double* v, double* acc, ComplexD* below,
                         numeric::VectorUnits units) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (units == numeric::VectorUnits::avx512) {
    for (int j = j0; j < j1; j += kColumnsTogether) {
      const int columns = std::min(kColumnsTogether, j1 - j);
      const numeric::Complex* cols[kColumnsTogether];
      int counts[kColumnsTogether];
      for (int c = 0; c < columns; ++c) cols[c] = y.column(j + c + 1).data(), counts[c] = j + c;
      real_column_block_avx512(cols, counts, columns, v, v + 2 * j, acc, below + j);
    }
    return;
  }
#endif
  for (int j = j0; j < j1; ++j) {
    const auto k = static_cast<std::size_t>(j);
    below[k] = real_column_products(y.column(j + 1).data(), v, v[2 * k], v[2 * k + 1], acc, j);
  }
}

}  // namespace

// For a symmetric Y, H(i, j) = Re Y(i, j) off the diagonal and Re Y(i, i) / 2 on it: real
// and symmetric, so the columns' parts above the diagonal give both halves of the product
// and half the matrix is read. The parts are fixed bands of columns of equal area above
// the diagonal, each summed into its own rows and added in part order: one order whatever
// the number of threads.
void hermitian_product_symmetric(const numeric::ComplexMatrix& y, int n, std::span<const ComplexD> v,
                                 std::span<ComplexD> out, int threads, numeric::VectorUnits units) {
  if (n <= 0) return;
  if (units == numeric::VectorUnits::best || !numeric::vector_units_available(units))
    units = numeric::best_vector_units();
  const auto nn = static_cast<std::size_t>(n);
  const int parts = std::min(96, n);
  std::vector<int> bound(static_cast<std::size_t>(parts) + 1);
  for (int p = 0; p <= parts; ++p)
    bound[static_cast<std::size_t>(p)] =
        static_cast<int>(std::lround(n * std::sqrt(static_cast<double>(p) / static_cast<double>(parts))));
  const double* vd = reinterpret_cast<const double*>(v.data());
  std::vector<ComplexD> below(nn);  // column j's sum over the rows above it
  std::vector<std::vector<double>> sums(static_cast<std::size_t>(parts));
  numeric::run_parts(static_cast<std::size_t>(parts), threads, [&](std::size_t p) {
    const int j0 = bound[p], j1 = bound[p + 1];
    sums[p].assign(2 * static_cast<std::size_t>(j1), 0.0);
    sweep_upper_columns(y, j0, j1, vd, sums[p].data(), below.data(), units);
  });
  numeric::run_parts(static_cast<std::size_t>(parts), threads, [&](std::size_t part) {
    for (int i = bound[part]; i < bound[part + 1]; ++i) {
      const auto k = static_cast<std::size_t>(i);
      ComplexD product{0.0, 0.0};
      for (std::size_t p = 0; p < sums.size(); ++p)
        if (2 * k < sums[p].size()) product += ComplexD{sums[p][2 * k], sums[p][2 * k + 1]};
      out[k] = (product + below[k]) + y(i + 1, i + 1).re / 2.0 * v[k];
    }
  });
}

bool NetworkPassivity::passive() const { return !(smallest < -kPassivityTolerance * std::fabs(largest)); }

NetworkPassivity network_passivity(const numeric::ComplexMatrix& ymut, int n, int threads, int exact_limit,
                                   int lanczos_steps) {
  if (n <= 0) return {};
  if (n > exact_limit) {
    // A reciprocal network (the fill's matrices are symmetric) is read half at each step.
    const bool symmetric = is_symmetric(ymut, n, threads);
    return lanczos_passivity(n, lanczos_steps, [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
      if (symmetric)
        hermitian_product_symmetric(ymut, n, v, out, threads);
      else
        hermitian_product(ymut, n, v, out, threads);
    });
  }
  // The lower triangle is what the eigenvalue routine reads.
  return exact_passivity(n, [&](int first, int count, std::span<ComplexD> out) {
    const std::size_t nn = static_cast<std::size_t>(n);
    for (int j = first; j < first + count; ++j)
      for (int i = j; i <= n; ++i)
        out[static_cast<std::size_t>(j - first) * nn + static_cast<std::size_t>(i - 1)] = hermitian_entry(ymut, i, j);
  });
}

NetworkPassivity network_passivity(const NetworkSolver& network, int threads, int exact_limit, int lanczos_steps) {
  const int n = network.size();
  if (n <= 0) return {};
  // The matrix in one memory: the form above, with its symmetric product.
  if (const auto* local = dynamic_cast<const CoupledNetwork*>(&network))
    return network_passivity(local->ymut(), n, threads, exact_limit, lanczos_steps);
  if (n > exact_limit)
    return lanczos_passivity(n, lanczos_steps, [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
      network.hermitian_product(v, out, 1, threads);
    });
  return exact_passivity(n, [&](int first, int count, std::span<ComplexD> out) {
    network.hermitian_columns(first, count, out);
  });
}

std::string passivity_accuracy(const NetworkPassivity& p) {
  if (p.exact) return "";
  char text[160];
  std::snprintf(text, sizeof text,
                " (Lanczos estimate after %d steps, an upper bound on the smallest eigenvalue, its residual %.2g of "
                "the largest)",
                p.lanczos_steps, p.largest != 0.0 ? p.smallest_residual / std::fabs(p.largest) : 0.0);
  return text;
}

std::optional<std::string> passivity_warning(const NetworkPassivity& p) {
  if (p.passive()) return std::nullopt;
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.3g", p.figure());
  return std::string("Warning: the array's network is not passive: the smallest eigenvalue of the Hermitian part of "
                     "its admittance is ") +
         figure + " of the largest" + passivity_accuracy(p) +
         ", so some excitations get back more power than they send (active reflections above 1, realized gains "
         "not to be trusted). The cause is the element model: it normalises each element's self conductance to a "
         "closed form while the mutual admittances come from the sampled edge currents, and the two disagree. The "
         "power-consistent element normalises both to the power the currents radiate.";
}

PowerAgreement power_agreement(const RadiatingArray& array, const numeric::ComplexMatrix& ymut,
                               const FigureOptions& options) {
  return agreement(array, options, network_accepted_power(ymut, array.currents));
}

PowerAgreement power_agreement(const RadiatingArray& array, const NetworkSolver& network,
                               const FigureOptions& options) {
  return agreement(array, options, network_accepted_power(network, array.currents));
}

}  // namespace array
