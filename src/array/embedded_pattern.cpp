#include "array/embedded_pattern.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "array/beam_figures.hpp"
#include "array/port_power.hpp"
#include "numeric/parallel.hpp"
#include "pattern/polarisation.hpp"

namespace array {
namespace {

constexpr float kDegToRad = 0.017453292f;

// The floor joins on smoothly, as a power of 1e-24 is itself -240 dB, and it keeps a null from
// giving minus infinity.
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

namespace {

// The elements driven: every one, or the sample's with the asked ones, rising.
std::vector<int> driven_elements(int n, std::span<const int> elements, const ElementSample* sample) {
  std::vector<int> driven;
  if (!sample) {
    for (int m = 1; m <= n; ++m) driven.push_back(m);
    return driven;
  }
  driven = sample->elements;
  driven.insert(driven.end(), elements.begin(), elements.end());
  std::sort(driven.begin(), driven.end());
  driven.erase(std::unique(driven.begin(), driven.end()), driven.end());
  return driven;
}

// The unit excitations of a block solved: by the network, or its columns shared out over
// the network's workers (one thread each), each column the same bits as alone.
void solve_block(const NetworkSolver& network, const std::vector<std::unique_ptr<NetworkSolver>>& workers,
                 std::span<const numeric::Complex> unit, std::span<numeric::Complex> columns, std::size_t count,
                 int threads) {
  if (workers.empty()) {
    network.solve(unit, columns, static_cast<int>(count), threads);
    return;
  }
  const auto n = static_cast<std::size_t>(network.size());
  numeric::run_parts(workers.size(), static_cast<int>(workers.size()), [&](std::size_t w) {
    for (std::size_t c = w; c < count; c += workers.size())
      workers[w]->solve(unit.subspan(c * n, n), columns.subspan(c * n, n), 1, 1);
  });
  for (const auto& w : workers) w->settle();
}

// What the driven elements leave for the average: the sum of their power patterns over
// all elements, or each sampled element's pattern and source powers.
struct AverageParts {
  std::vector<double> sum;                  // per direction, every element
  SourcePower total;
  std::vector<double> sampled;              // [s * directions + d], s in the sample's order
  std::vector<double> accepted, available;  // per sampled element
};

// The sampled average with its interval (SampledAverage) on the absolute scale, in dB.
void add_sampled_average(const ElementSample& sample, std::size_t nd, const AverageParts& parts,
                         EmbeddedPatterns& out) {
  SampledAverage a;
  a.drawn = sample.size();
  a.population = sample.population;
  a.strata = sample.strata();
  std::vector<double> y(static_cast<std::size_t>(sample.size()));
  for (std::size_t d = 0; d < nd; ++d) {
    for (std::size_t s = 0; s < y.size(); ++s) y[s] = parts.sampled[s * nd + d];
    const SampleEstimate e = stratified_mean(sample, y);
    out.average_db[d] = db_of_power(e.mean);
    a.relative_error.push_back(e.mean > 0.0 ? static_cast<float>(e.standard_error / e.mean) : 0.0f);
    a.low_db.push_back(db_of_power(e.mean - kSampleConfidenceZ * e.standard_error));
    a.high_db.push_back(db_of_power(e.mean + kSampleConfidenceZ * e.standard_error));
  }
  out.sampled = std::move(a);
}

// The gain's interval: the ratio of the mean power pattern to the mean source power, both
// estimated from the sample, in dBi with the offset of unit power.
void add_sampled_dbi(const ElementSample& sample, std::size_t nd, const AverageParts& parts, double lone,
                     EmbeddedPatterns& out) {
  SampledAverage& a = *out.sampled;
  std::vector<double> y(static_cast<std::size_t>(sample.size()));
  for (std::size_t d = 0; d < nd; ++d) {
    for (std::size_t s = 0; s < y.size(); ++s) y[s] = parts.sampled[s * nd + d];
    for (const auto& [power, low, high] : {std::tuple{&parts.accepted, &a.low_dbi, &a.high_dbi},
                                           std::tuple{&parts.available, &a.low_realized_dbi, &a.high_realized_dbi}}) {
      const SampleEstimate r = stratified_ratio(sample, y, *power);
      const float offset = dbi_offset(lone, 1.0);
      const float lo = db_of_power(r.mean - kSampleConfidenceZ * r.standard_error);
      const float hi = db_of_power(r.mean + kSampleConfidenceZ * r.standard_error);
      low->push_back(lo > -240.0f ? lo + offset : lo);
      high->push_back(hi > -240.0f ? hi + offset : hi);
    }
  }
}

}  // namespace

namespace {

// What every block of driven elements reads: the array, its network and workers, the
// element's field in each direction, the elements driven and each one's place in the sample.
struct Driving {
  const ArrayLayout& layout;
  const NetworkSolver& network;
  std::span<const pattern::Direction> directions;
  std::span<const int> elements;
  int code, threads;
  const ElementSample* sample;
  std::vector<pattern::FarField> element_field;
  std::vector<int> driven;
  std::vector<int> sample_place;  // -1: not in the sample
  std::vector<std::unique_ptr<NetworkSolver>> workers;
};

constexpr std::size_t kBlock = 64;

// The currents of the driven elements first, ... of the block alone (columns of YMUT^-1),
// their source powers, and their outputs added to the average in element order (or kept
// for the sample's estimate) and to the asked elements' patterns.
void drive_block(const Driving& in, std::size_t first, std::vector<SourcePower>& powers, AverageParts& parts,
                 EmbeddedPatterns& out) {
  const auto un = static_cast<std::size_t>(in.network.size());
  const std::size_t nd = in.directions.size(), count = std::min(kBlock, in.driven.size() - first);
  std::vector<numeric::Complex> unit(count * un, {0.0f, 0.0f}), columns(count * un);
  for (std::size_t c = 0; c < count; ++c) unit[c * un + static_cast<std::size_t>(in.driven[first + c] - 1)] = {1.0f, 0.0f};
  solve_block(in.network, in.workers, unit, columns, count, in.threads);
  // The asked elements (their places in `elements`) driven at place c of the block.
  std::vector<std::vector<std::size_t>> asked(count);
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t at = c * un;
    const SourcePower p = source_power(in.network, std::span<const numeric::Complex>(unit).subspan(at, un),
                                       std::span<const numeric::Complex>(columns).subspan(at, un));
    parts.total += p;
    if (const int s = in.sample_place[first + c]; s >= 0) {
      parts.accepted[static_cast<std::size_t>(s)] = p.accepted;
      parts.available[static_cast<std::size_t>(s)] = p.available;
    }
    for (std::size_t k = 0; k < in.elements.size(); ++k)
      if (in.elements[k] == in.driven[first + c]) powers[k] = p, asked[c].push_back(k);
  }
  // Output of the element driven at place c of this block in direction d.
  const auto output = [&](std::size_t c, std::size_t d) {
    const std::span<const numeric::Complex> x = std::span<const numeric::Complex>(columns).subspan(c * un, un);
    const pattern::Direction& dir = in.directions[d];
    const numeric::Complex s = pattern::array_sum(in.layout.radiating(x), dir.u, dir.v, dir.w);
    const pattern::FarField e = ElementPattern::array_field(in.element_field[d], s);
    return pattern::OUTCC(in.code, e.eth, e.eph);
  };
  numeric::run_parts(nd, in.threads, [&](std::size_t d) {
    for (std::size_t c = 0; c < count; ++c) {
      const numeric::Complex o = output(c, d);
      const double power = static_cast<double>(o.re) * o.re + static_cast<double>(o.im) * o.im;
      if (!in.sample) parts.sum[d] += power;
      else if (const int s = in.sample_place[first + c]; s >= 0) parts.sampled[static_cast<std::size_t>(s) * nd + d] = power;
      for (std::size_t k : asked[c]) {
        float phase = 0.0f;
        pattern::PMAGC(o, out.element_db[k][d], phase);
      }
    }
  });
}

}  // namespace

EmbeddedPatterns embedded_patterns(const ArrayLayout& layout, const NetworkSolver& network,
                                   const ElementPattern& element, std::span<const pattern::Direction> directions,
                                   std::span<const int> elements, int code, int threads,
                                   const numeric::Progress& progress, const ElementSample* sample) {
  const int n = network.size();
  const std::size_t nd = directions.size();
  if (sample && sample->population != n) throw std::invalid_argument("the sample is not of this array");
  EmbeddedPatterns out;
  out.elements.assign(elements.begin(), elements.end());
  Driving in{layout, network, directions, elements, code, threads, sample, std::vector<pattern::FarField>(nd),
             driven_elements(n, elements, sample), {}, workers_of(network, std::min(kSolvesAtOnce, numeric::worker_count(threads)))};
  for (std::size_t d = 0; d < nd; ++d) in.element_field[d] = element.field(directions[d]);
  in.sample_place.assign(in.driven.size(), -1);
  if (sample)
    for (std::size_t i = 0, s = 0; i < in.driven.size(); ++i)
      if (s < sample->elements.size() && sample->elements[s] == in.driven[i]) in.sample_place[i] = static_cast<int>(s++);
  AverageParts parts;
  parts.sum.assign(nd, 0.0);
  if (sample) {
    parts.sampled.assign(static_cast<std::size_t>(sample->size()) * nd, 0.0);
    parts.accepted.assign(static_cast<std::size_t>(sample->size()), 0.0);
    parts.available = parts.accepted;
  }
  std::vector<SourcePower> powers(elements.size());
  out.element_db.assign(elements.size(), std::vector<float>(nd));
  for (std::size_t first = 0; first < in.driven.size(); first += kBlock) {
    drive_block(in, first, powers, parts, out);
    if (progress)
      progress(static_cast<double>(std::min(first + kBlock, in.driven.size())) / static_cast<double>(in.driven.size()));
  }

  out.average_db.assign(nd, -240.0f);
  out.isolated_db.assign(nd, -240.0f);
  // The element alone at the origin, fed by the same unit source.
  const numeric::Complex x0 = numeric::Complex{1.0f, 0.0f} / network.diagonal(1);
  for (std::size_t d = 0; d < nd; ++d) {
    out.average_db[d] = db_of_power(parts.sum[d] / n);
    const pattern::FarField e = ElementPattern::array_field(in.element_field[d], x0);
    float phase = 0.0f;
    pattern::PMAGC(pattern::OUTCC(code, e.eth, e.eph), out.isolated_db[d], phase);
  }
  if (!sample) {
    add_dbi(layout, network, element, powers, parts.total, threads, out);
    return out;
  }
  add_sampled_average(*sample, nd, parts, out);
  SourcePower mean;
  mean.accepted = stratified_mean(*sample, parts.accepted).mean * n;
  mean.available = stratified_mean(*sample, parts.available).mean * n;
  add_dbi(layout, network, element, powers, mean, threads, out);
  add_sampled_dbi(*sample, nd, parts, lone_far_field_per_unit(layout, network, element, threads), out);
  return out;
}

}  // namespace array
