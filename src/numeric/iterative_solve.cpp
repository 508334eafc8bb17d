#include "numeric/iterative_solve.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

namespace numeric {
namespace {

using cd = std::complex<double>;

double norm(std::span<const Complex> v) {
  double s = 0.0;
  for (const Complex& c : v) s += double(c.re) * c.re + double(c.im) * c.im;
  return std::sqrt(s);
}

// <a, b> = sum conj(a) b, in double.
cd dot(std::span<const Complex> a, std::span<const Complex> b) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    re += double(a[i].re) * b[i].re + double(a[i].im) * b[i].im;
    im += double(a[i].re) * b[i].im - double(a[i].im) * b[i].re;
  }
  return {re, im};
}

// v <- v - c u
void subtract(std::span<Complex> v, cd c, std::span<const Complex> u) {
  const float cr = static_cast<float>(c.real()), ci = static_cast<float>(c.imag());
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = v[i] - Complex{cr * u[i].re - ci * u[i].im, cr * u[i].im + ci * u[i].re};
}

// r = b - Y x; returns |r|.
double residual(const LinearOperator& y, std::span<const Complex> b, std::span<const Complex> x,
                std::span<Complex> r) {
  y.multiply(x, r);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = b[i] - r[i];
  return norm(r);
}

// One cycle of GMRES from the residual r (|r| = beta): at most `steps` Krylov vectors,
// stopping once the estimated residual is below `target`; x gains the correction.
// Returns the products spent.
int gmres_cycle(const LinearOperator& y, std::span<const Complex> r, double beta, std::span<Complex> x,
                int steps, double target, std::vector<std::vector<Complex>>& v) {
  const std::size_t n = x.size();
  std::vector<std::vector<cd>> h(static_cast<std::size_t>(steps) + 1, std::vector<cd>(static_cast<std::size_t>(steps)));
  std::vector<cd> g(static_cast<std::size_t>(steps) + 1), cs(static_cast<std::size_t>(steps)), sn(static_cast<std::size_t>(steps));
  std::vector<Complex> z(n);
  g[0] = beta;
  for (std::size_t i = 0; i < n; ++i) v[0][i] = r[i] / static_cast<float>(beta);
  int k = 0;
  while (k < steps) {
    const auto uk = static_cast<std::size_t>(k);
    y.precondition(v[uk], z);
    if (v.size() < uk + 2) v.emplace_back(n);  // the Krylov vectors as a solve comes to need them
    y.multiply(z, v[uk + 1]);
    for (std::size_t i = 0; i <= uk; ++i) {  // modified Gram-Schmidt
      h[i][uk] = dot(v[i], v[uk + 1]);
      subtract(v[uk + 1], h[i][uk], v[i]);
    }
    const double hn = norm(v[uk + 1]);
    h[uk + 1][uk] = hn;
    if (hn > 0.0)
      for (Complex& c : v[uk + 1]) c = c / static_cast<float>(hn);
    for (std::size_t i = 0; i < uk; ++i) {  // earlier rotations on the new column
      const cd a = h[i][uk], b = h[i + 1][uk];
      h[i][uk] = std::conj(cs[i]) * a + std::conj(sn[i]) * b;
      h[i + 1][uk] = -sn[i] * a + cs[i] * b;
    }
    const double rho = std::hypot(std::abs(h[uk][uk]), hn);
    cs[uk] = rho == 0.0 ? cd{1.0} : h[uk][uk] / rho;
    sn[uk] = rho == 0.0 ? cd{0.0} : cd{hn / rho};
    h[uk][uk] = rho;
    g[uk + 1] = -sn[uk] * g[uk];
    g[uk] = std::conj(cs[uk]) * g[uk];
    ++k;
    if (std::abs(g[uk + 1]) <= target || hn == 0.0) break;
  }
  // The least-squares coefficients, then x += M^-1 (V c).
  std::vector<cd> c(static_cast<std::size_t>(k));
  for (int i = k - 1; i >= 0; --i) {
    const auto ui = static_cast<std::size_t>(i);
    cd s = g[ui];
    for (std::size_t j = ui + 1; j < static_cast<std::size_t>(k); ++j) s -= h[ui][j] * c[j];
    c[ui] = s / h[ui][ui];
  }
  std::vector<Complex> u(n, Complex{0.0f, 0.0f});
  for (std::size_t j = 0; j < static_cast<std::size_t>(k); ++j) subtract(u, -c[j], v[j]);
  y.precondition(u, z);
  for (std::size_t i = 0; i < n; ++i) x[i] = x[i] + z[i];
  return k;
}

}  // namespace

IterativeReport solve_iterative(const LinearOperator& y, std::span<const Complex> b, std::span<Complex> x,
                                const IterativeOptions& options) {
  IterativeReport report;
  const std::size_t n = x.size();
  const double bnorm = norm(b);
  if (bnorm == 0.0) {
    for (Complex& c : x) c = {0.0f, 0.0f};
    report.converged = true;
    return report;
  }
  const double target = options.relative_residual * bnorm;
  const int restart = std::max(1, options.restart);
  std::vector<std::vector<Complex>> v(1, std::vector<Complex>(n));
  std::vector<Complex> r(n);
  double rnorm = residual(y, b, x, r);
  while (rnorm > target && report.iterations < options.max_iterations) {
    const int steps = std::min(restart, options.max_iterations - report.iterations);
    // The cycle aims a little below the target: its estimate and the fresh residual
    // differ by the rounding of the products.
    report.iterations += gmres_cycle(y, r, rnorm, x, steps, 0.5 * target, v);
    rnorm = residual(y, b, x, r);
  }
  report.relative_residual = rnorm / bnorm;
  report.converged = rnorm <= target;
  return report;
}

std::vector<IterativeReport> solve_iterative(const LinearOperator& y, std::span<const Complex> b,
                                             std::span<Complex> x, int count, const IterativeOptions& options) {
  const auto n = static_cast<std::size_t>(y.size);
  std::vector<IterativeReport> reports;
  for (int d = 0; d < count; ++d) {
    const std::size_t at = static_cast<std::size_t>(d) * n;
    reports.push_back(solve_iterative(y, b.subspan(at, n), x.subspan(at, n), options));
  }
  return reports;
}

}  // namespace numeric
