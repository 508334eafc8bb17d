#include "array/coupled_solve.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/lu_solver.hpp"

namespace array {

void solve_coupled(const FactorisedMatrix& m, std::span<const numeric::Complex> b, std::span<numeric::Complex> x) {
  std::copy(b.begin(), b.end(), x.begin());
  numeric::LUBKSC(m.lu, m.n, m.pivots, x);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x);
}

void solve_coupled(const FactorisedMatrix& m, std::span<const numeric::Complex> b, std::span<numeric::Complex> x,
                   int count, const numeric::SolverOptions& options) {
  const auto total = static_cast<std::size_t>(count) * static_cast<std::size_t>(m.n);
  std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(total), x.begin());
  numeric::LUBKSC(m.lu, m.n, m.pivots, x, count, options);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x, count, options);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x, count, options);
}

bool normalise_currents(std::span<numeric::Complex> x, std::span<float> power) {
  float total = 0.0f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    power[i] = x[i].re * x[i].re + x[i].im * x[i].im;
    total = total + power[i];
  }
  if (total == 0.0f) return false;
  const float root = std::sqrt(total);
  for (numeric::Complex& xi : x) xi = xi / root;
  return true;
}

std::optional<float> coupled_efficiency(int mode, const numeric::ComplexMatrix& y, std::span<const numeric::Complex> x) {
  if (mode != 1 && mode != 2) return 1.0f;
  const int n = static_cast<int>(x.size());
  numeric::Complex num{0.0f, 0.0f};
  float den = 0.0f;
  for (int j = 1; j <= n; ++j) {
    const numeric::Complex xj = x[static_cast<std::size_t>(j - 1)];
    const float pj = xj.re * xj.re + xj.im * xj.im;
    num = num + numeric::Complex{mode == 1 ? 1.0f : pj, 0.0f};
    for (int i = 1; i <= n; ++i) {
      if (i == j) {
        den = den + (mode == 1 ? 1.0f : pj);
      } else if (mode == 1) {
        den = den + y(j, i).re;
      } else {
        const numeric::Complex xi = x[static_cast<std::size_t>(i - 1)];
        den = den + numeric::modulus(xj) * numeric::modulus(xi) * y(j, i).re;
      }
    }
  }
  if (den == 0.0f) return std::nullopt;
  if (mode == 2) return num.re / den;
  return (num.re * num.re + num.im * num.im) / static_cast<float>(n) / den;
}

}  // namespace array
