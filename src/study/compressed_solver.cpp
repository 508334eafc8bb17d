#include "study/compressed_solver.hpp"

#include "study/convergence.hpp"

#include <algorithm>
#include <complex>
#include <cstdio>
#include <stdexcept>

#include "compressed/compressed_analyses.hpp"
#include "study/memory_check.hpp"
#include "study/product_network.hpp"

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

}  // namespace

// The analyses' questions answered by the compressed admittance: products and GMRES
// solves to the study's residual (product_network.hpp). YMUT(m, m) is (2.0, 0.0) for every
// element; both halves of the fill take one displacement per pair, and the compression
// holds one block of each mirror pair: symmetric entry for entry.
std::unique_ptr<array::NetworkSolver> CompressedSolver::network() const {
  const compressed::CompressedAdmittance& y = *y_;
  ProductNetworkParts parts;
  parts.y = compressed::operator_of(y);
  parts.options = {options_.relative_residual, options_.max_iterations, options_.restart};
  parts.diagonal = [&y](int) { return y.diagonal(); };
  parts.unit_half_diagonal = true;
  // From the fill, a column at a time, as the dense matrix holds them: Y symmetric, so
  // H(i, j) = Re Y(i, j) off the diagonal and Re Y(j, j) / 2 on it (the matched source's
  // half taken off).
  parts.hermitian_columns = [&y](int first, int count, std::span<ComplexD> out) {
    const auto n = static_cast<std::size_t>(y.size());
    std::vector<numeric::Complex> column(n);
    for (int j = first; j < first + count; ++j) {
      y.column(j, column);
      for (std::size_t i = 0; i < n; ++i)
        out[static_cast<std::size_t>(j - first) * n + i] =
            static_cast<int>(i) + 1 == j ? ComplexD{y.diagonal().re / 2.0, 0.0} : ComplexD{column[i].re, 0.0};
    }
  };
  parts.on_reports = [residual = options_.relative_residual, warn = warn_](const std::vector<numeric::IterativeReport>& r) {
    warn_of_unconverged(r, residual, warn);
  };
  return product_network(std::move(parts));
}

}  // namespace study
