/*
 * Solves the coupled currents for a list of scan directions and turns them into reflection
 * coefficients or summaries, with helpers for u-v maps of them. solve_directions forms the
 * excitations block by block, solves each block in one network call and hands the result to a
 * callback: active_reflection stores Gamma there, active_reflection_summary reduces each direction
 * to one record. The index list of visible_uv_grid lets sharp_rises_on_grid find neighbours, so
 * magnitudes must keep the grid's point order.
 */
#include "array/active_reflection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "array/admittance.hpp"
#include "array/excitation.hpp"
#include "numeric/parallel.hpp"

namespace array {
namespace {

constexpr double kRadToDeg = 57.29577951308232;

// Solves the directions in blocks of right-hand sides and hands each block's excitations
// and currents to `use(first, count, b, x)` (direction first + c at [c * n, c * n + n)).
template <class Use>
void solve_directions(const ArrayLayout& layout, const NetworkSolver& network, std::span<const ScanAngle> scans,
                      const ReflectionOptions& options, std::span<const numeric::Complex> coefficients,
                      const Use& use) {
  const std::size_t n = static_cast<std::size_t>(network.size());
  // At least 1, as a block of 0 would never advance the loop. 600 directions in blocks of 256 run
  // as 256, 256 and 88.
  const std::size_t block = static_cast<std::size_t>(std::max(1, options.directions_per_block));
  const std::vector<files::ArrayElement> elements = layout.elements(coefficients);
  std::vector<numeric::Complex> b, x;
  for (std::size_t first = 0; first < scans.size(); first += block) {
    const std::size_t count = std::min(block, scans.size() - first);
    // Both buffers are reused, so the spans given to `use` hold only until the next block. Each
    // part below writes its own n values, which lets directions run side by side.
    b.resize(count * n);
    x.resize(count * n);
    numeric::run_parts(count, options.threads, [&](std::size_t c) {
      const ScanAngle s = scans[first + c];
      form_excitation(elements, layout.excitation_fnorm(), s.theta_deg, s.phi_deg, layout.phase_bits,
                      std::span<numeric::Complex>(b).subspan(c * n, n));
    });
    network.solve(b, x, static_cast<int>(count), options.threads);
    use(first, count, std::span<const numeric::Complex>(b), std::span<const numeric::Complex>(x));
  }
}

// Marks an element without current; 0 would read as a perfect match.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

ReflectionSweep active_reflection(const ArrayLayout& layout, const NetworkSolver& network,
                                  std::span<const ScanAngle> scans, const ReflectionOptions& options,
                                  std::span<const numeric::Complex> coefficients) {
  const std::size_t n = static_cast<std::size_t>(network.size());
  ReflectionSweep sweep;
  sweep.scans.assign(scans.begin(), scans.end());
  sweep.elements = network.size();
  sweep.gamma.resize(scans.size() * n);
  std::vector<numeric::Complex> reference(n);
  for (std::size_t m = 0; m < n; ++m) reference[m] = options.reference.of_diagonal(network.diagonal(static_cast<int>(m) + 1));
  std::vector<std::optional<numeric::Complex>> yact;
  solve_directions(layout, network, scans, options, coefficients,
                   [&](std::size_t first, std::size_t count, std::span<const numeric::Complex>,
                       std::span<const numeric::Complex> x) {
                     yact.resize(count * n);
                     network.active_admittances(x, static_cast<int>(count), yact, options.threads);
                     // k / n is the direction within the block, k % n the element. With n = 4 and
                     // first = 256, k = 5 lands at 1029 = 257 * 4 + 1: direction 257, element 2.
                     for (std::size_t k = 0; k < count * n; ++k)
                       sweep.gamma[first * n + k] = yact[k] ? reflection_coefficient(reference[k % n], *yact[k])
                                                            : numeric::Complex{kNaN, kNaN};
                   });
  return sweep;
}

std::vector<ReflectionSummary> active_reflection_summary(const ArrayLayout& layout, const NetworkSolver& network,
                                                         std::span<const ScanAngle> scans,
                                                         const ReflectionOptions& options, int centre,
                                                         std::span<const numeric::Complex> coefficients) {
  const std::size_t n = static_cast<std::size_t>(network.size());
  const bool symmetric = network.symmetric();
  std::vector<numeric::Complex> diagonal(n), reference(n);
  for (std::size_t m = 0; m < n; ++m) {
    diagonal[m] = network.diagonal(static_cast<int>(m) + 1);
    reference[m] = options.reference.of_diagonal(diagonal[m]);
  }
  std::vector<ReflectionSummary> out(scans.size());
  std::vector<std::optional<numeric::Complex>> general;
  solve_directions(layout, network, scans, options, coefficients,
                   [&](std::size_t first, std::size_t count, std::span<const numeric::Complex> b,
                       std::span<const numeric::Complex> x) {
                     // Row m of YMUT x = b runs over Y(m, j), the active admittance over Y(j, m),
                     // so the short form below needs symmetry.
                     if (!symmetric) {
                       general.resize(count * n);
                       network.active_admittances(x, static_cast<int>(count), general, options.threads);
                     }
                     numeric::run_parts(count, options.threads, [&](std::size_t c) {
                       const std::span<const numeric::Complex> bc = b.subspan(c * n, n), xc = x.subspan(c * n, n);
                       std::vector<float> magnitude(n);
                       for (std::size_t m = 0; m < n; ++m) {
                         // b/x is the whole diagonal plus the coupling terms, hence half the
                         // diagonal comes off: b/x = 1.5 with Y(m, m) = 2 gives 0.5. Zero current
                         // leaves this empty, which becomes NaN.
                         std::optional<numeric::Complex> yact;
                         if (!symmetric) yact = general[c * n + m];
                         else if (!(xc[m] == numeric::Complex{0.0f, 0.0f})) yact = bc[m] / xc[m] - diagonal[m] / 2.0f;
                         magnitude[m] = yact ? numeric::modulus(reflection_coefficient(reference[m], *yact)) : kNaN;
                       }
                       out[first + c] = summarise_reflection(magnitude, centre);
                     });
                   });
  return out;
}

// An empty span gives zeros and worst_element 0; `centre` stays 0 when centre_element is outside
// the span.
ReflectionSummary summarise_reflection(std::span<const float> abs_gamma, int centre_element) {
  ReflectionSummary r;
  double sum = 0.0;
  for (std::size_t m = 0; m < abs_gamma.size(); ++m) {
    const int e = static_cast<int>(m) + 1;
    const float a = abs_gamma[m];
    sum += a;
    // The test for 0 takes element 1 even at magnitude 0, and the strict > keeps the first of
    // equals: {0.2, 0.5, 0.5} gives element 2, average 0.4.
    if (a > r.worst || r.worst_element == 0) {
      r.worst = a;
      r.worst_element = e;
    }
    if (e == centre_element) r.centre = a;
  }
  r.average = abs_gamma.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(abs_gamma.size()));
  return r;
}

int centre_element(const ArrayLayout& layout) {
  const std::size_t n = static_cast<std::size_t>(layout.size());
  double cx = 0.0, cy = 0.0, cz = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    cx += layout.x[i];
    cy += layout.y[i];
    cz += layout.z[i];
  }
  cx /= static_cast<double>(n);
  cy /= static_cast<double>(n);
  cz /= static_cast<double>(n);
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const double d = (layout.x[i] - cx) * (layout.x[i] - cx) + (layout.y[i] - cy) * (layout.y[i] - cy) +
                     (layout.z[i] - cz) * (layout.z[i] - cz);
    // The margin keeps rounding from choosing between elements equally far from the mean. For a
    // row at 0, 1, 2, 3 the mean is 1.5, elements 2 and 3 tie at 0.25, and 2 is returned.
    if (d < best_d - 1e-9) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<int>(best) + 1;
}

UvGrid visible_uv_grid(int n, float limit) {
  UvGrid g;
  g.n = n;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // A single point sits at the centre, where the general formula would divide by zero.
      const double u = n == 1 ? 0.0 : -1.0 + 2.0 * i / (n - 1);
      const double v = n == 1 ? 0.0 : -1.0 + 2.0 * j / (n - 1);
      const double r = std::sqrt(u * u + v * v);
      // The slack keeps rim points that rounding puts just outside. With n = 3 and limit 1 the
      // corners (r = 1.414) drop out and indices 1, 3, 4, 5, 7 stay.
      if (r > static_cast<double>(limit) + 1e-12) continue;
      g.u.push_back(static_cast<float>(u));
      g.v.push_back(static_cast<float>(v));
      g.index.push_back(i + n * j);
      // r may exceed 1, where asin would give NaN, so it is capped at 90 degrees. u = v = 0.5
      // gives theta 45, phi 45.
      const double theta = std::asin(std::min(1.0, r)) * kRadToDeg;
      const double phi = r == 0.0 ? 0.0 : std::atan2(v, u) * kRadToDeg;
      g.scans.push_back({static_cast<float>(theta), static_cast<float>(phi)});
    }
  }
  return g;
}

// Point 0 is never marked, nor is a fall, however steep. At 0.05 per degree a step of 2 degrees
// allows 0.1, so a rise from 0.30 to 0.45 marks the later point. NaN compares false and marks
// nothing.
std::vector<bool> sharp_rises_along_cut(std::span<const float> angle_deg, std::span<const float> magnitude,
                                        float slope_per_degree) {
  std::vector<bool> marked(magnitude.size(), false);
  for (std::size_t k = 1; k < magnitude.size(); ++k) {
    const float step = std::fabs(angle_deg[k] - angle_deg[k - 1]);
    if (magnitude[k] - magnitude[k - 1] > slope_per_degree * step) marked[k] = true;
  }
  return marked;
}

std::vector<bool> sharp_rises_on_grid(const UvGrid& grid, std::span<const float> magnitude, float slope_per_unit) {
  // Maps a cell of the full grid back to its place among the kept points, -1 where the cell was
  // dropped.
  std::vector<int> at(static_cast<std::size_t>(grid.n) * static_cast<std::size_t>(grid.n), -1);
  for (std::size_t k = 0; k < grid.index.size(); ++k) at[static_cast<std::size_t>(grid.index[k])] = static_cast<int>(k);
  const float spacing = grid.n > 1 ? 2.0f / static_cast<float>(grid.n - 1) : 1.0f;
  std::vector<bool> marked(grid.index.size(), false);
  for (std::size_t k = 0; k < grid.index.size(); ++k) {
    const int i = grid.index[k] % grid.n, j = grid.index[k] / grid.n;
    const int di[] = {1, -1, 0, 0}, dj[] = {0, 0, 1, -1};
    for (int d = 0; d < 4; ++d) {
      const int ii = i + di[d], jj = j + dj[d];
      // Column and row are tested apart, since a flat index one past a row's end would land on the
      // next row's first cell.
      if (ii < 0 || jj < 0 || ii >= grid.n || jj >= grid.n) continue;
      const int other = at[static_cast<std::size_t>(ii + grid.n * jj)];
      if (other < 0) continue;
      if (magnitude[k] - magnitude[static_cast<std::size_t>(other)] > slope_per_unit * spacing) marked[k] = true;
    }
  }
  return marked;
}

}  // namespace array
