#include "study/structured_solver.hpp"

#include "coupling/element_array.hpp"

namespace study {

namespace {

// What keeps a study on the dense path whatever the lattice: empty when nothing does.
std::string needs_dense(const Study& study) {
  Analyses whole = study.analyses;
  whole.efficiency_mode = 0;  // the efficiency comes from the structured product
  if (const std::string keys = whole_matrix_analyses(whole); !keys.empty()) return "[analyses] " + keys + " need the whole matrix";
  if (study.outputs.touchstone) return "[output] formats \"touchstone\" needs the whole matrix";
  if (!study.scan.coupled) return "the scan is uncoupled ([scan] coupled = false)";
  return {};
}

}  // namespace

bool may_be_structured(const Study& study, std::int64_t n) {
  if (study.solver.path == SolverKeys::Path::dense) return false;
  return study.solver.path == SolverKeys::Path::structured ||
         (n > kStructuredFrom && (study.array.file || study.array.jitter == 0.0) && needs_dense(study).empty());
}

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
  y_ = std::make_unique<structured::StructuredAdmittance>(fill, lattice_, coupling::FillOptions{.threads = threads_});
  if (progress) progress(static_cast<int>(fill.x.size()), static_cast<int>(fill.x.size()));
}

void StructuredSolver::factorise(const std::function<void()>&) {}

void StructuredSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
  reports_ = structured::solve_iterative(*y_, b, x, count, options_);
}

}  // namespace study
