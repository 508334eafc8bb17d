#pragma once
// The power balance at the ports of the array and the realized gain it gives.
//
// Each element's port is driven by a matched source behind it (the other half of the
// YMUT diagonal). At port n, with x_n the element's current (its edge voltage in the
// element models' terms), I_n = sum_m Ya(n, m) x_m the current the array network takes
// (Ya = YMUT minus the sources' own admittance YMUT(n,n)/2 on the diagonal) and Yref the
// reference of the active reflection (reference_admittance.hpp), the power waves are
//   a_n = (Yref x_n + I_n) / (2 sqrt(Re Yref)),   b_n = (conj(Yref) x_n - I_n) / (2 sqrt(Re Yref)),
// so that |a_n|^2 - |b_n|^2 = Re(conj(x_n) I_n), the power the element accepts, and
// b_n / a_n is the element's active reflection coefficient (for a real reference exactly
// reflection_coefficient(Yref, Yact_n)). With the default reference a_n is half the
// source's short-circuit current, the wave of the matched source.
//
// Realized gain G_r = D (1 - sum |b_n|^2 / sum |a_n|^2): the directivity of the radiated
// pattern times the share of the sources' available power the array accepts. For a
// passive network 0 <= G_r <= D; a negative share means the network gives back more
// than it is sent (passivity.hpp tells when that can happen).

#include <complex>
#include <optional>
#include <span>
#include <vector>

#include "array/network_solver.hpp"
#include "array/reference_admittance.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"

namespace array {

struct PortPowerBalance {
  double incident = 0.0;   // sum |a_n|^2
  double reflected = 0.0;  // sum |b_n|^2

  // 1 - sum |b|^2 / sum |a|^2, the share of the available power the array accepts;
  // nothing when no wave is incident.
  std::optional<double> accepted_share() const;
};

// The balance of the N = x.size() ports under the currents x, with the network's currents
// I = Ya x formed from `excitation` as I_n = excitation_n - YMUT(n,n)/2 x_n (the sources'
// side of YMUT x = excitation, which the coupled solve satisfies), in double precision.
PortPowerBalance port_power_balance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> excitation,
                                    std::span<const numeric::Complex> x, const ReferenceAdmittance& reference);

// The same from the network's diagonal alone (any solver, the matrix held or spread).
PortPowerBalance port_power_balance(const NetworkSolver& network, std::span<const numeric::Complex> excitation,
                                    std::span<const numeric::Complex> x, const ReferenceAdmittance& reference);

// The same with I = Ya x summed from the matrix (no excitation needed; N^2 work).
PortPowerBalance port_power_balance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x,
                                    const ReferenceAdmittance& reference);

// The same with I = Ya x from the network's own product (the matrix in one memory, spread
// over processes, or held by the lattice's structure).
PortPowerBalance port_power_balance(const NetworkSolver& network, std::span<const numeric::Complex> x,
                                    const ReferenceAdmittance& reference);

// I = Ya x summed from the matrix in double, column by column.
std::vector<std::complex<double>> network_currents(const numeric::ComplexMatrix& ymut,
                                                   std::span<const numeric::Complex> x);

// G_r in dBi: 10 log10(D (1 - sum|b|^2/sum|a|^2)); -inf when the accepted share is not
// positive, NaN when nothing is incident.
double realized_gain_db(double directivity, const PortPowerBalance& balance);

// Re(x^H Ya x) in double: the power the array's own network accepts from the currents x
// (normalised units: a lone matched element with x = 1/2 accepts 1/4).
double network_accepted_power(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x);
double network_accepted_power(const NetworkSolver& network, std::span<const numeric::Complex> x);

}  // namespace array
