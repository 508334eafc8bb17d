#pragma once
// The figures of a coupled solution of an array on a lattice, each from products with the
// structured admittance (N log N) instead of sums over the N^2 entries.
//
// The coupled efficiency (array/coupled_solve.hpp) sums |x_j| |x_i| Re Y(j, i) over the
// pairs. For a real vector m, Re(Y m) = (Re Y) m, so with m = |x| the double sum is
// m . Re(Y m) less the diagonal's terms: one product. The active
// admittance of element m (array/admittance.hpp), Y(m,m)/2 + sum_{j != m} Y(j,m) x(j)/x(m),
// is (Y x)(m)/x(m) - Y(m,m)/2 by the same symmetry.
//
// Computed by numeric/product_figures.hpp over the admittance's products. These are the dense path's quantities with their sums in another order (and through the
// FFT's rounding): equal to single precision, not bit for bit.

#include <optional>
#include <span>
#include <vector>

#include "numeric/complex.hpp"
#include "structured/structured_admittance.hpp"

namespace structured {

// The coupled efficiency by EFFMODE (1 uniform, 2 tapered, other: 1) of the normalised
// currents x; nothing when its denominator is zero.
std::optional<float> coupled_efficiency(int mode, const StructuredAdmittance& y, std::span<const numeric::Complex> x);

// The active admittance of every element under the currents x (nothing where an element
// carries no current).
std::vector<std::optional<numeric::Complex>> active_admittances(const StructuredAdmittance& y,
                                                                 std::span<const numeric::Complex> x);

// Gamma = (Yref - Yact)/(Yref + Yact) of every element against the isolated element's
// self admittance Y(m,m)/2 = 1 (array/reference_admittance.hpp), or `reference` when given;
// NaN where an element carries no current.
std::vector<numeric::Complex> active_reflections(const StructuredAdmittance& y, std::span<const numeric::Complex> x,
                                                 std::optional<numeric::Complex> reference = std::nullopt);

}  // namespace structured
