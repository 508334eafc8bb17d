#pragma once
// The coupled element currents of a scan direction: the free excitation solved against
// the array's factorised admittance matrix, the currents normalised to unit total power,
// and the efficiency the coupling leaves the array.

#include <optional>
#include <span>
#include <vector>

#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/lu_solver.hpp"

namespace array {

// The admittance matrix of an array of N elements as the set-up keeps it: `y` the matrix
// itself, `lu` its factors from LUDCMC with the row interchanges `pivots` (N entries).
struct FactorisedMatrix {
  const numeric::ComplexMatrix& y;
  const numeric::ComplexMatrix& lu;
  std::span<const int> pivots;
  int n = 0;
};

// The coupled currents x of Y x = b (N entries each): forward and back substitution
// (LUBKSC), then two steps of iterative improvement (MPROVC) against the unfactorised Y.
void solve_coupled(const FactorisedMatrix& matrix, std::span<const numeric::Complex> b,
                   std::span<numeric::Complex> x);

// The same for `count` scan directions at once, one factorisation serving a block of
// right-hand sides: entry I of direction d (from 0) at [d * N + I - 1] of b and x. Each
// direction gets exactly the bits of the single-direction solve.
void solve_coupled(const FactorisedMatrix& matrix, std::span<const numeric::Complex> b, std::span<numeric::Complex> x,
                   int count, const numeric::SolverOptions& options = {});

// Fills power(i) = |x(i)|^2 and divides the currents by the square root of their sum.
// Returns false, leaving the currents as they are, when they are all zero.
bool normalise_currents(std::span<numeric::Complex> x, std::span<float> power);

// The coupled efficiency, a power ratio, of the N = x.size() normalised currents x
// against Y, by EFFMODE:
//   1 (uniform):  N / (N + sum_{i != j} Re Y(j, i)), whatever the currents;
//   2 (tapered):  sum |x_j|^2 / (sum |x_j|^2 + sum_{i != j} |x_j| |x_i| Re Y(j, i));
//   any other:    1.
// Nothing when the denominator is zero (for mode 2: every current zero, nothing radiates).
std::optional<float> coupled_efficiency(int mode, const numeric::ComplexMatrix& y, std::span<const numeric::Complex> x);

// The same for `count` directions at once, direction d's currents at [d * N, (d+1) * N)
// of x: each gets the bits of coupled_efficiency, and Y is read once for all of them.
std::vector<std::optional<float>> coupled_efficiencies(int mode, const numeric::ComplexMatrix& y,
                                                      std::span<const numeric::Complex> x, int count);

}  // namespace array
