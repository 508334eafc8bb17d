#pragma once
// The coupled currents of an array with a compressed admittance: Y x = b by the restarted
// GMRES of numeric/iterative_solve.hpp, with the compressed products and the clusters'
// block-diagonal preconditioner on the right.

#include <span>
#include <vector>

#include "compressed/compressed_admittance.hpp"
#include "numeric/complex.hpp"
#include "numeric/iterative_solve.hpp"

namespace compressed {

// The default residual: a tenth of the compression tolerance's promise of 1e-4 in the
// currents, and above the 1e-7 rounding of a single-precision product.
inline constexpr double kDefaultRelativeResidual = 1e-6;

struct IterativeOptions {
  double relative_residual = kDefaultRelativeResidual;
  int max_iterations = 500;  // products with Y, over all restarts
  int restart = 200;         // Krylov vectors kept (memory: up to restart + 1 vectors of N)
};

using IterativeReport = numeric::IterativeReport;

// x (the starting guess: zeros for none) improved until the residual or the iterations.
IterativeReport solve_iterative(const CompressedAdmittance& y, std::span<const numeric::Complex> b,
                                std::span<numeric::Complex> x, const IterativeOptions& options = {});

// `count` directions one after another.
std::vector<IterativeReport> solve_iterative(const CompressedAdmittance& y, std::span<const numeric::Complex> b,
                                             std::span<numeric::Complex> x, int count,
                                             const IterativeOptions& options = {});

}  // namespace compressed
