/*
 * Keeps Y and its LU factors in one process and answers solves and network questions from them, or
 * halves the excitations where elements are uncoupled. The local solver gets its matrix by fill
 * then factorise, by load, or by load_programs_matrix, and one of these must come before
 * pivot_ratio, save, solve or the networks. The fill and the factorisation write into the existing
 * matrices, while the two loads put new ones in their place.
 */
#include "study/solver.hpp"

#include <algorithm>

#include "files/fatal_error.hpp"
#include "study/factors_check.hpp"
#include "numeric/capacities.hpp"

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

void LocalSolver::factorise(const std::function<void(int element)>& on_singular_row,
                            const numeric::Progress& progress) {
  // LUDCMC overwrites the matrix it is given, and Y itself is still needed by the solves, the
  // pivot ratio, the saved file and the search for zero rows below.
  std::copy(y_->data().begin(), y_->data().end(), lu_->data().begin());
  int zero_rows = 0;
  numeric::LUDCMC(*lu_, n_, pivots_, pivsgn_, [&] { ++zero_rows; }, {.threads = threads_, .progress = progress});
  if (zero_rows == 0) return;
  // LUDCMC says how many; the rows of zeros are those whose scale is infinite.
  const std::vector<float> scales = files::lu_row_scales(*y_, n_);
  // Elements are numbered from 1, so a zero row at index 0 is reported as element 1.
  for (int i = 0; i < n_; ++i)
    if (scales[static_cast<std::size_t>(i)] == INFINITY) on_singular_row(i + 1);
}

numeric::PivotRatio LocalSolver::pivot_ratio() const { return numeric::smallest_pivot_ratio(*lu_, *y_, n_); }

void LocalSolver::save(const std::string& file, const files::FactorsHeader& header) const {
  files::FactorsHeader h = header;
  // The sign belongs to these factors, so it replaces whatever the caller's header carries.
  h.pivsgn = pivsgn_;
  files::write_factors(file, h, *y_, *lu_, pivots_, files::lu_row_scales(*y_, n_));
}

void LocalSolver::load(const std::string& file, const files::FactorsOrigin& wanted) {
  files::Factors f = files::read_factors(file);
  // The origin and the factors are both checked before any member changes, so a refused file
  // leaves the solver with the matrix it had.
  if (const auto difference = files::factors_difference(f.header.origin, wanted))
    throw files::FatalError("factors file", file, file + ": saved for another array or element: " + *difference);
  check_loaded_factors(file, f.ymut, f.ylu, f.pivrec, n_, threads_);
  y_ = std::make_shared<numeric::ComplexMatrix>(std::move(f.ymut));
  lu_ = std::make_shared<numeric::ComplexMatrix>(std::move(f.ylu));
  pivots_ = std::move(f.pivrec);
  pivsgn_ = f.header.pivsgn;
}

void LocalSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  array::solve_coupled({*y_, *lu_, pivots_, n_}, b, x, count, {.threads = threads_});
}

std::optional<array::CoupledNetwork> LocalSolver::local_network() const {
  return array::CoupledNetwork::share(y_, lu_, pivots_, n_);
}

std::unique_ptr<array::NetworkSolver> LocalSolver::network() const {
  return std::make_unique<array::CoupledNetwork>(array::CoupledNetwork::share(y_, lu_, pivots_, n_));
}

files::MatrixFileHeader LocalSolver::load_programs_matrix(const std::string& file) {
  // The file holds up to LDIM elements at the programs' leading dimension.
  auto y = std::make_shared<numeric::ComplexMatrix>(capacity::kLdim);
  auto lu = std::make_shared<numeric::ComplexMatrix>(capacity::kLdim);
  std::vector<int> pivots(static_cast<std::size_t>(capacity::kLdim), 0);
  const files::MatrixFileHeader h = files::read_matrix_file(file, *y, *lu, pivots);
  // Read into locals first, so a file for another element count throws without touching the
  // current matrix.
  if (h.nel != n_)
    throw files::FatalError("open", file,
                            "the matrix '" + file + "' is for " + std::to_string(h.nel) + " elements, the array has " +
                                std::to_string(n_));
  y_ = std::move(y);
  lu_ = std::move(lu);
  pivots_ = std::move(pivots);
  // Only the pivots are cut to n_; the matrices keep the leading dimension kLdim, which is why n_
  // is passed beside them to the solves and networks.
  pivots_.resize(static_cast<std::size_t>(n_));
  return h;
}

void UncoupledSolver::save(const std::string& file, const files::FactorsHeader&) const {
  throw files::FatalError("factors file", file, file + ": an uncoupled study has no matrix to save");
}

void UncoupledSolver::load(const std::string& file, const files::FactorsOrigin&) {
  throw files::FatalError("factors file", file, file + ": an uncoupled study takes no matrix");
}

void UncoupledSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int) {
  // The count is not needed, as b already spans all directions; an entry 3 + 1i gives 1.5 + 0.5i.
  for (std::size_t k = 0; k < b.size(); ++k) x[k] = {b[k].re / 2.0f, b[k].im / 2.0f};
}

std::unique_ptr<array::NetworkSolver> UncoupledSolver::network() const {
  return std::make_unique<array::CoupledNetwork>(array::CoupledNetwork::uncoupled(n_));
}

}  // namespace study
