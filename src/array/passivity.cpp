#include "array/passivity.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "array/port_power.hpp"
#include "numeric/hermitian_eigen.hpp"
#include "numeric/parallel.hpp"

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

constexpr int kTile = 64;  // rows and columns of a tile of H
constexpr std::size_t kTileEntries = static_cast<std::size_t>(kTile) * kTile;

// s += h x over `count` entries in real and imaginary parts, and t += conj(h) x. Also built
// for AVX2, whose wider registers take four entries at once; not for targets with fused
// multiply-add, which the compiler would bring into the written-out products despite
// -ffp-contract=off.
__attribute__((target_clones("avx2", "default"))) void add_products(double* __restrict sr, double* __restrict si,
                                                                    const double* __restrict hr,
                                                                    const double* __restrict hi, double xr, double xi,
                                                                    int count) {
  for (int r = 0; r < count; ++r) {
    sr[r] += hr[r] * xr - hi[r] * xi;
    si[r] += hr[r] * xi + hi[r] * xr;
  }
}

__attribute__((target_clones("avx2", "default"))) void add_conjugate_products(double* __restrict tr,
                                                                              double* __restrict ti,
                                                                              const double* __restrict hr,
                                                                              const double* __restrict hi, double xr,
                                                                              double xi, int count) {
  for (int c = 0; c < count; ++c) {
    tr[c] += hr[c] * xr + hi[c] * xi;
    ti[c] += hr[c] * xi - hi[c] * xr;
  }
}

// A tile of H in real and imaginary parts, twice: by columns (re[c * kTile + r]) for the
// rows' own sums and by rows (re_t[r * kTile + c]) for the conjugate transpose's, so that
// both inner loops run over neighbouring entries.
struct HermitianTile {
  std::vector<double> re = std::vector<double>(kTileEntries), im = std::vector<double>(kTileEntries);
  std::vector<double> re_t = std::vector<double>(kTileEntries), im_t = std::vector<double>(kTileEntries);

  // Rows i0 .. i0+rows-1 and columns j0 .. j0+cols-1, each entry as hermitian_entry makes
  // it: Y(i, j) read down column j, Y(j, i) down column i.
  void make(const numeric::ComplexMatrix& y, int i0, int rows, int j0, int cols) {
    for (int r = 0; r < rows; ++r) {
      const std::span<const numeric::Complex> column = y.column(i0 + r);  // Y(j, i) over j
      for (int c = 0; c < cols; ++c) {
        const numeric::Complex b = column[static_cast<std::size_t>(j0 - 1 + c)];
        re_t[static_cast<std::size_t>(r * kTile + c)] = b.re;
        im_t[static_cast<std::size_t>(r * kTile + c)] = -static_cast<double>(b.im);
      }
    }
    for (int c = 0; c < cols; ++c) {
      const std::span<const numeric::Complex> column = y.column(j0 + c);  // Y(i, j) over i
      for (int r = 0; r < rows; ++r) {
        const auto k = static_cast<std::size_t>(c * kTile + r), kt = static_cast<std::size_t>(r * kTile + c);
        const numeric::Complex a = column[static_cast<std::size_t>(i0 - 1 + r)];
        const bool diagonal = i0 + r == j0 + c;
        re[k] = diagonal ? a.re / 2.0 : (static_cast<double>(a.re) + re_t[kt]) / 2.0;
        im[k] = diagonal ? 0.0 : (static_cast<double>(a.im) + im_t[kt]) / 2.0;
        re_t[kt] = re[k];
        im_t[kt] = im[k];
      }
    }
  }
};

}  // namespace

// H is Hermitian, so each tile above the diagonal serves two products: H(I, J) v(J) for
// the rows of block I and its conjugate transpose, H(J, I) v(I), for the rows of block
// J; the matrix is read once, down its columns. Block I's part sums its own rows and
// keeps its sums for the rows of later blocks apart; each row then adds those in block
// order. Every sum has one order whatever the number of threads.
void hermitian_product(const numeric::ComplexMatrix& y, int n, std::span<const ComplexD> v, std::span<ComplexD> out,
                       int threads) {
  if (n <= 0) return;
  const int blocks = (n + kTile - 1) / kTile;
  const auto nn = static_cast<std::size_t>(n);
  std::vector<double> vre(nn), vim(nn), own_re(nn, 0.0), own_im(nn, 0.0);
  for (std::size_t i = 0; i < nn; ++i) vre[i] = v[i].real(), vim[i] = v[i].imag();
  // later[b]: block b's sums for the rows after it, rows (b + 1) * kTile + 1 .. n.
  std::vector<std::vector<ComplexD>> later(static_cast<std::size_t>(blocks));
  numeric::run_parts(static_cast<std::size_t>(blocks), threads, [&](std::size_t block) {
    const int i0 = static_cast<int>(block) * kTile + 1;
    const int rows = std::min(kTile, n - i0 + 1);
    std::vector<ComplexD>& spill = later[block];
    spill.assign(static_cast<std::size_t>(n - (i0 - 1 + rows)), 0.0);
    HermitianTile h;
    double* sr = own_re.data() + (i0 - 1);
    double* si = own_im.data() + (i0 - 1);
    std::vector<double> tr(kTile), ti(kTile);
    for (int j0 = i0; j0 <= n; j0 += kTile) {
      const int cols = std::min(kTile, n - j0 + 1);
      h.make(y, i0, rows, j0, cols);
      for (int c = 0; c < cols; ++c) {
        const double xr = vre[static_cast<std::size_t>(j0 - 1 + c)], xi = vim[static_cast<std::size_t>(j0 - 1 + c)];
        add_products(sr, si, &h.re[static_cast<std::size_t>(c * kTile)], &h.im[static_cast<std::size_t>(c * kTile)], xr,
                     xi, rows);
      }
      if (j0 == i0) continue;
      std::fill(tr.begin(), tr.end(), 0.0);
      std::fill(ti.begin(), ti.end(), 0.0);
      for (int r = 0; r < rows; ++r) {  // conj(H(i, j)) v(i), summed over i in order
        const double xr = vre[static_cast<std::size_t>(i0 - 1 + r)], xi = vim[static_cast<std::size_t>(i0 - 1 + r)];
        add_conjugate_products(tr.data(), ti.data(), &h.re_t[static_cast<std::size_t>(r * kTile)],
                               &h.im_t[static_cast<std::size_t>(r * kTile)], xr, xi, cols);
      }
      for (int c = 0; c < cols; ++c)
        spill[static_cast<std::size_t>(j0 - (i0 + rows) + c)] = {tr[static_cast<std::size_t>(c)], ti[static_cast<std::size_t>(c)]};
    }
  });
  numeric::run_parts(static_cast<std::size_t>(blocks), threads, [&](std::size_t block) {
    const int j0 = static_cast<int>(block) * kTile + 1;
    const int cols = std::min(kTile, n - j0 + 1);
    for (int c = 0; c < cols; ++c) {
      const auto j = static_cast<std::size_t>(j0 - 1 + c);
      ComplexD s{own_re[j], own_im[j]};
      for (std::size_t b = 0; b < block; ++b) s += later[b][j - (b + 1) * static_cast<std::size_t>(kTile)];
      out[j] = s;
    }
  });
}

bool NetworkPassivity::passive() const { return !(smallest < -kPassivityTolerance * std::fabs(largest)); }

NetworkPassivity network_passivity(const numeric::ComplexMatrix& ymut, int n, int threads, int exact_limit,
                                   int lanczos_steps) {
  if (n <= 0) return {};
  if (n > exact_limit)
    return lanczos_passivity(n, lanczos_steps, [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
      hermitian_product(ymut, n, v, out, threads);
    });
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

PowerAgreement power_agreement(const RadiatingArray& array, const NetworkSolver& network, const FigureOptions& options) {
  return agreement(array, options, network_accepted_power(network, array.currents));
}

}  // namespace array
