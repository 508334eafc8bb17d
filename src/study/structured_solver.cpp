/*
 * Decides whether a study's coupled solve takes the dense or the structured path, and carries out
 * the structured one. choose_path returns the lattice it found, from which a StructuredSolver is
 * built; fill then creates the admittance that solve and network() dereference, so it must come
 * first. The analyses reach the same admittance through the network object, which borrows it from
 * the solver.
 */
#include "study/structured_solver.hpp"

#include <algorithm>

#include "array/network_solver.hpp"
#include "coupling/element_array.hpp"
#include "structured/structured_analyses.hpp"

namespace study {

namespace {

// What keeps a study on the dense path whatever the lattice: empty when nothing does.
std::string needs_dense(const Study& study) {
  Analyses whole = study.analyses;
  whole.efficiency_mode = 0;  // the efficiency comes from the structured product
  if (const std::string keys = whole_matrix_analyses(whole); !keys.empty()) return "[analyses] " + keys + " need the whole matrix";
  if (study.outputs.touchstone) return "[output] formats \"touchstone\" needs the whole matrix";
  if (!study.scan.coupled) return "the scan is uncoupled ([scan] coupled = false)";
  if (study.matrix.save || study.matrix.load) return "[matrix] save and load keep the whole matrix and its factors";
  return {};
}

}  // namespace

// A forced structured path answers true even when something needs the whole matrix, so that
// choose_path can report the conflict. Otherwise jitter rules out only a generated array; one from
// a file waits for its positions to be examined.
bool may_be_structured(const Study& study, std::int64_t n) {
  if (study.solver.path == SolverKeys::Path::dense) return false;
  return study.solver.path == SolverKeys::Path::structured ||
         (n > kStructuredFrom && (study.array.file || study.array.jitter == 0.0) && needs_dense(study).empty());
}

// The tests run from cheap to costly, with the lattice search last. Each failed test gives a dense
// choice with its reason, or throws when the structured path was asked for, so a forced study
// never falls back silently.
PathChoice choose_path(const Study& study, const files::ArrayFile& array) {
  using Path = SolverKeys::Path;
  PathChoice c;
  if (study.solver.path == Path::dense) {
    c.why = "dense: asked for ([solver] path = \"dense\")";
    return c;
  }
  const bool forced = study.solver.path == Path::structured;
  if (const std::string reason = needs_dense(study); !reason.empty()) {
    if (forced) throw StudyError(study.file + ": [solver] path = \"structured\": " + reason);
    c.why = "dense: " + reason;
    return c;
  }
  const int n = array.element_count();
  // The limit itself stays dense: 4096 elements stop here and 4097 go on to the lattice search. A
  // forced study skips this test, whatever its size.
  if (!forced && n <= kStructuredFrom) {
    c.why = "dense: " + std::to_string(n) + " elements, at most " + std::to_string(kStructuredFrom) +
            " (the exact solve is cheap)";
    return c;
  }
  const coupling::ElementPositions pos = coupling::element_positions_m(array);
  c.lattice = structured::find_lattice_sites(pos.x, pos.y);
  if (!c.lattice.on_lattice) {
    if (forced) throw StudyError(study.file + ": [solver] path = \"structured\": " + c.lattice.why_not);
    c.why = "dense: the elements are not on a lattice (" + c.lattice.why_not + ")";
    return c;
  }
  c.structured = true;
  c.why = std::string("structured: ") + std::to_string(n) + " elements on a lattice of " +
          std::to_string(c.lattice.extent1) + " x " + std::to_string(c.lattice.extent2) + " sites" +
          (forced ? " (asked for)" : " (more than " + std::to_string(kStructuredFrom) + " elements)");
  return c;
}

StructuredSolver::StructuredSolver(structured::LatticeSites lattice, const SolverKeys& keys, int threads)
    : lattice_(std::move(lattice)), options_{keys.residual, keys.max_iterations, 30}, threads_(threads) {}

void StructuredSolver::fill(const coupling::FillPreparation& fill, const FillProgress& progress) {
  // Each fill replaces the admittance, so a network() made earlier must not be used afterwards.
  y_ = std::make_unique<structured::StructuredAdmittance>(fill, lattice_, coupling::FillOptions{.threads = threads_});
  // Progress comes as one call at the end, such as 5000 of 5000, and an empty callback is allowed.
  if (progress) progress(static_cast<int>(fill.x.size()), static_cast<int>(fill.x.size()));
}

void StructuredSolver::factorise(const std::function<void(int element)>&) {}

// choose_path never gives the structured path to a study with save or load set, so this throw
// meets only callers that bypass that choice.
void StructuredSolver::save(const std::string& file, const files::FactorsHeader&) const {
  throw StudyError("[matrix] save = \"" + file + "\": the structured path keeps no matrix or factors");
}

void StructuredSolver::load(const std::string& file, const files::FactorsOrigin&) {
  throw StudyError("[matrix] load = \"" + file + "\": the structured path keeps no matrix or factors");
}

namespace {

// The analyses' questions answered by the admittance per site difference: products by FFT
// and GMRES solves to the study's residual.
class StructuredNetwork final : public array::NetworkSolver {
 public:
  // Keeps a reference to the admittance, so the solver that owns it must outlive this object.
  StructuredNetwork(const structured::StructuredAdmittance& y, const structured::IterativeOptions& options)
      : y_(y), options_(options) {}
  int size() const override { return y_.size(); }
  numeric::Complex diagonal(int m) const override { return y_.entry(m, m); }
  bool symmetric() const override { return false; }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int) const override {
    // Clearing x keeps the result independent of what the caller left there. The iteration reports
    // are dropped here, so reports() still describes the solver's own last solve.
    std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
    structured::solve_iterative(y_, b, x, count, options_);
  }
  void active_admittances(std::span<const numeric::Complex> x, int count,
                          std::span<std::optional<numeric::Complex>> out, int) const override {
    const auto n = static_cast<std::size_t>(y_.size());
    for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) {
      // Directions lie one after another: with n = 5000, direction 2 reads x from 10000 to 14999
      // and writes the same range of out, so both need count * n entries.
      const std::vector<std::optional<numeric::Complex>> a = structured::active_admittances(y_, x.subspan(d * n, n));
      std::copy(a.begin(), a.end(), out.begin() + static_cast<std::ptrdiff_t>(d * n));
    }
  }
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x,
                                                 int count) const override {
    const auto n = static_cast<std::size_t>(y_.size());
    std::vector<std::optional<float>> e(static_cast<std::size_t>(count));
    for (std::size_t d = 0; d < e.size(); ++d) e[d] = structured::coupled_efficiency(mode, y_, x.subspan(d * n, n));
    return e;
  }

 private:
  const structured::StructuredAdmittance& y_;
  structured::IterativeOptions options_;
};

}  // namespace

std::unique_ptr<array::NetworkSolver> StructuredSolver::network() const {
  return std::make_unique<StructuredNetwork>(*y_, options_);
}

void StructuredSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
  // Each call replaces the reports. After batches of 64, 64 and 22 directions only the last 22
  // remain, so a caller that wants them all must collect them after each batch.
  reports_ = structured::solve_iterative(*y_, b, x, count, options_);
}

}  // namespace study
