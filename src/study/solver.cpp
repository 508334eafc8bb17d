/*
 * Keeps a study's coupled solve in one process: fill writes Y, factorise decomposes a copy of it,
 * and solve reads both, so the three must run in that order.
 */
#include "study/solver.hpp"

#include <algorithm>

#include "numeric/lu_solver.hpp"

namespace study {

LocalSolver::LocalSolver(int n, int threads)
    : n_(n),
      threads_(threads),
      y_(std::make_shared<numeric::ComplexMatrix>(n)),
      lu_(std::make_shared<numeric::ComplexMatrix>(n)),
      pivots_(static_cast<std::size_t>(n), 0) {}

void LocalSolver::fill(const coupling::FillPreparation& fill, const FillProgress& progress) {
  coupling::fill_prepared_matrix(fill, *y_, {.threads = threads_}, progress);
}

void LocalSolver::factorise(const std::function<void()>& on_singular_row) {
  // LUDCMC overwrites its matrix with the factors, while the refinement steps in solve still need
  // Y itself, so the factorisation works on a copy.
  std::copy(y_->data().begin(), y_->data().end(), lu_->data().begin());
  numeric::LUDCMC(*lu_, n_, pivots_, pivsgn_, on_singular_row, {.threads = threads_});
}

void LocalSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  array::solve_coupled({*y_, *lu_, pivots_, n_}, b, x, count, {.threads = threads_});
}

std::optional<array::CoupledNetwork> LocalSolver::local_network() const {
  return array::CoupledNetwork::share(y_, lu_, pivots_, n_);
}

}  // namespace study
