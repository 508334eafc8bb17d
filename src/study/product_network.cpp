#include "study/product_network.hpp"

#include <algorithm>

#include "numeric/product_figures.hpp"

namespace study {
namespace {

using ComplexD = std::complex<double>;

ComplexD cd(numeric::Complex z) { return {z.re, z.im}; }

class ProductNetwork final : public array::NetworkSolver {
 public:
  explicit ProductNetwork(ProductNetworkParts parts) : p_(std::move(parts)) {}
  int size() const override { return p_.y.size; }
  numeric::Complex diagonal(int m) const override { return p_.diagonal(m); }
  // Both paths hold one value for each mirror pair of elements: symmetric entry for entry.
  bool symmetric() const override { return true; }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int) const override {
    std::fill(x.begin(), x.end(), numeric::Complex{0.0f, 0.0f});
    report(numeric::solve_iterative(p_.y, b, x, count, p_.options));
  }
  void solve_from(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count,
                  int threads) const override {
    if (!p_.warm_start) return solve(b, x, count, threads);
    report(numeric::solve_iterative(p_.y, b, x, count, p_.options));
  }
  void active_admittances(std::span<const numeric::Complex> x, int count,
                          std::span<std::optional<numeric::Complex>> out, int) const override {
    const auto n = static_cast<std::size_t>(size());
    for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) {
      const std::vector<std::optional<numeric::Complex>> a = numeric::active_admittances(p_.y, x.subspan(d * n, n));
      std::copy(a.begin(), a.end(), out.begin() + static_cast<std::ptrdiff_t>(d * n));
    }
  }
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x,
                                                 int count) const override {
    const auto n = static_cast<std::size_t>(size());
    std::vector<std::optional<float>> e(static_cast<std::size_t>(count));
    for (std::size_t d = 0; d < e.size(); ++d) e[d] = numeric::coupled_efficiency(mode, p_.y, x.subspan(d * n, n));
    return e;
  }
  // Ya x = Y x less Y(n,n)/2 x_n: one product per vector.
  void network_currents(std::span<const numeric::Complex> x, std::span<ComplexD> out, int count, int) const override {
    std::vector<numeric::Complex> yx(x.size());
    multiply(x, yx, count);
    for (std::size_t k = 0; k < x.size(); ++k) out[k] = port_current(yx[k], x[k], k);
  }
  // Y symmetric: Ya^H v = conj(Ya conj(v)), so H v = (Ya v + conj(Ya conj(v))) / 2 from two
  // products (in single precision, as every product of these paths).
  void hermitian_product(std::span<const ComplexD> v, std::span<ComplexD> out, int count, int) const override {
    const auto n = static_cast<std::size_t>(size());
    std::vector<numeric::Complex> w(2 * n), yw(2 * n);
    for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) {
      for (std::size_t k = 0; k < n; ++k) {
        const ComplexD z = v[d * n + k];
        w[k] = {static_cast<float>(z.real()), static_cast<float>(z.imag())};
        w[n + k] = {w[k].re, -w[k].im};
      }
      multiply(w, yw, 2);
      for (std::size_t k = 0; k < n; ++k) {
        const ComplexD yv = port_current(yw[k], w[k], k);
        const ComplexD yconj = port_current(yw[n + k], w[n + k], k);
        out[d * n + k] = (yv + std::conj(yconj)) / 2.0;
      }
    }
  }
  void hermitian_columns(int first, int count, std::span<ComplexD> out) const override {
    p_.hermitian_columns(first, count, out);
  }
  std::unique_ptr<array::NetworkSolver> worker() const override {
    if (!p_.worker) return nullptr;
    auto w = std::make_unique<ProductNetwork>(p_.worker());
    w->deferred_ = true;
    return w;
  }
  // A worker's solves short of their residual, said on the thread that made it.
  void settle() override {
    for (const auto& reports : kept_)
      if (p_.on_reports) p_.on_reports(reports);
    kept_.clear();
  }

 private:
  // `count` products of N entries, one after another.
  void multiply(std::span<const numeric::Complex> x, std::span<numeric::Complex> yx, int count) const {
    const auto n = static_cast<std::size_t>(size());
    for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) p_.y.multiply(x.subspan(d * n, n), yx.subspan(d * n, n));
  }
  // (Ya x)(n) from (Y x)(n) and x_n, the element at `k` (from 0) of a block of vectors.
  ComplexD port_current(numeric::Complex yx, numeric::Complex x, std::size_t k) const {
    if (p_.unit_half_diagonal) return cd(yx) - cd(x);
    const int m = static_cast<int>(k % static_cast<std::size_t>(size())) + 1;
    return cd(yx) - cd(p_.diagonal(m)) / 2.0 * cd(x);
  }
  void report(const std::vector<numeric::IterativeReport>& reports) const {
    if (deferred_) kept_.push_back(reports);
    else if (p_.on_reports) p_.on_reports(reports);
  }
  ProductNetworkParts p_;
  bool deferred_ = false;  // a worker: its reports kept until settle()
  mutable std::vector<std::vector<numeric::IterativeReport>> kept_;
};

}  // namespace

std::unique_ptr<array::NetworkSolver> product_network(ProductNetworkParts parts) {
  return std::make_unique<ProductNetwork>(std::move(parts));
}

}  // namespace study
