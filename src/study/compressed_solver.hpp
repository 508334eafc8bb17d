#pragma once
// The compressed path of a study: the solver of irregular arrays behind the CoupledSolver
// interface (solver.hpp). It holds the admittance matrix compressed (compressed/): near
// blocks whole, far blocks as low-rank products, about N log N bytes instead of 8 N^2;
// local_network() is empty and every analysis asks its questions through network():
// compressed products and GMRES solves. Which path a study takes is chosen beside the
// structured path's choice (structured_solver.hpp: choose_path).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compressed/compressed_admittance.hpp"
#include "compressed/iterative_solve.hpp"
#include "structured/iterative_solve.hpp"
#include "study/solver.hpp"
#include "study/study.hpp"

namespace study {

// Beyond this many elements off a lattice, [solver] path = "auto" takes the compressed
// path. Measured on sunflower arrays of coupled patches (bench/compressed_path.cpp, 4
// threads): at 2048 elements the compressed path takes 0.5 s and 15 MB against the dense
// path's 0.9 s and 67 MB, at 4096 1.5 s and 41 MB against 3.2 s and 0.27 GB. It wins from
// about 2000 elements on, but below 4096 the dense path's exact solve costs seconds and
// a quarter of a gigabyte at most, and is kept, as on lattices.
inline constexpr int kCompressedFrom = 4096;

// The entries of the far blocks compared anew with the fill after the compression, for
// the sampled error said on the progress line.
inline constexpr int kSampledEntries = 20000;

class CompressedSolver final : public CoupledSolver {
 public:
  CompressedSolver(const SolverKeys& keys, int threads);
  void fill(const coupling::FillPreparation& fill, const FillProgress& progress) override;
  // Nothing to factorise (the preconditioner is made with the blocks): done at once.
  void factorise(const std::function<void(int element)>& on_singular_row, const numeric::Progress& progress) override;
  numeric::PivotRatio pivot_ratio() const override { return {}; }
  // The compressed path keeps no whole matrix or factors: a study that saves or loads them takes the dense path.
  void save(const std::string& file, const files::FactorsHeader& header) const override;
  void load(const std::string& file, const files::FactorsOrigin& wanted) override;
  // GMRES per direction; every direction's report is kept (reports()).
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) override;
  std::optional<array::CoupledNetwork> local_network() const override { return std::nullopt; }
  std::unique_ptr<array::NetworkSolver> network() const override;

  const compressed::CompressedAdmittance& admittance() const { return *y_; }
  // The reports of the last solve's directions, as the structured path gives them.
  const std::vector<structured::IterativeReport>& reports() const { return reports_; }
  // Where a solve of the analyses short of its residual is said (the runner's diagnostics).
  void on_unconverged(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }
  // The compression in words for the progress line: bytes held against the whole
  // matrix's, blocks and ranks, the cross approximation's error estimate and the error of
  // entries sampled anew.
  std::string summary() const;
  // Throws std::invalid_argument naming two elements whose admittance is not finite, as
  // the dense path's check does (with `overlap`, the touching patches' warning).
  void require_finite(const std::optional<std::string>& overlap) const;

 private:
  compressed::CompressionOptions compression_;
  compressed::IterativeOptions options_;
  int threads_;
  std::unique_ptr<compressed::CompressedAdmittance> y_;
  std::vector<structured::IterativeReport> reports_;
  std::function<void(const std::string&)> warn_;
};

}  // namespace study
