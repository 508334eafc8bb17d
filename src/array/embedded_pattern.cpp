/*
 * Drives the elements of the array one at a time through the network solver and records what each
 * set of coupled currents radiates. The element field is found once per direction and multiplied
 * by the array sum of each solution, so the cost lies in the solves and the sums. One pass over
 * the blocks fills both the patterns asked for and the running power sum behind the average.
 */
#include "array/embedded_pattern.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/parallel.hpp"
#include "pattern/polarisation.hpp"

namespace array {
namespace {

constexpr float kDegToRad = 0.017453292f;

// The floor joins on smoothly, as a power of 1e-24 is itself -240 dB, and it keeps a null from
// giving minus infinity.
float db_of_power(double p) { return p > 1.0e-24 ? static_cast<float>(10.0 * std::log10(p)) : -240.0f; }

}  // namespace

PatternCut great_circle_cut(float phi_deg, float start_deg, float stop_deg, float step_deg) {
  PatternCut cut;
  // From -90 to 90 in steps of 1 this is trunc(181.4) = 181 points. The extra 0.4 absorbs a
  // quotient rounded low, but a remainder of 0.6 step or more adds a point past the stop. A zero
  // step gives an empty cut.
  const int npt = step_deg == 0.0f ? 0 : static_cast<int>((stop_deg - start_deg) / step_deg + 1.4f);
  for (int k = 0; k < npt; ++k) {
    const float t = static_cast<float>(k) * step_deg + start_deg;
    cut.angle_deg.push_back(t);
    const float theta = std::fabs(t) * kDegToRad;
    // Theta itself stays positive: t = -30 at phi 0 becomes theta 30, phi 180.
    const float phi = (t < 0.0f ? phi_deg + 180.0f : phi_deg) * kDegToRad;
    cut.directions.push_back(pattern::direction_from_angles(theta, phi));
  }
  return cut;
}

EmbeddedPatterns embedded_patterns(const ArrayLayout& layout, const NetworkSolver& network,
                                   const ElementPattern& element, std::span<const pattern::Direction> directions,
                                   std::span<const int> elements, int code, int threads) {
  const int n = network.size();
  const auto un = static_cast<std::size_t>(n);
  const std::size_t nd = directions.size();
  EmbeddedPatterns out;
  out.elements.assign(elements.begin(), elements.end());

  std::vector<pattern::FarField> element_field(nd);
  for (std::size_t d = 0; d < nd; ++d) element_field[d] = element.field(directions[d]);

  // The currents of every element driven alone (column m of YMUT^-1), a block of
  // elements at a time; each block's outputs are added to the average in element order.
  constexpr int kBlock = 64;
  std::vector<double> sum(nd, 0.0);
  out.element_db.assign(elements.size(), std::vector<float>(nd));
  std::vector<numeric::Complex> unit, columns;
  // Element numbers are 1-based: n = 150 gives blocks starting at 1, 65 and 129, the last with 22
  // columns.
  for (int first = 1; first <= n; first += kBlock) {
    const int count = std::min(kBlock, n - first + 1);
    unit.assign(static_cast<std::size_t>(count) * un, {0.0f, 0.0f});
    // Column c drives element first + c, whose row is first - 1 + c: column 0 of the block
    // starting at 65 has its 1 in row 64.
    for (int c = 0; c < count; ++c) unit[static_cast<std::size_t>(c) * un + static_cast<std::size_t>(first - 1 + c)] = {1.0f, 0.0f};
    columns.resize(unit.size());
    network.solve(unit, columns, count, threads);
    // Output of driven element m (in this block) in direction d.
    const auto output = [&](int m, std::size_t d) {
      const std::span<const numeric::Complex> x =
          std::span<const numeric::Complex>(columns).subspan(static_cast<std::size_t>(m - first) * un, un);
      const pattern::Direction& dir = directions[d];
      const numeric::Complex s = pattern::array_sum(layout.radiating(x), dir.u, dir.v, dir.w);
      const pattern::FarField e = ElementPattern::array_field(element_field[d], s);
      return pattern::OUTCC(code, e.eth, e.eph);
    };
    // Each part writes just the entries of its own direction d, so the threads need no lock, and
    // the order of addition into sum[d] does not depend on their number.
    numeric::run_parts(nd, threads, [&](std::size_t d) {
      for (int m = first; m < first + count; ++m) {
        const numeric::Complex o = output(m, d);
        sum[d] += static_cast<double>(o.re) * o.re + static_cast<double>(o.im) * o.im;
      }
      for (std::size_t k = 0; k < elements.size(); ++k) {
        // An element listed twice fills both of its rows; a number outside 1..n matches no block
        // and its row stays at zero.
        if (elements[k] < first || elements[k] >= first + count) continue;
        float phase = 0.0f;
        pattern::PMAGC(output(elements[k], d), out.element_db[k][d], phase);
      }
    });
  }

  out.average_db.assign(nd, -240.0f);
  out.isolated_db.assign(nd, -240.0f);
  // The element alone at the origin, fed by the same unit source.
  const numeric::Complex x0 = numeric::Complex{1.0f, 0.0f} / network.diagonal(1);
  for (std::size_t d = 0; d < nd; ++d) {
    out.average_db[d] = db_of_power(sum[d] / n);
    const pattern::FarField e = ElementPattern::array_field(element_field[d], x0);
    float phase = 0.0f;
    pattern::PMAGC(pattern::OUTCC(code, e.eth, e.eph), out.isolated_db[d], phase);
  }
  return out;
}

}  // namespace array
