#include "array/port_power.hpp"

#include <cmath>
#include <complex>
#include <vector>

namespace array {
namespace {

using CD = std::complex<double>;

CD cd(numeric::Complex z) { return {z.re, z.im}; }

// The balance with YMUT(n,n) = diagonal(n), n from 1.
template <class Diagonal>
PortPowerBalance balance_of(const Diagonal& diagonal, std::span<const numeric::Complex> x,
                            std::span<const CD> network_current, const ReferenceAdmittance& reference) {
  PortPowerBalance p;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const CD yref = cd(reference.of_diagonal(diagonal(static_cast<int>(n) + 1)));
    const double scale = 2.0 * std::sqrt(yref.real());
    const CD a = (yref * cd(x[n]) + network_current[n]) / scale;
    const CD b = (std::conj(yref) * cd(x[n]) - network_current[n]) / scale;
    p.incident += std::norm(a);
    p.reflected += std::norm(b);
  }
  return p;
}

std::vector<CD> network_currents(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x) {
  const int n = static_cast<int>(x.size());
  std::vector<CD> current(x.size(), 0.0);
  for (int j = 1; j <= n; ++j) {
    const CD xj = cd(x[static_cast<std::size_t>(j - 1)]);
    for (int i = 1; i <= n; ++i) {
      const CD y = i == j ? cd(ymut(i, i)) / 2.0 : cd(ymut(i, j));
      current[static_cast<std::size_t>(i - 1)] += y * xj;
    }
  }
  return current;
}

// I_n = excitation_n - YMUT(n,n)/2 x_n, the sources' side of YMUT x = excitation.
template <class Diagonal>
PortPowerBalance balance_from_excitation(const Diagonal& diagonal, std::span<const numeric::Complex> excitation,
                                         std::span<const numeric::Complex> x, const ReferenceAdmittance& reference) {
  std::vector<CD> current(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) current[n] = cd(excitation[n]) - cd(diagonal(static_cast<int>(n) + 1)) / 2.0 * cd(x[n]);
  return balance_of(diagonal, x, current, reference);
}

}  // namespace

std::optional<double> PortPowerBalance::accepted_share() const {
  if (!(incident > 0.0)) return std::nullopt;
  return 1.0 - reflected / incident;
}

PortPowerBalance port_power_balance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> excitation,
                                    std::span<const numeric::Complex> x, const ReferenceAdmittance& reference) {
  return balance_from_excitation([&ymut](int e) { return ymut(e, e); }, excitation, x, reference);
}

PortPowerBalance port_power_balance(const NetworkSolver& network, std::span<const numeric::Complex> excitation,
                                    std::span<const numeric::Complex> x, const ReferenceAdmittance& reference) {
  return balance_from_excitation([&network](int e) { return network.diagonal(e); }, excitation, x, reference);
}

PortPowerBalance port_power_balance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x,
                                    const ReferenceAdmittance& reference) {
  return balance_of([&ymut](int e) { return ymut(e, e); }, x, network_currents(ymut, x), reference);
}

double realized_gain_db(double directivity, const PortPowerBalance& balance) {
  const std::optional<double> share = balance.accepted_share();
  if (!share) return NAN;
  const double g = directivity * *share;
  return g > 0.0 ? 10.0 * std::log10(g) : -INFINITY;
}

double network_accepted_power(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x) {
  const std::vector<CD> current = network_currents(ymut, x);
  double p = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) p += (std::conj(cd(x[n])) * current[n]).real();
  return p;
}

}  // namespace array
