/*
 * Splits the power at the array's ports into incident and reflected waves and derives the accepted
 * power and the realized gain. It first finds the current the network takes at each port, either
 * from the excitation less the source's own share or by applying the network to x. That current
 * and x then go to balance_of for the waves, or to accepted_power for their product. Matrix and
 * NetworkSolver callers share both helpers.
 */
#include "array/port_power.hpp"

#include <cmath>
#include <complex>
#include <vector>

namespace array {
namespace {

using CD = std::complex<double>;

CD cd(numeric::Complex z) { return {z.re, z.im}; }

// `diagonal(m)` is YMUT(m, m), m from 1.
template <class Diagonal>
PortPowerBalance balance_of(const Diagonal& diagonal, std::span<const numeric::Complex> x,
                            std::span<const CD> network_current, const ReferenceAdmittance& reference) {
  PortPowerBalance p;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const CD yref = cd(reference.of_diagonal(diagonal(static_cast<int>(n) + 1)));
    // Needs a reference with positive real part. With this scale |a|^2 - |b|^2 = Re(conj(x) I) for
    // any such reference, so incident less reflected is the accepted power. With yref = 1, x = 1
    // and I = 0.5, a = 0.75 and b = 0.25, and the squares differ by 0.5.
    const double scale = 2.0 * std::sqrt(yref.real());
    const CD a = (yref * cd(x[n]) + network_current[n]) / scale;
    const CD b = (std::conj(yref) * cd(x[n]) - network_current[n]) / scale;
    p.incident += std::norm(a);
    p.reflected += std::norm(b);
  }
  return p;
}

double accepted_power(std::span<const numeric::Complex> x, std::span<const CD> current) {
  double p = 0.0;
  // Only the part of the current in phase with x counts: x = 1 with a current of 0.5 + 2j adds
  // 0.5.
  for (std::size_t n = 0; n < x.size(); ++n) p += (std::conj(cd(x[n])) * current[n]).real();
  return p;
}

std::vector<CD> network_currents_of(const NetworkSolver& network, std::span<const numeric::Complex> x) {
  std::vector<CD> current(x.size());
  network.network_currents(x, current, 1, 0);
  return current;
}

}  // namespace

std::vector<CD> network_currents(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x) {
  const int n = static_cast<int>(x.size());
  std::vector<CD> current(x.size(), 0.0);
  for (int j = 1; j <= n; ++j) {
    const CD xj = cd(x[static_cast<std::size_t>(j - 1)]);
    for (int i = 1; i <= n; ++i) {
      // Half the diagonal belongs to the matched source, so only the other half is the array's
      // own.
      const CD y = i == j ? cd(ymut(i, i)) / 2.0 : cd(ymut(i, j));
      current[static_cast<std::size_t>(i - 1)] += y * xj;
    }
  }
  return current;
}

std::optional<double> PortPowerBalance::accepted_share() const {
  // Also true for NaN, so the division below always has a positive incident power.
  if (!(incident > 0.0)) return std::nullopt;
  // Incident 4 and reflected 1 give 0.75; the share turns negative when more comes back than was
  // sent.
  return 1.0 - reflected / incident;
}

PortPowerBalance port_power_balance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> excitation,
                                    std::span<const numeric::Complex> x, const ReferenceAdmittance& reference) {
  std::vector<CD> current(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    const int e = static_cast<int>(n) + 1;
    // Holds only when x solves the network for this excitation: the excitation is then YMUT x, and
    // taking off the source's half of the diagonal leaves the network's current without a matrix
    // product.
    current[n] = cd(excitation[n]) - cd(ymut(e, e)) / 2.0 * cd(x[n]);
  }
  return balance_of([&](int m) { return ymut(m, m); }, x, current, reference);
}

PortPowerBalance port_power_balance(const NetworkSolver& network, std::span<const numeric::Complex> excitation,
                                    std::span<const numeric::Complex> x, const ReferenceAdmittance& reference) {
  std::vector<CD> current(x.size());
  for (std::size_t n = 0; n < x.size(); ++n)
    current[n] = cd(excitation[n]) - cd(network.diagonal(static_cast<int>(n) + 1)) / 2.0 * cd(x[n]);
  return balance_of([&](int m) { return network.diagonal(m); }, x, current, reference);
}

PortPowerBalance port_power_balance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x,
                                    const ReferenceAdmittance& reference) {
  // Needs no excitation and holds for any x, at the cost of a full product with the matrix.
  return balance_of([&](int m) { return ymut(m, m); }, x, network_currents(ymut, x), reference);
}

PortPowerBalance port_power_balance(const NetworkSolver& network, std::span<const numeric::Complex> x,
                                    const ReferenceAdmittance& reference) {
  return balance_of([&](int m) { return network.diagonal(m); }, x, network_currents_of(network, x), reference);
}

double realized_gain_db(double directivity, const PortPowerBalance& balance) {
  const std::optional<double> share = balance.accepted_share();
  // NaN marks a gain that is undefined for want of incident power, while a share of zero or less
  // gives minus infinity below. A directivity of 100 with a share of 0.5 gives 17 dB.
  if (!share) return NAN;
  const double g = directivity * *share;
  return g > 0.0 ? 10.0 * std::log10(g) : -INFINITY;
}

double network_accepted_power(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x) {
  return accepted_power(x, network_currents(ymut, x));
}

double network_accepted_power(const NetworkSolver& network, std::span<const numeric::Complex> x) {
  return accepted_power(x, network_currents_of(network, x));
}

}  // namespace array
