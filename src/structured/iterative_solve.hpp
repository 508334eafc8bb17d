#pragma once
// The coupled currents of an array on a lattice without a factorisation: Y x = b solved
// by the restarted GMRES of numeric/iterative_solve.hpp with the structured admittance's
// products (structured_admittance.hpp) and its circulant preconditioner on the right.
//
// Why this preconditioner: the circulant matrix on the padded grid is the admittance of the infinite array
// of the same lattice, diagonal in its Floquet modes; away from the edges of the aperture
// it is Y itself, so the preconditioned matrix is the identity plus edge effects and the
// iterations barely grow with the size of the array.

#include <span>
#include <vector>

#include "numeric/complex.hpp"
#include "numeric/iterative_solve.hpp"
#include "structured/structured_admittance.hpp"

namespace structured {

// The default residual. The dense solve with two steps of iterative improvement leaves a
// relative residual of 2e-8 to 3e-8 on arrays of coupled patches (measured on lattices of
// 400 to 2500 elements), below what a single-precision FFT product can confirm (its own
// rounding is 1e-7 to 3e-7 of the norm). And where the element positions round, the
// structured matrix and the dense fill differ by the rounding of the displacements, up to
// 2e-6 of a product on those arrays: a smaller residual would not bring the currents
// closer to the dense path's. So 1e-6, the smallest residual the product confirms with a
// margin; it takes 7 or 8 iterations on those arrays.
inline constexpr double kDefaultRelativeResidual = 1e-6;

struct IterativeOptions {
  double relative_residual = kDefaultRelativeResidual;  // |b - Y x| / |b| to reach
  int max_iterations = 500;                               // products with Y, over all restarts
  int restart = 30;                                       // Krylov vectors kept (memory: restart + 1 vectors)
};

using IterativeReport = numeric::IterativeReport;

// x (N entries, read as the starting guess: zeros for none) improved until the residual
// is reached or the iterations spent. b all zero gives x zero, converged.
IterativeReport solve_iterative(const StructuredAdmittance& y, std::span<const numeric::Complex> b,
                                std::span<numeric::Complex> x, const IterativeOptions& options = {});

// The same for `count` directions one after another (entry I of direction d at [d N + I - 1]).
std::vector<IterativeReport> solve_iterative(const StructuredAdmittance& y, std::span<const numeric::Complex> b,
                                             std::span<numeric::Complex> x, int count,
                                             const IterativeOptions& options = {});

}  // namespace structured
