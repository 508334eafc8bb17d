/*
 * Derives a solution's figures from one product of the admittance operator with a vector, so no
 * matrix entry is read. The efficiency multiplies by a real weight vector, the active admittances
 * by the currents themselves, and the reflections are built from those admittances. An element
 * without current stays marked throughout: its empty optional becomes NaN.
 */
#include "numeric/product_figures.hpp"

#include <cmath>
#include <limits>

#include "numeric/vector_units.hpp"

namespace numeric {

std::optional<float> coupled_efficiency(int mode, const LinearOperator& y, std::span<const Complex> x) {
  if (mode != 1 && mode != 2) return 1.0f;
  const std::size_t n = x.size();
  // m = 1 (uniform) or |x| (tapered), as a complex vector for the product.
  std::vector<Complex> m(n), ym(n);
  double power = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const float mi = mode == 1 ? 1.0f : modulus(x[i]);
    m[i] = {mi, 0.0f};
    power += double(mi) * mi;
  }
  y.multiply(m, ym);
  // sum_i m_i (Re Y m)_i holds the diagonal's 2 m_i^2 once; the efficiency's denominator
  // wants m_i^2 there.
  double pairs = 0.0;
  for (std::size_t i = 0; i < n; ++i) pairs += double(m[i].re) * ym[i].re;
  // With no coupling, pairs is 2 power, so den equals power and the efficiency is 1.
  const double den = pairs - 2.0 * power + power;
  if (den == 0.0) return std::nullopt;
  return static_cast<float>(power / den);
}

std::vector<std::optional<Complex>> active_admittances(const LinearOperator& y,
                                                                 std::span<const Complex> x) {
  std::vector<Complex> yx(x.size());
  y.multiply(x, yx);
  std::vector<std::optional<Complex>> out(x.size());
  // The 1 taken off is half the diagonal's 2: an element alone has yx / x = 2 and active
  // admittance 1, which reflects 0 against the default reference.
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].re != 0.0f || x[i].im != 0.0f) out[i] = yx[i] / x[i] - Complex{1.0f, 0.0f};
  return out;
}

std::vector<Complex> active_reflections(const LinearOperator& y, std::span<const Complex> x,
                                                 std::optional<Complex> reference) {
  const Complex ref = reference.value_or(Complex{1.0f, 0.0f});
  const auto act = active_admittances(y, x);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Complex> gamma(x.size(), Complex{nan, nan});
  for (std::size_t i = 0; i < x.size(); ++i)
    if (act[i]) gamma[i] = (ref - *act[i]) / (ref + *act[i]);
  return gamma;
}

}  // namespace numeric
