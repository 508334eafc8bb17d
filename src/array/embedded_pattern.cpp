#include "array/embedded_pattern.hpp"

#include <algorithm>
#include <cmath>

#include "array/beam_figures.hpp"
#include "array/port_power.hpp"
#include "numeric/parallel.hpp"
#include "pattern/polarisation.hpp"

namespace array {
namespace {

constexpr float kDegToRad = 0.017453292f;

float db_of_power(double p) { return p > 1.0e-24 ? static_cast<float>(10.0 * std::log10(p)) : -240.0f; }

// The power a source's waves put into the network and the power available from it.
struct SourcePower {
  double accepted = 0.0, available = 0.0;
  SourcePower& operator+=(const SourcePower& o) {
    accepted += o.accepted, available += o.available;
    return *this;
  }
};

SourcePower source_power(const NetworkSolver& network, std::span<const numeric::Complex> unit,
                         std::span<const numeric::Complex> x) {
  const PortPowerBalance b = port_power_balance(network, unit, x, {});
  return {b.incident - b.reflected, b.incident};
}

// dB on the absolute scale to dBi against the network power p: 4 pi / (p times the far
// field of a lone element carrying the network's unit power).
float dbi_offset(double lone_far_field_per_unit, double p) {
  return static_cast<float>(10.0 * std::log10(4.0 * 3.141592653589793 / (lone_far_field_per_unit * p)));
}

std::vector<float> shifted(const std::vector<float>& db, float offset) {
  std::vector<float> out(db);
  for (float& v : out)
    if (v > -240.0f) v += offset;
  return out;
}

// The far field of a lone element with unit current over its hemisphere, per unit of the
// power the network takes from that current (Re YMUT(1,1)/2).
double lone_far_field_per_unit(const ArrayLayout& layout, const NetworkSolver& network, const ElementPattern& element,
                               int threads) {
  ArrayLayout lone;
  lone.fnorm = layout.fnorm;
  lone.x = lone.y = lone.z = {0.0f};
  lone.coefficient = {{1.0f, 0.0f}};
  const std::vector<numeric::Complex> unit = {{1.0f, 0.0f}};
  const double far = radiated_power({&lone, element, unit}, hemisphere_quadrature_for_extent(0.5), threads);
  return far / (network.diagonal(1).re / 2.0);
}

}  // namespace

namespace {

// The dBi scales of the patterns (EmbeddedPatterns), from the source powers of the driven
// elements and of every element.
void add_dbi(const ArrayLayout& layout, const NetworkSolver& network, const ElementPattern& element,
             const std::vector<SourcePower>& driven, const SourcePower& total, int threads, EmbeddedPatterns& out) {
  const double lone = lone_far_field_per_unit(layout, network, element, threads);
  const double n = network.size();
  for (std::size_t k = 0; k < driven.size(); ++k) {
    out.element_dbi.push_back(shifted(out.element_db[k], dbi_offset(lone, driven[k].accepted)));
    out.element_realized_dbi.push_back(shifted(out.element_db[k], dbi_offset(lone, driven[k].available)));
  }
  out.average_dbi = shifted(out.average_db, dbi_offset(lone, total.accepted / n));
  out.average_realized_dbi = shifted(out.average_db, dbi_offset(lone, total.available / n));
  // The element alone with its matched source, current 1/YMUT(1,1): it takes Re(YMUT/2) |x|^2.
  const numeric::Complex d = network.diagonal(1);
  const double x2 = 1.0 / (static_cast<double>(d.re) * d.re + static_cast<double>(d.im) * d.im);
  out.isolated_dbi = shifted(out.isolated_db, dbi_offset(lone, d.re / 2.0 * x2));
}

}  // namespace

PatternCut great_circle_cut(float phi_deg, float start_deg, float stop_deg, float step_deg) {
  PatternCut cut;
  const int npt = step_deg == 0.0f ? 0 : static_cast<int>((stop_deg - start_deg) / step_deg + 1.4f);
  for (int k = 0; k < npt; ++k) {
    const float t = static_cast<float>(k) * step_deg + start_deg;
    cut.angle_deg.push_back(t);
    const float theta = std::fabs(t) * kDegToRad;
    const float phi = (t < 0.0f ? phi_deg + 180.0f : phi_deg) * kDegToRad;
    cut.directions.push_back(pattern::direction_from_angles(theta, phi));
  }
  return cut;
}

EmbeddedPatterns embedded_patterns(const ArrayLayout& layout, const NetworkSolver& network,
                                   const ElementPattern& element, std::span<const pattern::Direction> directions,
                                   std::span<const int> elements, int code, int threads,
                                   const numeric::Progress& progress) {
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
  SourcePower total;
  std::vector<SourcePower> driven(elements.size());
  out.element_db.assign(elements.size(), std::vector<float>(nd));
  std::vector<numeric::Complex> unit, columns;
  for (int first = 1; first <= n; first += kBlock) {
    const int count = std::min(kBlock, n - first + 1);
    unit.assign(static_cast<std::size_t>(count) * un, {0.0f, 0.0f});
    for (int c = 0; c < count; ++c) unit[static_cast<std::size_t>(c) * un + static_cast<std::size_t>(first - 1 + c)] = {1.0f, 0.0f};
    columns.resize(unit.size());
    network.solve(unit, columns, count, threads);
    for (int m = first; m < first + count; ++m) {
      const auto at = static_cast<std::size_t>(m - first) * un;
      const SourcePower p = source_power(network, std::span<const numeric::Complex>(unit).subspan(at, un),
                                         std::span<const numeric::Complex>(columns).subspan(at, un));
      total += p;
      for (std::size_t k = 0; k < elements.size(); ++k)
        if (elements[k] == m) driven[k] = p;
    }
    // Output of driven element m (in this block) in direction d.
    const auto output = [&](int m, std::size_t d) {
      const std::span<const numeric::Complex> x =
          std::span<const numeric::Complex>(columns).subspan(static_cast<std::size_t>(m - first) * un, un);
      const pattern::Direction& dir = directions[d];
      const numeric::Complex s = pattern::array_sum(layout.radiating(x), dir.u, dir.v, dir.w);
      const pattern::FarField e = ElementPattern::array_field(element_field[d], s);
      return pattern::OUTCC(code, e.eth, e.eph);
    };
    numeric::run_parts(nd, threads, [&](std::size_t d) {
      for (int m = first; m < first + count; ++m) {
        const numeric::Complex o = output(m, d);
        sum[d] += static_cast<double>(o.re) * o.re + static_cast<double>(o.im) * o.im;
      }
      for (std::size_t k = 0; k < elements.size(); ++k) {
        if (elements[k] < first || elements[k] >= first + count) continue;
        float phase = 0.0f;
        pattern::PMAGC(output(elements[k], d), out.element_db[k][d], phase);
      }
    });
    if (progress) progress(static_cast<double>(first + count - 1) / n);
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
  add_dbi(layout, network, element, driven, total, threads, out);
  return out;
}

}  // namespace array
