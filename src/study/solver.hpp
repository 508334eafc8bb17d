#pragma once
// The coupled solver of a study behind a small interface, so that a solver spread over
// several machines can take the place of the one-machine solver: it fills the mutual
// admittance matrix (from the fill preparation, block by block as it likes), factorises
// it and solves many scan directions at once. The array analyses ask their questions of
// the matrix through network(); only the Touchstone output needs the whole matrix in one
// memory (local_network()).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "array/array_layout.hpp"
#include "array/coupled_solve.hpp"
#include "coupling/element_model.hpp"
#include "files/factors_file.hpp"
#include "files/matrix_file.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/lu_solver.hpp"
#include "numeric/progress.hpp"

namespace study {

// Directions solved together (bounds the storage of right-hand sides and solutions).
inline constexpr std::size_t kDirectionsPerBatch = 64;

// Progress of the fill: rows done of n.
using FillProgress = std::function<void(int rows_done, int n)>;

class CoupledSolver {
 public:
  virtual ~CoupledSolver() = default;
  // Fills Y, N = fill.x.size(), bit for bit the programs' fill.
  virtual void fill(const coupling::FillPreparation& fill, const FillProgress& progress) = 0;
  // Factorises Y (LUDCMC); `on_singular_row` is called with the element of each row of
  // zeros. `progress` (when not empty) hears the share of the factorisation done, ending
  // at 1; a report that throws stops it, leaving no usable factors. The factors are the
  // same bits with reports or without.
  virtual void factorise(const std::function<void(int element)>& on_singular_row,
                         const numeric::Progress& progress) = 0;
  // The smallest pivot of the factors against the largest entry of Y, and its column.
  virtual numeric::PivotRatio pivot_ratio() const = 0;
  // Writes Y, its factors, pivots and row scales to a factors file (whole or not at all),
  // described by `header` (its PIVSGN is the solver's own).
  virtual void save(const std::string& file, const files::FactorsHeader& header) const = 0;
  // Takes Y and its factors from a factors file instead of the fill and factorisation.
  // Throws files::FatalError (naming the file) when the file is not one, or when it was
  // saved for another array or element than `wanted` (naming what differs).
  virtual void load(const std::string& file, const files::FactorsOrigin& wanted) = 0;
  // The coupled currents of `count` excitations b (N entries each, one after another) into
  // x: LUBKSC then two steps of MPROVC, each direction bit for bit array::solve_coupled.
  virtual void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) = 0;
  // The whole matrix and its factors, shared, when this solver holds them.
  virtual std::optional<array::CoupledNetwork> local_network() const = 0;
  // What the array analyses ask of the matrix (coupled efficiency, active admittance and
  // reflection, embedded patterns, Monte-Carlo), answered by this solver; valid while the
  // solver lives and its matrix stays.
  virtual std::unique_ptr<array::NetworkSolver> network() const = 0;
};

// Y and its LU factors in this process: two N x N matrices, nothing else of size N^2.
class LocalSolver final : public CoupledSolver {
 public:
  LocalSolver(int n, int threads);
  void fill(const coupling::FillPreparation& fill, const FillProgress& progress) override;
  void factorise(const std::function<void(int element)>& on_singular_row, const numeric::Progress& progress) override;
  numeric::PivotRatio pivot_ratio() const override;
  void save(const std::string& file, const files::FactorsHeader& header) const override;
  void load(const std::string& file, const files::FactorsOrigin& wanted) override;
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) override;
  std::optional<array::CoupledNetwork> local_network() const override;
  std::unique_ptr<array::NetworkSolver> network() const override;
  // Takes Y and its factors from the coupling-matrix file veskan and vorkan save (PIVSGN
  // is not read back: the file keeps it truncated). Throws files::FatalError naming the
  // file when it holds another number of elements than this solver's.
  files::MatrixFileHeader load_programs_matrix(const std::string& file);

 private:
  int n_;
  int threads_;
  std::shared_ptr<numeric::ComplexMatrix> y_;
  std::shared_ptr<numeric::ComplexMatrix> lu_;
  std::vector<int> pivots_;
  float pivsgn_ = 1.0f;
};

// The elements uncoupled, each alone with its matched source: YMUT = 2 I, nothing to fill
// or factorise. Its network is the analyses' uncoupled one; it holds no matrix to save.
class UncoupledSolver final : public CoupledSolver {
 public:
  explicit UncoupledSolver(int n) : n_(n) {}
  void fill(const coupling::FillPreparation&, const FillProgress&) override {}
  void factorise(const std::function<void(int)>&, const numeric::Progress&) override {}
  numeric::PivotRatio pivot_ratio() const override { return {}; }
  void save(const std::string& file, const files::FactorsHeader& header) const override;
  void load(const std::string& file, const files::FactorsOrigin& wanted) override;
  // x = Y^-1 b = b / 2.
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) override;
  std::optional<array::CoupledNetwork> local_network() const override { return std::nullopt; }
  std::unique_ptr<array::NetworkSolver> network() const override;

 private:
  int n_;
};

}  // namespace study
