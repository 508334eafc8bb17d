#pragma once
// The figures of a coupled solution from products with the admittance, for the paths that
// hold no matrix (the structured path's FFT products, the compressed path's cluster
// products): N log N or so instead of sums over the N^2 entries.
//
// The coupled efficiency sums |x_j| |x_i| Re Y(j, i) over the pairs. For a real vector m,
// Re(Y m) = (Re Y) m, so with m = |x| the double sum is m . Re(Y m) less the diagonal's
// terms: one product. The active admittance of element m, Y(m,m)/2 + sum_{j != m} Y(j,m)
// x(j)/x(m), is (Y x)(m)/x(m) - Y(m,m)/2 by the same symmetry (Y(m,m) = 2 on every path).
//
// These are the dense path's quantities with their sums in another order (and through the
// products' rounding): equal to single precision, not bit for bit.

#include <optional>
#include <span>
#include <vector>

#include "numeric/complex.hpp"
#include "numeric/iterative_solve.hpp"

namespace numeric {

// The coupled efficiency by EFFMODE (1 uniform, 2 tapered, other: 1) of the normalised
// currents x; nothing when its denominator is zero.
std::optional<float> coupled_efficiency(int mode, const LinearOperator& y, std::span<const Complex> x);

// The active admittance of every element under the currents x (nothing where an element
// carries no current).
std::vector<std::optional<Complex>> active_admittances(const LinearOperator& y,
                                                                 std::span<const Complex> x);

// Gamma = (Yref - Yact)/(Yref + Yact) of every element against the isolated element's
// self admittance Y(m,m)/2 = 1 (array/reference_admittance.hpp), or `reference` when given;
// NaN where an element carries no current.
std::vector<Complex> active_reflections(const LinearOperator& y, std::span<const Complex> x,
                                                 std::optional<Complex> reference = std::nullopt);

}  // namespace numeric
