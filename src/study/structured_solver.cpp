#include "study/structured_solver.hpp"

#include "study/convergence.hpp"

#include <algorithm>
#include <complex>
#include <cstdio>

#include "array/network_solver.hpp"
#include "coupling/element_array.hpp"
#include "structured/site_offsets.hpp"
#include "structured/structured_analyses.hpp"
#include "study/compressed_solver.hpp"
#include "study/product_network.hpp"

namespace study {

namespace {

// What keeps a study on the dense path whatever the lattice: empty when nothing does. The
// analyses ask for products and solves, which the lattice's structure answers; only a
// file of the whole matrix needs it.
std::string needs_dense(const Study& study) {
  if (study.outputs.touchstone) return "[output] formats \"touchstone\" needs the whole matrix";
  if (study.matrix.save || study.matrix.load) return "[matrix] save and load keep the whole matrix and its factors";
  if (study.substrate) return "[substrate]: the coupling through the slab is filled whole, entry by entry";
  return {};
}

// Empty when every element is on its site to the rounding of single precision, else the
// largest offset in words.
std::string off_their_sites(const structured::LatticeSites& lattice, std::span<const float> x,
                            std::span<const float> y) {
  const structured::SiteOffset o = structured::largest_site_offset(lattice, x, y);
  if (o.within()) return {};
  char text[240];
  std::snprintf(text, sizeof text,
                "element %d is %.2g of a lattice step (%.3g m) off its lattice site, more than the rounding of "
                "single-precision positions (%.2g m): the structured path would move it onto the site",
                o.element, o.metres / o.step, o.metres, o.bound);
  return text;
}

// The compressed path for n elements, and why.
PathChoice compressed_choice(int n, const std::string& why) {
  PathChoice c;
  c.compressed = true;
  c.why = "compressed: " + std::to_string(n) + " elements, far blocks by cross approximation " + why;
  return c;
}

}  // namespace

bool may_be_structured(const Study& study, std::int64_t n) {
  if (study.solver.path == SolverKeys::Path::dense) return false;
  if (study.solver.path == SolverKeys::Path::compressed) return true;
  // Off a lattice (jittered) beyond kCompressedFrom, the compressed path.
  return study.solver.path == SolverKeys::Path::structured ||
         (n > kStructuredFrom && (study.array.file || study.array.jitter == 0.0 || n > kCompressedFrom) &&
          needs_dense(study).empty());
}

PathChoice choose_path(const Study& study, const files::ArrayFile& array) {
  using Path = SolverKeys::Path;
  PathChoice c;
  if (study.solver.path == Path::dense) {
    c.why = "dense: asked for ([solver] path = \"dense\")";
    return c;
  }
  const bool forced = study.solver.path == Path::structured;
  const bool compressed = study.solver.path == Path::compressed;
  if (const std::string reason = needs_dense(study); !reason.empty()) {
    if (forced) throw StudyError(study.file + ": [solver] path = \"structured\": " + reason);
    if (compressed) throw StudyError(study.file + ": [solver] path = \"compressed\": " + reason);
    c.why = "dense: " + reason;
    return c;
  }
  const int n = array.element_count();
  if (compressed) return compressed_choice(n, "(asked for)");
  if (!forced && n <= kStructuredFrom) {
    c.why = "dense: " + std::to_string(n) + " elements, at most " + std::to_string(kStructuredFrom) +
            " (the exact solve is cheap)";
    return c;
  }
  const coupling::ElementPositions pos = coupling::element_positions_m(array);
  c.lattice = structured::find_lattice_sites(pos.x, pos.y);
  if (!c.lattice.on_lattice) {
    if (forced) throw StudyError(study.file + ": [solver] path = \"structured\": " + c.lattice.why_not);
    if (n > kCompressedFrom)
      return compressed_choice(n, "(not on a lattice: " + c.lattice.why_not + "; more than " +
                                      std::to_string(kCompressedFrom) + " elements)");
    c.why = "dense: the elements are not on a lattice (" + c.lattice.why_not + ")";
    return c;
  }
  // Elements moved onto their sites by more than rounding would change the matrix.
  if (const std::string off = off_their_sites(c.lattice, pos.x, pos.y); !off.empty()) {
    if (forced) throw StudyError(study.file + ": [solver] path = \"structured\": " + off);
    if (n > kCompressedFrom) return compressed_choice(n, "(" + off + ")");
    c.lattice = {};
    c.why = "dense: " + off;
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

void StructuredSolver::factorise(const std::function<void(int element)>&, const numeric::Progress& progress) {
  if (progress) progress(1.0);
}

// choose_path never gives the structured path to a study with save or load set, so this throw
// meets only callers that bypass that choice.
void StructuredSolver::save(const std::string& file, const files::FactorsHeader&) const {
  throw StudyError("[matrix] save = \"" + file + "\": the structured path keeps no matrix or factors");
}

void StructuredSolver::load(const std::string& file, const files::FactorsOrigin&) {
  throw StudyError("[matrix] load = \"" + file + "\": the structured path keeps no matrix or factors");
}

namespace {

using ComplexD = std::complex<double>;

ComplexD cd(numeric::Complex z) { return {z.re, z.im}; }

// Elements without coupling, held in O(N): YMUT = 2 I, each element alone with its matched
// source. What the analyses of an uncoupled scan ask on the structured path: no solve
// beyond halving the excitation, no product beyond the diagonal.
class UncoupledNetwork final : public array::NetworkSolver {
 public:
  explicit UncoupledNetwork(int n) : n_(n) {}
  std::unique_ptr<array::NetworkSolver> worker() const override { return std::make_unique<UncoupledNetwork>(n_); }
  int size() const override { return n_; }
  numeric::Complex diagonal(int) const override { return {2.0f, 0.0f}; }
  bool symmetric() const override { return true; }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int, int) const override {
    for (std::size_t k = 0; k < b.size(); ++k) x[k] = {b[k].re / 2.0f, b[k].im / 2.0f};
  }
  // Y(m,m)/2 with nothing from the others.
  void active_admittances(std::span<const numeric::Complex> x, int, std::span<std::optional<numeric::Complex>> out,
                          int) const override {
    for (std::size_t k = 0; k < x.size(); ++k)
      out[k] = x[k].re != 0.0f || x[k].im != 0.0f ? std::optional(numeric::Complex{1.0f, 0.0f}) : std::nullopt;
  }
  // No coupled power: efficiency 1 (nothing when no element carries current, in mode 2).
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x,
                                                 int count) const override {
    const auto n = static_cast<std::size_t>(n_);
    std::vector<std::optional<float>> e(static_cast<std::size_t>(count), 1.0f);
    if (mode != 2) return e;
    for (std::size_t d = 0; d < e.size(); ++d)
      if (std::all_of(x.begin() + static_cast<std::ptrdiff_t>(d * n), x.begin() + static_cast<std::ptrdiff_t>((d + 1) * n),
                      [](numeric::Complex z) { return z.re == 0.0f && z.im == 0.0f; }))
        e[d] = std::nullopt;
    return e;
  }
  void network_currents(std::span<const numeric::Complex> x, std::span<ComplexD> out, int, int) const override {
    for (std::size_t k = 0; k < x.size(); ++k) out[k] = cd(x[k]);
  }
  void hermitian_product(std::span<const ComplexD> v, std::span<ComplexD> out, int, int) const override {
    std::copy(v.begin(), v.end(), out.begin());
  }
  void hermitian_columns(int first, int count, std::span<ComplexD> out) const override {
    std::fill(out.begin(), out.end(), ComplexD{0.0, 0.0});
    const auto n = static_cast<std::size_t>(n_);
    for (int j = first; j < first + count; ++j) out[static_cast<std::size_t>(j - first) * n + static_cast<std::size_t>(j - 1)] = 1.0;
  }

 private:
  int n_;
};

}  // namespace

// The analyses' questions answered by the admittance per site difference: products by FFT
// and GMRES solves to the study's residual (product_network.hpp).
namespace {

// The product parts of the admittance `y` solved to `options`, the reports heard by `on_reports`;
// a worker's parts hold an admittance of their own that shares y's tables, its work grid
// its own and its transforms planned alike.
ProductNetworkParts structured_parts(const structured::StructuredAdmittance& y, const structured::IterativeOptions& options,
                                     std::function<void(const std::vector<numeric::IterativeReport>&)> on_reports) {
  ProductNetworkParts parts;
  parts.y = structured::operator_of(y);
  parts.options = {options.relative_residual, options.max_iterations, options.restart};
  parts.diagonal = [&y](int m) { return y.entry(m, m); };
  // Read from the table, entry by entry, as the dense matrix's.
  parts.hermitian_columns = [&y](int first, int count, std::span<ComplexD> out) {
    const int n = y.size();
    for (int j = first; j < first + count; ++j)
      for (int i = 1; i <= n; ++i) {
        const ComplexD h = i == j ? ComplexD{y.entry(i, i).re / 2.0, 0.0}
                                  : (cd(y.entry(i, j)) + std::conj(cd(y.entry(j, i)))) / 2.0;
        out[static_cast<std::size_t>(j - first) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)] = h;
      }
  };
  parts.warm_start = true;
  parts.on_reports = on_reports;
  parts.worker = [&y, options, on_reports] {
    auto own = std::make_shared<const structured::StructuredAdmittance>(y.sharing());
    ProductNetworkParts w = structured_parts(*own, options, on_reports);
    w.keep = own;
    return w;
  };
  return parts;
}

}  // namespace

// The analyses' questions answered by the admittance per site difference: products by FFT
// and GMRES solves to the study's residual (product_network.hpp).
std::unique_ptr<array::NetworkSolver> StructuredSolver::network() const {
  // Said as a warning and noted for the marks of the outputs (by a worker, when settled).
  auto on_reports = [residual = options_.relative_residual, warn = warn_,
                     log = log_](const std::vector<numeric::IterativeReport>& reports) {
    warn_of_unconverged(reports, residual, warn);
    log->note(reports, residual, [](std::size_t) { return std::string("a solve of the array analyses"); });
  };
  return product_network(structured_parts(*y_, options_, std::move(on_reports)));
}

std::unique_ptr<array::NetworkSolver> uncoupled_lattice_network(int n) { return std::make_unique<UncoupledNetwork>(n); }

void StructuredSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
  // Each call replaces the reports. After batches of 64, 64 and 22 directions only the last 22
  // remain, so a caller that wants them all must collect them after each batch.
  reports_ = structured::solve_iterative(*y_, b, x, count, options_);
}

void StructuredSolver::note_scan_directions(std::size_t first) {
  log_->note(reports_, options_.relative_residual,
             [first](std::size_t d) { return "scan direction " + std::to_string(first + d + 1); });
}

}  // namespace study
