#include "array/coupled_solve.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/lu_solver.hpp"

namespace array {

void solve_coupled(const FactorisedMatrix& m, std::span<const numeric::Complex> b, std::span<numeric::Complex> x) {
  std::copy(b.begin(), b.end(), x.begin());
  numeric::LUBKSC(m.lu, m.n, m.pivots, x);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x);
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
  const auto un = static_cast<std::size_t>(n);
  // The sum runs along the rows of Y, which the matrix stores down its columns: the real
  // parts of a panel of rows are gathered first so that the sum reads them in order. The
  // moduli are computed once. Neither changes the order of the sum.
  std::vector<float> modulus(un);
  if (mode == 2)
    for (std::size_t i = 0; i < un; ++i) modulus[i] = numeric::modulus(x[i]);
  constexpr int kPanel = 32;
  std::vector<float> panel(static_cast<std::size_t>(kPanel) * un);
  numeric::Complex num{0.0f, 0.0f};
  float den = 0.0f;
  for (int j0 = 1; j0 <= n; j0 += kPanel) {
    const int rows = std::min(kPanel, n - j0 + 1);
    for (int i = 1; i <= n; ++i)
      for (int r = 0; r < rows; ++r)
        panel[static_cast<std::size_t>(r) * un + static_cast<std::size_t>(i - 1)] = y(j0 + r, i).re;
    for (int r = 0; r < rows; ++r) {
      const int j = j0 + r;
      const float* row = panel.data() + static_cast<std::size_t>(r) * un;
      const numeric::Complex xj = x[static_cast<std::size_t>(j - 1)];
      const float pj = xj.re * xj.re + xj.im * xj.im;
      num = num + numeric::Complex{mode == 1 ? 1.0f : pj, 0.0f};
      const float mj = modulus[static_cast<std::size_t>(j - 1)];
      for (int i = 1; i <= n; ++i) {
        if (i == j) {
          den = den + (mode == 1 ? 1.0f : pj);
        } else if (mode == 1) {
          den = den + row[i - 1];
        } else {
          den = den + mj * modulus[static_cast<std::size_t>(i - 1)] * row[i - 1];
        }
      }
    }
  }
  if (den == 0.0f) return std::nullopt;
  if (mode == 2) return num.re / den;
  return (num.re * num.re + num.im * num.im) / static_cast<float>(n) / den;
}

}  // namespace array
