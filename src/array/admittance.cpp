/*
 * Computes the active admittance of one element from the currents, and sweeps it over theta in two
 * ways. Both sweeps form the excitation, solve it or take it as the currents, normalise, then
 * evaluate the admittance. One works angle by angle on a factorised matrix, the other in blocks
 * through a NetworkSolver.
 */
#include "array/admittance.hpp"

#include <algorithm>

#include "array/excitation.hpp"

namespace array {

std::optional<numeric::Complex> active_admittance(const numeric::ComplexMatrix& y, std::span<const numeric::Complex> x,
                                                  int m) {
  const numeric::Complex xm = x[static_cast<std::size_t>(m - 1)];
  // The sum divides by x(m), so a zero current has no admittance to give.
  if (xm == numeric::Complex{0.0f, 0.0f}) return std::nullopt;
  numeric::Complex yact = y(m, m) / 2.0f;
  for (int j = 1; j <= static_cast<int>(x.size()); ++j) {
    // Runs down column m, not along the row. With Y(m, m) = 2 and one neighbour of Y = 0.1 at half
    // the current of m, the result is 1 + 0.05 = 1.05.
    if (j != m) yact = yact + y(j, m) * x[static_cast<std::size_t>(j - 1)] / xm;
  }
  return yact;
}

std::vector<SweepPoint> admittance_sweep(const files::ArrayFile& array, float fnorm, const FactorisedMatrix& matrix,
                                         bool coupled, int m, float phi, const pattern::SurveyRange& theta) {
  const auto n = static_cast<std::size_t>(matrix.n);
  std::vector<numeric::Complex> excitation(n), x(n);
  std::vector<float> power(n);
  std::vector<SweepPoint> points;
  const std::int64_t count = pattern::range_count(theta);
  for (std::int64_t k = 1; k <= count; ++k) {
    const float angle = pattern::range_value(theta, k);
    form_excitation(array, fnorm, angle, phi, 0, excitation);
    if (coupled) solve_coupled(matrix, excitation, x);
    else x = excitation;
    normalise_currents(x, power);
    points.push_back({angle, active_admittance(matrix.y, x, m)});
  }
  return points;
}

std::vector<SweepPoint> admittance_sweep(const files::ArrayFile& array, float fnorm, const NetworkSolver& network,
                                         bool coupled, int m, float phi, const pattern::SurveyRange& theta,
                                         int threads, const numeric::Progress& progress) {
  const auto n = static_cast<std::size_t>(network.size());
  constexpr std::int64_t kBlock = 64;
  const std::int64_t total = pattern::range_count(theta);
  std::vector<numeric::Complex> excitation, x;
  std::vector<std::optional<numeric::Complex>> yact;
  std::vector<float> power(n);
  std::vector<SweepPoint> points;
  for (std::int64_t first = 1; first <= total; first += kBlock) {
    // `first` counts from 1, hence the + 1: 150 angles run as 64, 64 and 22.
    const auto count = static_cast<std::size_t>(std::min(kBlock, total - first + 1));
    excitation.resize(count * n);
    x.resize(count * n);
    for (std::size_t c = 0; c < count; ++c) {
      const float angle = pattern::range_value(theta, first + static_cast<std::int64_t>(c));
      form_excitation(array, fnorm, angle, phi, 0, std::span(excitation).subspan(c * n, n));
    }
    if (coupled) network.solve(excitation, x, static_cast<int>(count), threads);
    else x = excitation;
    for (std::size_t c = 0; c < count; ++c) normalise_currents(std::span(x).subspan(c * n, n), power);
    yact.resize(count * n);
    // Yields the admittances of all n elements for each angle; only entry m - 1 of each group of n
    // is kept below.
    network.active_admittances(x, static_cast<int>(count), yact, threads);
    for (std::size_t c = 0; c < count; ++c)
      points.push_back({pattern::range_value(theta, first + static_cast<std::int64_t>(c)), yact[c * n + static_cast<std::size_t>(m - 1)]});
    // After 64 of 150 angles this reports about 0.427, and 1 after the last block. An empty range
    // never gets here, so total is not zero.
    if (progress) progress(static_cast<double>(points.size()) / static_cast<double>(total));
  }
  return points;
}

}  // namespace array
