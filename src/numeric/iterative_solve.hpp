#pragma once
// Y x = b without a factorisation: restarted GMRES with the operator's products and its
// preconditioner on the right, so that the residual tracked is that of the equations
// themselves. Y is complex symmetric, not Hermitian, so conjugate gradients do not apply;
// GMRES minimises the residual at every step and never breaks down. Each direction reports
// its products and its final relative residual |b - Y x| / |b|, measured with a fresh
// product; a direction that does not reach the residual asked for says so (converged
// false) and keeps the currents reached, for the caller to report. The structured path
// (FFT products, circulant preconditioner) and the compressed path (cluster products,
// block-diagonal preconditioner) both solve through it.

#include <functional>
#include <span>
#include <vector>

#include "numeric/complex.hpp"

namespace numeric {

// The operator of an iterative solve: y = Y x (`multiply`) and z = M^-1 r (`precondition`),
// each of `size` entries.
struct LinearOperator {
  int size = 0;
  std::function<void(std::span<const Complex>, std::span<Complex>)> multiply;
  std::function<void(std::span<const Complex>, std::span<Complex>)> precondition;
};

struct IterativeOptions {
  double relative_residual = 1e-6;  // |b - Y x| / |b| to reach
  int max_iterations = 500;         // products with Y, over all restarts
  int restart = 30;                 // Krylov vectors kept (memory: up to restart + 1 vectors, as used)
};

struct IterativeReport {
  int iterations = 0;              // products with Y
  double relative_residual = 0.0;  // |b - Y x| / |b| of the currents returned
  bool converged = false;          // reached options.relative_residual
};

// x (N entries, read as the starting guess: zeros for none) improved until the residual
// is reached or the iterations spent. b all zero gives x zero, converged.
IterativeReport solve_iterative(const LinearOperator& y, std::span<const Complex> b, std::span<Complex> x,
                                const IterativeOptions& options);

// The same for `count` directions one after another (entry I of direction d at [d N + I - 1]).
std::vector<IterativeReport> solve_iterative(const LinearOperator& y, std::span<const Complex> b,
                                             std::span<Complex> x, int count, const IterativeOptions& options);

}  // namespace numeric
