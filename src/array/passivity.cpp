/*
 * Finds the smallest and largest eigenvalues of the Hermitian part of an array's admittance,
 * judges from them whether the network is passive, and words the warning when it is not. Both
 * network_passivity overloads compute every eigenvalue up to exact_limit elements and turn to a
 * Lanczos estimate above it; the result records which was used, so that the warning can state its
 * accuracy. Separately, power_agreement sets the power integrated over the far field beside the
 * power the network accepts for the same currents.
 */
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


// Every eigenvalue of H, whose columns `columns(first, count, out)` gives a block at a time.
template <class Columns>
NetworkPassivity exact_passivity(int n, const Columns& columns, const numeric::Progress& progress) {
  // Needs n >= 1, since front() and back() below read the eigenvalue list; both callers return
  // early for less. Column j, from 1, starts at h[(j - 1) * n].
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<ComplexD> h(nn * nn);
  constexpr int kBlock = 64;
  for (int first = 1; first <= n; first += kBlock) {
    // The last block may be short: n = 150 is asked for as columns 1 to 64, 65 to 128 and 129 to
    // 150.
    const int count = std::min(kBlock, n - first + 1);
    columns(first, count, std::span(h).subspan(static_cast<std::size_t>(first - 1) * nn, static_cast<std::size_t>(count) * nn));
    if (progress) progress(0.5 * (first + count - 1) / n);  // the eigenvalues: the other half
  }
  // Moved because the matrix is not needed again and a copy would double its memory. Taking the
  // first and last values relies on ascending order.
  const std::vector<double> w = numeric::hermitian_eigenvalues(std::move(h), n);
  NetworkPassivity p;
  p.smallest = w.front();
  p.largest = w.back();
  return p;
}

// Lanczos estimates lie within the true spectrum, so apart from rounding the smallest one can only
// be too high: a negative estimate shows that a negative eigenvalue exists, while a positive one
// does not rule it out.
NetworkPassivity lanczos_passivity(int n, int steps,
                                   const std::function<void(std::span<const ComplexD>, std::span<ComplexD>)>& apply,
                                   const numeric::Progress& progress) {
  int products = 0;
  const auto watched = [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
    apply(v, out);
    // Progress counts matrix products. The upper cap holds it at 1 should there be more products
    // than steps, and the lower bound on steps avoids a division by zero.
    if (progress) progress(std::min(1.0, static_cast<double>(++products) / std::max(steps, 1)));
  };
  const numeric::ExtremeEigenvalues e = numeric::lanczos_extremes(n, watched, steps, 1e-6);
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
  // Both node counts must be positive to be used; with only one given, it is ignored and the
  // extent picks the whole quadrature.
  const HemisphereQuadrature q = options.theta_nodes > 0 && options.phi_nodes > 0
                                     ? hemisphere_quadrature(options.theta_nodes, options.phi_nodes)
                                     : hemisphere_quadrature_for_extent(extent);
  // One element at the origin with unit current, integrated with the same pattern and quadrature
  // as the array. Dividing by its power makes the far-field figure relative to a lone element and
  // cancels any constant factor common to both integrals.
  ArrayLayout lone;
  lone.fnorm = array.layout->fnorm;
  lone.x = lone.y = lone.z = {0.0f};
  lone.coefficient = {{1.0f, 0.0f}};
  const std::vector<numeric::Complex> unit = {{1.0f, 0.0f}};
  const double lone_power = radiated_power({&lone, array.element, unit}, q, options.threads);
  PowerAgreement a;
  a.far_field = radiated_power(array, q, options.threads, options.progress) / lone_power;
  a.network = network_power;
  return a;
}

}  // namespace

// A slightly negative eigenvalue is put down to rounding, in proportion to the largest one.
// Exactly on the tolerance still counts as passive, as does a network whose two figures are both
// 0.
bool NetworkPassivity::passive() const { return !(smallest < -kPassivityTolerance * std::fabs(largest)); }

NetworkPassivity network_passivity(const numeric::ComplexMatrix& ymut, int n, int threads, int exact_limit,
                                   int lanczos_steps, const numeric::Progress& progress) {
  if (n <= 0) return {};
  // A size equal to exact_limit still takes the exact path.
  if (n > exact_limit) {
    // A reciprocal network (the fill's matrices are symmetric) is read half at each step.
    const bool symmetric = is_symmetric(ymut, n, threads);
    // The symmetry is tested once, ahead of the iteration, as the test looks at the matrix itself
    // and its answer holds for every product.
    return lanczos_passivity(n, lanczos_steps, [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
      if (symmetric)
        hermitian_product_symmetric(ymut, n, v, out, threads);
      else
        hermitian_product(ymut, n, v, out, threads);
    }, progress);
  }
  // The lower triangle is what the eigenvalue routine reads.
  return exact_passivity(n, [&](int first, int count, std::span<ComplexD> out) {
    const std::size_t nn = static_cast<std::size_t>(n);
    // i starts at the diagonal, so the entries above it are left unset. Indices count from 1 while
    // out starts at column first: with n = 150 and first = 65, entry (70, 66) goes to 1 * 150 + 69
    // = 219.
    for (int j = first; j < first + count; ++j)
      for (int i = j; i <= n; ++i)
        out[static_cast<std::size_t>(j - first) * nn + static_cast<std::size_t>(i - 1)] = hermitian_entry(ymut, i, j);
  }, progress);
}

NetworkPassivity network_passivity(const NetworkSolver& network, int threads, int exact_limit, int lanczos_steps,
                                   const numeric::Progress& progress) {
  const int n = network.size();
  if (n <= 0) return {};
  // The matrix in one memory: the form above, with its symmetric product.
  if (const auto* local = dynamic_cast<const CoupledNetwork*>(&network))
    return network_passivity(local->ymut(), n, threads, exact_limit, lanczos_steps, progress);
  if (n > exact_limit)
    return lanczos_passivity(n, lanczos_steps, [&](std::span<const ComplexD> v, std::span<ComplexD> out) {
      // One vector per call, since Lanczos needs each product before it can form the next vector.
      network.hermitian_product(v, out, 1, threads);
    }, progress);
  return exact_passivity(n, [&](int first, int count, std::span<ComplexD> out) {
    network.hermitian_columns(first, count, out);
  }, progress);
}

// Empty for an exact result, so passivity_warning can append it without a test. The residual is
// given relative to the largest eigenvalue: 0.002 against 4 prints as 0.0005, and a largest of 0
// prints 0 rather than dividing by it.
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
  // The currents are the ones the far field is integrated from, so both figures describe the same
  // excitation; the other overload differs only in where it reads the network from.
  return agreement(array, options, network_accepted_power(ymut, array.currents));
}

PowerAgreement power_agreement(const RadiatingArray& array, const NetworkSolver& network,
                               const FigureOptions& options) {
  return agreement(array, options, network_accepted_power(network, array.currents));
}

}  // namespace array
