#include "array/passivity.hpp"

#include <algorithm>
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

NetworkPassivity lanczos_passivity(int n, const std::function<void(std::span<const ComplexD>, std::span<ComplexD>)>& apply) {
  const numeric::ExtremeEigenvalues e = numeric::lanczos_extremes(n, apply, 300, 1e-6);
  NetworkPassivity p;
  p.smallest = e.smallest;
  p.largest = e.largest;
  p.exact = false;
  p.lanczos_steps = e.steps;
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

void hermitian_product(const numeric::ComplexMatrix& y, int n, std::span<const ComplexD> v, std::span<ComplexD> out,
                       int threads) {
  numeric::run_parts(static_cast<std::size_t>(n), threads, [&](std::size_t i) {
    ComplexD s = 0.0;
    const int row = static_cast<int>(i) + 1;
    for (int j = 1; j <= n; ++j) s += hermitian_entry(y, row, j) * v[static_cast<std::size_t>(j - 1)];
    out[i] = s;
  });
}

bool NetworkPassivity::passive() const { return !(smallest < -kPassivityTolerance * std::fabs(largest)); }

NetworkPassivity network_passivity(const numeric::ComplexMatrix& ymut, int n, int threads, int exact_limit) {
  if (n <= 0) return {};
  if (n > exact_limit)
    return lanczos_passivity(n, [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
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

NetworkPassivity network_passivity(const NetworkSolver& network, int threads, int exact_limit) {
  const int n = network.size();
  if (n <= 0) return {};
  if (n > exact_limit)
    return lanczos_passivity(n, [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
      network.hermitian_product(v, out, 1, threads);
    });
  return exact_passivity(n, [&](int first, int count, std::span<ComplexD> out) {
    network.hermitian_columns(first, count, out);
  });
}

std::optional<std::string> passivity_warning(const NetworkPassivity& p) {
  if (p.passive()) return std::nullopt;
  char figure[64];
  std::snprintf(figure, sizeof figure, "%.3g", p.figure());
  return std::string("Warning: the array's network is not passive: the smallest eigenvalue of the Hermitian part of "
                     "its admittance is ") +
         figure + " of the largest" + (p.exact ? "" : " (Lanczos estimate)") +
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
