#include "compressed/compressed_analyses.hpp"

#include <cmath>
#include <limits>

namespace compressed {

std::optional<float> coupled_efficiency(int mode, const CompressedAdmittance& y, std::span<const numeric::Complex> x) {
  if (mode != 1 && mode != 2) return 1.0f;
  const std::size_t n = x.size();
  // m = 1 (uniform) or |x| (tapered), as a complex vector for the product.
  std::vector<numeric::Complex> m(n), ym(n);
  double power = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const float mi = mode == 1 ? 1.0f : numeric::modulus(x[i]);
    m[i] = {mi, 0.0f};
    power += double(mi) * mi;
  }
  y.multiply(m, ym);
  // sum_i m_i (Re Y m)_i holds the diagonal's 2 m_i^2 once; the efficiency's denominator
  // wants m_i^2 there.
  double pairs = 0.0;
  for (std::size_t i = 0; i < n; ++i) pairs += double(m[i].re) * ym[i].re;
  const double den = pairs - 2.0 * power + power;
  if (den == 0.0) return std::nullopt;
  return static_cast<float>(power / den);
}

std::vector<std::optional<numeric::Complex>> active_admittances(const CompressedAdmittance& y,
                                                                 std::span<const numeric::Complex> x) {
  std::vector<numeric::Complex> yx(x.size());
  y.multiply(x, yx);
  std::vector<std::optional<numeric::Complex>> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].re != 0.0f || x[i].im != 0.0f) out[i] = yx[i] / x[i] - numeric::Complex{1.0f, 0.0f};
  return out;
}

std::vector<numeric::Complex> active_reflections(const CompressedAdmittance& y, std::span<const numeric::Complex> x,
                                                 std::optional<numeric::Complex> reference) {
  const numeric::Complex ref = reference.value_or(numeric::Complex{1.0f, 0.0f});
  const auto act = active_admittances(y, x);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<numeric::Complex> gamma(x.size(), numeric::Complex{nan, nan});
  for (std::size_t i = 0; i < x.size(); ++i)
    if (act[i]) gamma[i] = (ref - *act[i]) / (ref + *act[i]);
  return gamma;
}

}  // namespace compressed
