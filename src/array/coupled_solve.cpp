/*
 * Solves for the coupled element currents, scales them to unit total power and derives the
 * efficiency left by the coupling. A solve uses the LU factors for a first answer and the matrix
 * itself to improve it. The efficiencies expect currents already normalised, though neither step
 * calls the other. Sums are kept in single precision and in a fixed order, so batched directions
 * match single ones bit for bit.
 */
#include "array/coupled_solve.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/lu_solver.hpp"

namespace array {

// LUBKSC works in place, so x starts as a copy of b. The two must not share storage, because
// MPROVC still needs the original right-hand side after x has changed.
void solve_coupled(const FactorisedMatrix& m, std::span<const numeric::Complex> b, std::span<numeric::Complex> x) {
  std::copy(b.begin(), b.end(), x.begin());
  numeric::LUBKSC(m.lu, m.n, m.pivots, x);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x);
}

void solve_coupled(const FactorisedMatrix& m, std::span<const numeric::Complex> b, std::span<numeric::Complex> x,
                   int count, const numeric::SolverOptions& options) {
  // The factors are widened before multiplying, so a large batch can't overflow int. Only the
  // first count * n entries of b are used.
  const auto total = static_cast<std::size_t>(count) * static_cast<std::size_t>(m.n);
  std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(total), x.begin());
  numeric::LUBKSC(m.lu, m.n, m.pivots, x, count, options);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x, count, options);
  numeric::MPROVC(m.y, m.lu, m.n, m.pivots, b, x, count, options);
}

// `power` needs at least x.size() entries and holds the values from before the scaling: currents 3
// and 4i give powers 9 and 16, root 5, and currents 0.6 and 0.8i.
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

std::vector<std::optional<float>> coupled_efficiencies(int mode, const numeric::ComplexMatrix& y,
                                                      std::span<const numeric::Complex> x, int count) {
  const auto directions = static_cast<std::size_t>(std::max(count, 0));
  if (mode != 1 && mode != 2) return std::vector<std::optional<float>>(directions, 1.0f);
  // N is inferred from the length of x, which must be a multiple of the number of directions.
  const int n = directions == 0 ? 0 : static_cast<int>(x.size() / directions);
  const auto un = static_cast<std::size_t>(n);
  // The sum runs along the rows of Y, which the matrix stores down its columns: the real
  // parts of a panel of rows are gathered once, and every direction's sum then reads them
  // in order. The moduli are computed once. Neither changes the order of any sum.
  std::vector<float> modulus(directions * un);
  if (mode == 2)
    for (std::size_t i = 0; i < directions * un; ++i) modulus[i] = numeric::modulus(x[i]);
  constexpr int kPanel = 32;
  std::vector<float> panel(static_cast<std::size_t>(kPanel) * un);
  std::vector<numeric::Complex> num(directions, numeric::Complex{0.0f, 0.0f});
  std::vector<float> den(directions, 0.0f);
  // Indices into Y start at 1. For N = 70 the panels begin at rows 1, 33 and 65 and hold 32, 32
  // and 6 rows.
  for (int j0 = 1; j0 <= n; j0 += kPanel) {
    const int rows = std::min(kPanel, n - j0 + 1);
    for (int i = 1; i <= n; ++i)
      for (int r = 0; r < rows; ++r)
        panel[static_cast<std::size_t>(r) * un + static_cast<std::size_t>(i - 1)] = y(j0 + r, i).re;
    for (std::size_t d = 0; d < directions; ++d) {
      const numeric::Complex* xd = x.data() + d * un;
      const float* md = modulus.data() + d * un;
      for (int r = 0; r < rows; ++r) {
        const int j = j0 + r;
        const float* row = panel.data() + static_cast<std::size_t>(r) * un;
        const numeric::Complex xj = xd[j - 1];
        const float pj = xj.re * xj.re + xj.im * xj.im;
        num[d] = num[d] + numeric::Complex{mode == 1 ? 1.0f : pj, 0.0f};
        const float mj = md[j - 1];
        for (int i = 1; i <= n; ++i) {
          if (i == j) {
            // The diagonal of Y is never used; the element's own power, or 1, stands in its place.
            den[d] = den[d] + (mode == 1 ? 1.0f : pj);
          } else if (mode == 1) {
            den[d] = den[d] + row[i - 1];
          } else {
            den[d] = den[d] + mj * md[i - 1] * row[i - 1];
          }
        }
      }
    }
  }
  std::vector<std::optional<float>> efficiency(directions);
  for (std::size_t d = 0; d < directions; ++d) {
    // This leaves the result empty and also covers N = 0, so the divisions below never see a zero.
    if (den[d] == 0.0f) continue;
    // With two elements and Re Y = 0.5 off the diagonal, mode 1 gives 4 / 2 / 3 = 0.667; mode 2
    // with currents 0.6 and 0.8 gives 1 / 1.48 = 0.676.
    if (mode == 2) efficiency[d] = num[d].re / den[d];
    else efficiency[d] = (num[d].re * num[d].re + num[d].im * num[d].im) / static_cast<float>(n) / den[d];
  }
  return efficiency;
}

std::optional<float> coupled_efficiency(int mode, const numeric::ComplexMatrix& y, std::span<const numeric::Complex> x) {
  return coupled_efficiencies(mode, y, x, 1).front();
}

}  // namespace array
