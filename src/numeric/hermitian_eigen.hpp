#pragma once
// Eigenvalues of Hermitian matrices, in double precision, for figures about a matrix
// rather than steps of the programs' arithmetic:
//  - every eigenvalue of a dense matrix by LAPACK's zheev (Householder reduction to
//    tridiagonal form, then implicit QL/QR): N^3 work, for orders up to a few thousand;
//  - the two extreme eigenvalues of a large matrix known only by its product with a
//    vector, by Lanczos iteration with full reorthogonalisation: each step costs one
//    product and the Ritz values converge to the extremes first.

#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace numeric {

using ComplexD = std::complex<double>;

// The eigenvalues, ascending, of the n x n Hermitian matrix `a` (column-major, n x n, its
// lower triangle read). Throws std::runtime_error when LAPACK reports a failure.
std::vector<double> hermitian_eigenvalues(std::vector<ComplexD> a, int n);

// The extreme eigenvalues found by Lanczos iteration, each with the norm of its Ritz
// residual: a true eigenvalue lies within that distance of each estimate, and the
// estimates approach the extremes from inside (smallest from above, largest from below).
struct ExtremeEigenvalues {
  double smallest = 0.0, largest = 0.0;
  double smallest_residual = 0.0, largest_residual = 0.0;
  int steps = 0;
};

// `apply(v, out)` sets out = A v for the n x n Hermitian A. Stops when both residuals are
// below `tolerance` times the largest magnitude seen, or after max_steps (at most n) steps.
// The start vector is fixed (every entry 1 with a slowly turning phase), so runs repeat.
ExtremeEigenvalues lanczos_extremes(int n, const std::function<void(std::span<const ComplexD>, std::span<ComplexD>)>& apply,
                                    int max_steps, double tolerance);

}  // namespace numeric
