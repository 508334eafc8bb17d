#pragma once
// Loaded factors checked against the matrix saved beside them: one solve of a fixed
// excitation by the coupled solve every scan uses, and its residual against YMUT. A file
// whose checksums hold but whose factors are not YMUT's (written by another program, or
// edited with its checksums made again) would give every current wrong without a word.

#include <span>
#include <string>

#include "numeric/complex_matrix.hpp"

namespace study {

// The largest normwise backward error taken, |b - Y x| / (|Y| |x| + |b|) in the infinity
// norm. A factorisation in single precision leaves about sqrt(N) times the unit roundoff
// (6e-8), after two steps of iterative improvement less: 1e-6 at 10^6 elements. 1e-3 is
// far above that, and far below what a factor that is not YMUT's gives (of order 1).
inline constexpr double kLoadedFactorsResidual = 1e-3;

// The backward error of the solve of Y x = b for b_i = exp(j i) with the factors `lu`,
// `pivots` (in double precision; NaN when an entry is not finite).
double loaded_factors_residual(const numeric::ComplexMatrix& y, const numeric::ComplexMatrix& lu,
                               std::span<const int> pivots, int n, int threads);

// Throws a files::FatalError naming `file`, the residual and the bound when the factors
// do not solve YMUT within kLoadedFactorsResidual.
void check_loaded_factors(const std::string& file, const numeric::ComplexMatrix& y, const numeric::ComplexMatrix& lu,
                          std::span<const int> pivots, int n, int threads);

}  // namespace study
