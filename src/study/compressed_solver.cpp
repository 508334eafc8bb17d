#include "study/compressed_solver.hpp"

#include "study/convergence.hpp"

#include <algorithm>
#include <complex>
#include <cstdio>
#include <stdexcept>

#include "compressed/compressed_analyses.hpp"
#include "study/memory_check.hpp"

namespace study {

static_assert(SolverKeys{}.tolerance == compressed::kDefaultTolerance, "the study's default is the compression's own");

CompressedSolver::CompressedSolver(const SolverKeys& keys, int threads)
    : options_{keys.residual, keys.max_iterations, compressed::IterativeOptions{}.restart}, threads_(threads) {
  compression_.threads = threads;
  compression_.tolerance = keys.tolerance;
}

void CompressedSolver::fill(const coupling::FillPreparation& fill, const FillProgress& progress) {
  const int n = static_cast<int>(fill.x.size());
  compressed::CompressionOptions o = compression_;
  // The share of the blocks built, said in rows as the dense fill says it.
  if (progress) o.progress = [&](double share) { progress(static_cast<int>(share * n), n); };
  y_ = std::make_unique<compressed::CompressedAdmittance>(fill, o);
  if (progress) progress(n, n);
}

void CompressedSolver::factorise(const std::function<void(int element)>&, const numeric::Progress& progress) {
  if (progress) progress(1.0);
}

void CompressedSolver::save(const std::string& file, const files::FactorsHeader&) const {
  throw StudyError("[matrix] save = \"" + file + "\": the compressed path keeps no whole matrix or factors");
}

void CompressedSolver::load(const std::string& file, const files::FactorsOrigin&) {
  throw StudyError("[matrix] load = \"" + file + "\": the compressed path keeps no whole matrix or factors");
}

namespace {

structured::IterativeReport report_of(const compressed::IterativeReport& r) {
  return {r.iterations, r.relative_residual, r.converged};
}

}  // namespace

void CompressedSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
  reports_.clear();
  for (const compressed::IterativeReport& r : compressed::solve_iterative(*y_, b, x, count, options_))
    reports_.push_back(report_of(r));
}

void CompressedSolver::require_finite(const std::optional<std::string>& overlap) const {
  if (const auto pair = y_->non_finite_entry())
    throw std::invalid_argument("The admittance between elements " + std::to_string(pair->first) + " and " +
                                std::to_string(pair->second) + " is not finite: the array is refused" +
                                (overlap ? " (" + *overlap + ")" : std::string(".")));
}

std::string CompressedSolver::summary() const {
  const compressed::CompressionFigures& f = y_->figures();
  const int n = y_->size();
  char text[400];
  std::snprintf(text, sizeof text,
                "compressed matrix: %s (%.2f%% of the whole matrix's %s), %zu near blocks held whole, %zu far blocks of "
                "rank %.1f on average (at most %d); compression tolerance %.0e, estimated error %.1e of |Y|, sampled "
                "%.1e (%d entries computed anew)",
                bytes_text(f.bytes()).c_str(), 100.0 * f.share_of_dense(n),
                bytes_text(8ull * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n)).c_str(), f.near_blocks,
                f.far_blocks, f.mean_rank, f.largest_rank, compression_.tolerance, f.estimated_error,
                y_->sampled_error(kSampledEntries), kSampledEntries);
  return text;
}

namespace {

using ComplexD = std::complex<double>;

ComplexD cd(numeric::Complex z) { return {z.re, z.im}; }

// The analyses' questions answered by the compressed admittance: products and GMRES
// solves to the study's residual. YMUT(m, m) is (2.0, 0.0) for every element.
class CompressedNetwork final : public array::NetworkSolver {
 public:
  CompressedNetwork(const compressed::CompressedAdmittance& y, const compressed::IterativeOptions& options,
                    std::function<void(const std::string&)> warn)
      : y_(y), options_(options), warn_(std::move(warn)) {}
  int size() const override { return y_.size(); }
  numeric::Complex diagonal(int) const override { return y_.diagonal(); }
  // Both halves of the fill take one displacement per pair, and the compression holds one
  // block of each mirror pair: symmetric entry for entry.
  bool symmetric() const override { return true; }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int) const override {
    std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
    warn_of_unconverged(compressed::solve_iterative(y_, b, x, count, options_), options_.relative_residual, warn_);
  }
  void active_admittances(std::span<const numeric::Complex> x, int count,
                          std::span<std::optional<numeric::Complex>> out, int) const override {
    const auto n = static_cast<std::size_t>(y_.size());
    for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) {
      const auto a = compressed::active_admittances(y_, x.subspan(d * n, n));
      std::copy(a.begin(), a.end(), out.begin() + static_cast<std::ptrdiff_t>(d * n));
    }
  }
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x,
                                                 int count) const override {
    const auto n = static_cast<std::size_t>(y_.size());
    std::vector<std::optional<float>> e(static_cast<std::size_t>(count));
    for (std::size_t d = 0; d < e.size(); ++d) e[d] = compressed::coupled_efficiency(mode, y_, x.subspan(d * n, n));
    return e;
  }
  // Ya x = Y x less Y(n,n)/2 x_n = x_n.
  void network_currents(std::span<const numeric::Complex> x, std::span<ComplexD> out, int count, int) const override {
    std::vector<numeric::Complex> yx(x.size());
    y_.multiply(x, yx, count);
    for (std::size_t k = 0; k < x.size(); ++k) out[k] = cd(yx[k]) - cd(x[k]);
  }
  // Y symmetric: H v = (Ya v + conj(Ya conj(v))) / 2 from two products.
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
        const ComplexD yv = cd(yw[k]) - cd(w[k]);
        const ComplexD yconj = cd(yw[n + k]) - cd(w[n + k]);
        out[d * n + k] = (yv + std::conj(yconj)) / 2.0;
      }
    }
  }
  // From the fill, a column at a time, as the dense matrix holds them: Y symmetric, so
  // H(i, j) = Re Y(i, j) off the diagonal and Re Y(j, j) / 2 on it (the matched source's
  // half taken off).
  void hermitian_columns(int first, int count, std::span<ComplexD> out) const override {
    const auto n = static_cast<std::size_t>(y_.size());
    std::vector<numeric::Complex> column(n);
    for (int j = first; j < first + count; ++j) {
      y_.column(j, column);
      for (std::size_t i = 0; i < n; ++i)
        out[static_cast<std::size_t>(j - first) * n + i] =
            static_cast<int>(i) + 1 == j ? ComplexD{y_.diagonal().re / 2.0, 0.0} : ComplexD{column[i].re, 0.0};
    }
  }

 private:
  const compressed::CompressedAdmittance& y_;
  compressed::IterativeOptions options_;
  std::function<void(const std::string&)> warn_;
};

}  // namespace

std::unique_ptr<array::NetworkSolver> CompressedSolver::network() const {
  return std::make_unique<CompressedNetwork>(*y_, options_, warn_);
}

}  // namespace study
