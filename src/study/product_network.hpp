#pragma once
// The analyses' questions (array/network_solver.hpp) answered by an admittance held as
// products rather than a matrix: the structured path's FFT products over a lattice and the
// compressed path's cluster products. One adapter over a numeric::LinearOperator (y = Y x
// and its preconditioner): the solves by GMRES to the study's residual, the active
// admittances and the coupled efficiency from one product each (numeric/product_figures.hpp),
// the currents at the ports Ya x = Y x - Y(n,n)/2 x_n, and the Hermitian part from two
// products, Y being symmetric. What differs between the paths is given: the diagonal, the
// columns of the Hermitian part, whether a solve starts from the currents given, and who
// hears the solves' reports.

#include <complex>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "array/network_solver.hpp"
#include "numeric/iterative_solve.hpp"

namespace study {

struct ProductNetworkParts {
  numeric::LinearOperator y;
  numeric::IterativeOptions options;
  // YMUT(m, m), m from 1.
  std::function<numeric::Complex(int m)> diagonal;
  // True when YMUT(m, m) = 2 on every element, so that Ya x = Y x - x with no product by
  // the half diagonal (the compressed path); false: each element's diagonal halved.
  bool unit_half_diagonal = false;
  // Columns first .. first + count - 1 (from 1) of H = (Ya + Ya^H)/2, as the dense matrix holds them.
  std::function<void(int first, int count, std::span<std::complex<double>> out)> hermitian_columns;
  // solve_from improves the currents given (else each solve starts from zero).
  bool warm_start = false;
  // Hears the reports of every solve of the analyses (warnings, the convergence log).
  std::function<void(const std::vector<numeric::IterativeReport>&)> on_reports;
  // The parts of a worker (array/network_solver.hpp): the same admittance with scratch of
  // its own, its answers this network's bit for bit; nothing: the network has none.
  std::function<ProductNetworkParts()> worker;
  // What the parts' functions read and this network keeps alive (a worker's own admittance).
  std::shared_ptr<const void> keep;
};

std::unique_ptr<array::NetworkSolver> product_network(ProductNetworkParts parts);

}  // namespace study
