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
  y_ = std::make_unique<structured::StructuredAdmittance>(fill, lattice_, coupling::FillOptions{.threads = threads_});
  if (progress) progress(static_cast<int>(fill.x.size()), static_cast<int>(fill.x.size()));
}

void StructuredSolver::factorise(const std::function<void(int element)>&, const numeric::Progress& progress) {
  if (progress) progress(1.0);
}

void StructuredSolver::save(const std::string& file, const files::FactorsHeader&) const {
  throw StudyError("[matrix] save = \"" + file + "\": the structured path keeps no matrix or factors");
}

void StructuredSolver::load(const std::string& file, const files::FactorsOrigin&) {
  throw StudyError("[matrix] load = \"" + file + "\": the structured path keeps no matrix or factors");
}

namespace {

using ComplexD = std::complex<double>;

ComplexD cd(numeric::Complex z) { return {z.re, z.im}; }

// The analyses' questions answered by the admittance per site difference: products by FFT
// and GMRES solves to the study's residual.
class StructuredNetwork final : public array::NetworkSolver {
 public:
  StructuredNetwork(const structured::StructuredAdmittance& y, const structured::IterativeOptions& options,
                    std::function<void(const std::string&)> warn, std::shared_ptr<ConvergenceLog> log)
      : y_(y), options_(options), warn_(std::move(warn)), log_(std::move(log)) {}
  // A worker: the same admittance with its own work grid, its transforms planned alike.
  StructuredNetwork(std::unique_ptr<structured::StructuredAdmittance> own, const StructuredNetwork& of)
      : own_(std::move(own)), y_(*own_), options_(of.options_), warn_(of.warn_), log_(of.log_), deferred_(true) {}
  std::unique_ptr<array::NetworkSolver> worker() const override {
    return std::make_unique<StructuredNetwork>(
        std::make_unique<structured::StructuredAdmittance>(y_.sharing()), *this);
  }
  // The worker's solves short of their residual, said and noted on the thread that made it.
  void settle() override {
    for (const auto& reports : kept_) say(reports);
    kept_.clear();
  }
  int size() const override { return y_.size(); }
  numeric::Complex diagonal(int m) const override { return y_.entry(m, m); }
  // Y(i, j) is the table's entry of the site difference d from i to j, Y(j, i) that of -d,
  // and the table holds one value for each pair d, -d (the fill's, at the displacement it
  // takes): the matrix is symmetric bit for bit.
  bool symmetric() const override { return true; }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int) const override {
    std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
    note(structured::solve_iterative(y_, b, x, count, options_));
  }
  void solve_from(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int) const override {
    note(structured::solve_iterative(y_, b, x, count, options_));
  }
  void active_admittances(std::span<const numeric::Complex> x, int count,
                          std::span<std::optional<numeric::Complex>> out, int) const override {
    const auto n = static_cast<std::size_t>(y_.size());
    for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) {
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
  // Ya x = Y x less Y(n,n)/2 x_n: one FFT product per vector.
  void network_currents(std::span<const numeric::Complex> x, std::span<ComplexD> out, int count, int) const override {
    std::vector<numeric::Complex> yx(x.size());
    y_.multiply(x, yx, count);
    for (std::size_t k = 0; k < x.size(); ++k) out[k] = cd(yx[k]) - half_diagonal(k) * cd(x[k]);
  }
  // Y symmetric: Ya^H v = conj(Ya conj(v)), so H v = (Ya v + conj(Ya conj(v))) / 2 from two
  // products (in single precision, as every product of this path).
  void hermitian_product(std::span<const ComplexD> v, std::span<ComplexD> out, int count, int) const override {
    const auto n = static_cast<std::size_t>(y_.size());
    std::vector<numeric::Complex> w(2 * n), yw(2 * n);
    for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) {
      for (std::size_t k = 0; k < n; ++k) {
        const ComplexD z = v[d * n + k];
        w[k] = {static_cast<float>(z.real()), static_cast<float>(z.imag())};
        w[n + k] = {w[k].re, -w[k].im};
      }
      y_.multiply(w, yw, 2);
      for (std::size_t k = 0; k < n; ++k) {
        const ComplexD yv = cd(yw[k]) - half_diagonal(k) * cd(w[k]);
        const ComplexD yconj = cd(yw[n + k]) - half_diagonal(k) * cd(w[n + k]);
        out[d * n + k] = (yv + std::conj(yconj)) / 2.0;
      }
    }
  }
  // Read from the table, entry by entry, as the dense matrix's.
  void hermitian_columns(int first, int count, std::span<ComplexD> out) const override {
    const int n = y_.size();
    for (int j = first; j < first + count; ++j)
      for (int i = 1; i <= n; ++i) {
        const ComplexD h = i == j ? ComplexD{y_.entry(i, i).re / 2.0, 0.0}
                                  : (cd(y_.entry(i, j)) + std::conj(cd(y_.entry(j, i)))) / 2.0;
        out[static_cast<std::size_t>(j - first) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i - 1)] = h;
      }
  }

 private:
  // YMUT(n,n)/2 of the element at `k` (from 0) of a block of vectors.
  ComplexD half_diagonal(std::size_t k) const {
    return cd(y_.entry(static_cast<int>(k % static_cast<std::size_t>(y_.size())) + 1,
                       static_cast<int>(k % static_cast<std::size_t>(y_.size())) + 1)) / 2.0;
  }
  std::unique_ptr<structured::StructuredAdmittance> own_;  // a worker's own
  const structured::StructuredAdmittance& y_;
  structured::IterativeOptions options_;
  // Said as a warning and noted for the marks of the outputs (by a worker, when settled).
  void note(const std::vector<structured::IterativeReport>& reports) const {
    if (deferred_) kept_.push_back(reports);
    else say(reports);
  }
  void say(const std::vector<structured::IterativeReport>& reports) const {
    warn_of_unconverged(reports, options_.relative_residual, warn_);
    log_->note(reports, options_.relative_residual, [](std::size_t) { return std::string("a solve of the array analyses"); });
  }
  std::function<void(const std::string&)> warn_;
  std::shared_ptr<ConvergenceLog> log_;
  bool deferred_ = false;
  mutable std::vector<std::vector<structured::IterativeReport>> kept_;
};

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

std::unique_ptr<array::NetworkSolver> StructuredSolver::network() const {
  return std::make_unique<StructuredNetwork>(*y_, options_, warn_, log_);
}

std::unique_ptr<array::NetworkSolver> uncoupled_lattice_network(int n) { return std::make_unique<UncoupledNetwork>(n); }

void StructuredSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
  reports_ = structured::solve_iterative(*y_, b, x, count, options_);
}

void StructuredSolver::note_scan_directions(std::size_t first) {
  log_->note(reports_, options_.relative_residual,
             [first](std::size_t d) { return "scan direction " + std::to_string(first + d + 1); });
}

}  // namespace study
