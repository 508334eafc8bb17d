#pragma once
// The coupled solver of a study behind a small interface, so that a solver spread over
// several machines can take the place of the one-machine solver: it fills the mutual
// admittance matrix (from the fill preparation, block by block as it likes), factorises
// it and solves many scan directions at once. The analyses that read the whole matrix
// (coupled efficiency, active admittance and reflection, embedded patterns, Monte-Carlo)
// ask for local_network(); a solver that holds no whole matrix returns nothing and those
// analyses are refused.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "array/array_layout.hpp"
#include "array/coupled_solve.hpp"
#include "coupling/element_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"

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
  // Factorises Y (LUDCMC); `on_singular_row` is called for a row of zeros.
  virtual void factorise(const std::function<void()>& on_singular_row) = 0;
  // The coupled currents of `count` excitations b (N entries each, one after another) into
  // x: LUBKSC then two steps of MPROVC, each direction bit for bit array::solve_coupled.
  virtual void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) = 0;
  // The whole matrix and its factors, shared, when this solver holds them.
  virtual std::optional<array::CoupledNetwork> local_network() const = 0;
};

// Y and its LU factors in this process: two N x N matrices, nothing else of size N^2.
class LocalSolver final : public CoupledSolver {
 public:
  LocalSolver(int n, int threads);
  void fill(const coupling::FillPreparation& fill, const FillProgress& progress) override;
  void factorise(const std::function<void()>& on_singular_row) override;
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) override;
  std::optional<array::CoupledNetwork> local_network() const override;

 private:
  int n_;
  int threads_;
  std::shared_ptr<numeric::ComplexMatrix> y_;
  std::shared_ptr<numeric::ComplexMatrix> lu_;
  std::vector<int> pivots_;
  float pivsgn_ = 1.0f;
};

}  // namespace study
