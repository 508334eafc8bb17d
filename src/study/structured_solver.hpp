#pragma once
// The structured path of a study: which path a study's coupled solve takes and why, and
// the solver of arrays on a lattice behind the CoupledSolver interface (solver.hpp). It
// holds one admittance per lattice site difference, not the matrix, so local_network()
// is empty; every analysis asks its questions through network(): FFT products and GMRES
// solves.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "study/convergence.hpp"
#include "study/solver.hpp"
#include "structured/iterative_solve.hpp"
#include "structured/lattice_sites.hpp"
#include "structured/structured_admittance.hpp"
#include "study/study.hpp"

namespace study {

// Beyond this many elements on a lattice, [solver] path = "auto" takes the structured
// path: below it the dense path's matrices take under 0.27 GB and seconds, and its exact
// solve is kept.
inline constexpr int kStructuredFrom = 4096;

// The path taken and why, in words for the user ("structured: ... because ...").
struct PathChoice {
  bool structured = false;
  std::string why;
  structured::LatticeSites lattice;  // when structured
  bool compressed = false;           // irregular arrays: the matrix held compressed (compressed_solver.hpp)
};

// The path for `study` on `array` (N elements). Throws StudyError when the study asks for
// the structured path and cannot have it (not on a lattice, an analysis or output that
// needs the whole matrix: the Touchstone export, [matrix] save or load), naming the key;
// the compressed path likewise for what needs the whole matrix. Off a lattice and beyond
// kCompressedFrom elements, "auto" takes the compressed path.
PathChoice choose_path(const Study& study, const files::ArrayFile& array);

// Whether a study of n elements may take the structured or the compressed path, before
// its array is built: the memory check of the dense matrices waits for choose_path then.
bool may_be_structured(const Study& study, std::int64_t n);

class StructuredSolver final : public CoupledSolver {
 public:
  StructuredSolver(structured::LatticeSites lattice, const SolverKeys& keys, int threads);
  void fill(const coupling::FillPreparation& fill, const FillProgress& progress) override;
  // Nothing to factorise: the progress hears the stage done at once.
  void factorise(const std::function<void(int element)>& on_singular_row, const numeric::Progress& progress) override;
  numeric::PivotRatio pivot_ratio() const override { return {}; }  // no factors: nothing to warn of
  // The structured path keeps no factors: a study that saves or loads them takes the dense path.
  void save(const std::string& file, const files::FactorsHeader& header) const override;
  void load(const std::string& file, const files::FactorsOrigin& wanted) override;
  // GMRES per direction; every direction's report is kept (reports()).
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) override;
  std::optional<array::CoupledNetwork> local_network() const override { return std::nullopt; }
  // The efficiencies, active admittances and solves of the analyses through FFT products.
  std::unique_ptr<array::NetworkSolver> network() const override;

  const structured::StructuredAdmittance& admittance() const { return *y_; }
  // The reports of the last solve's directions.
  const std::vector<structured::IterativeReport>& reports() const { return reports_; }
  // Hears the sentence of each solve of the analyses (network()) short of its residual.
  void on_unconverged(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }
  // The last solve was of the scan directions first + 1, ...: those short of the residual
  // are noted as such.
  void note_scan_directions(std::size_t first);
  // Every solve of the run short of its residual: the scan directions' and the analyses'.
  std::vector<UnconvergedSolve> unconverged() const { return log_->solves(); }

 private:
  std::function<void(const std::string&)> warn_;
  structured::LatticeSites lattice_;
  structured::IterativeOptions options_;
  int threads_;
  std::unique_ptr<structured::StructuredAdmittance> y_;
  std::vector<structured::IterativeReport> reports_;
  std::shared_ptr<ConvergenceLog> log_ = std::make_shared<ConvergenceLog>();
};

// The analyses' network of an uncoupled scan on the structured path: YMUT = 2 I held in
// O(N), no matrix of N^2 entries.
std::unique_ptr<array::NetworkSolver> uncoupled_lattice_network(int n);

}  // namespace study
