#include "array/beam_figures.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "numeric/parallel.hpp"

namespace array {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = 180.0 / kPi;

struct V3 {
  double x, y, z;
};

// Normalises r, which must not be the zero vector. The clamp keeps acos from returning NaN when
// rounding puts z just past 1.
pattern::Direction direction_of(const V3& r) {
  pattern::Direction d;
  const double len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  const double x = r.x / len, y = r.y / len, z = std::clamp(r.z / len, -1.0, 1.0);
  d.u = static_cast<float>(x);
  d.v = static_cast<float>(y);
  d.w = static_cast<float>(z);
  d.theta = static_cast<float>(std::acos(z));
  // At the zenith the azimuth is undefined, and atan2 could give 0 or pi depending on the signs of
  // the zeros; phi is pinned to 0 there.
  d.phi = static_cast<float>(x == 0.0 && y == 0.0 ? 0.0 : std::atan2(y, x));
  return d;
}

// The unit vectors r, theta hat, phi hat of the scan direction.
struct Frame {
  V3 r, th, ph;
};
// The frame stays well defined at theta = 0: theta hat is then (cos phi, sin phi, 0), so phi still
// fixes which way each principal plane runs.
Frame scan_frame(ScanAngle scan) {
  const double t = scan.theta_deg / kDeg, p = scan.phi_deg / kDeg;
  return {{std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)},
          {std::cos(t) * std::cos(p), std::cos(t) * std::sin(p), -std::sin(t)},
          {-std::sin(p), std::cos(p), 0.0}};
}

// Rotates the scan direction by t_deg towards theta hat (plane 0) or phi hat (other values). In
// plane 0 the angle adds to theta: a scan at 30 degrees with t = 20 gives 50, while t = -50 gives
// 20 degrees from the zenith on the opposite side. The result has unit length because the two
// vectors are orthonormal.
V3 plane_vector(ScanAngle scan, int plane, double t_deg) {
  const Frame f = scan_frame(scan);
  const V3& s = plane == 0 ? f.th : f.ph;
  const double c = std::cos(t_deg / kDeg), n = std::sin(t_deg / kDeg);
  return {c * f.r.x + n * s.x, c * f.r.y + n * s.y, c * f.r.z + n * s.z};
}

// Zero, negative and NaN ratios all fail the comparison and give -inf, so a null never reaches
// log10.
double to_db(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -INFINITY; }

// The samples of a principal-plane cut over the upper hemisphere.
struct Cut {
  std::vector<double> t;  // degrees from the scan direction
  std::vector<double> p;  // |E|^2
  std::vector<V3> r;
};

Cut sample_cut(const RadiatingArray& a, ScanAngle scan, int plane, double step_deg, int threads) {
  Cut c;
  const int half = static_cast<int>(std::ceil(180.0 / step_deg));
  for (int k = -half; k <= half; ++k) {
    const double t = k * step_deg;
    const V3 r = plane_vector(scan, plane, t);
    if (r.z < -1e-12 || std::fabs(t) > 180.0) continue;
    c.t.push_back(t);
    c.r.push_back(r);
  }
  std::vector<pattern::Direction> directions(c.r.size());
  for (std::size_t i = 0; i < c.r.size(); ++i) directions[i] = direction_of(c.r[i]);
  c.p.resize(c.t.size());
  a.powers(directions, c.p, threads);
  return c;
}

// The sample of the largest power reached by climbing from sample k.
std::size_t climb(const std::vector<double>& p, std::size_t k) {
  for (;;) {
    if (k + 1 < p.size() && p[k + 1] > p[k]) ++k;
    else if (k > 0 && p[k - 1] > p[k]) --k;
    else return k;
  }
}

// Samples from `peak` down to the lowest point on each side: the lobe of that peak.
void flood_line(const std::vector<double>& p, std::size_t peak, std::vector<bool>& taken) {
  taken[peak] = true;
  for (std::size_t k = peak; k + 1 < p.size() && p[k + 1] <= p[k]; ++k) taken[k + 1] = true;
  for (std::size_t k = peak; k > 0 && p[k - 1] <= p[k]; --k) taken[k - 1] = true;
}

// The largest power on the segment [a, b] of the plane (golden section).
double refine_peak(const RadiatingArray& arr, ScanAngle scan, int plane, double a, double b, double& at) {
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  auto f = [&](double t) { return arr.power(direction_of(plane_vector(scan, plane, t))); };
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = f(c), fd = f(d);
  for (int it = 0; it < 60; ++it) {
    if (fc > fd) {
      b = d, d = c, fd = fc, c = b - g * (b - a), fc = f(c);
    } else {
      a = c, c = d, fc = fd, d = a + g * (b - a), fd = f(d);
    }
  }
  at = (a + b) / 2.0;
  return f(at);
}

// The angle between samples i (above half power) and j (below) where the power is `level`.
double half_power_crossing(const RadiatingArray& arr, ScanAngle scan, int plane, double above, double below,
                           double level) {
  for (int it = 0; it < 60; ++it) {
    const double mid = (above + below) / 2.0;
    if (arr.power(direction_of(plane_vector(scan, plane, mid))) >= level) above = mid;
    else below = mid;
  }
  return (above + below) / 2.0;
}

// Is the lobe at (u, v) (or, for a line lattice, its cone) met by the direction r?
bool meets_lobe(const Lattice& l, const GratingLobe& g, const V3& r, double tolerance) {
  if (l.dimension == 1) {
    const double len = std::hypot(l.a1[0], l.a1[1]);
    const double ax = l.a1[0] / len, ay = l.a1[1] / len;
    const double beyond = std::max(0.0, std::fabs(g.u * ax + g.v * ay) - 1.0);
    return std::fabs((r.x - g.u) * ax + (r.y - g.v) * ay) < tolerance + beyond;
  }
  // A lobe centre outside the unit circle can't be reached by a visible direction, so the
  // tolerance grows by its distance from the circle. With g at (1.05, 0), beyond is 0.05 and the
  // horizon point (1, 0) still matches.
  const double beyond = std::max(0.0, std::hypot(g.u, g.v) - 1.0);
  return std::hypot(r.x - g.u, r.y - g.v) < tolerance + beyond;
}

// What a sidelobe search along a principal plane reads.
struct SidelobeSearch {
  const RadiatingArray& array;
  ScanAngle scan;
  const Lattice& lattice;
  double step_deg;
};

// The highest lobe of the cut `c` outside the main beam (its peak at sample kp) and
// outside every lobe of `set_aside` the cut meets.
SidelobePeak plane_sidelobe(const SidelobeSearch& s, int plane, const Cut& c, std::size_t kp,
                            std::span<const GratingLobe> set_aside, double p_peak) {
  std::vector<bool> taken(c.p.size(), false);
  flood_line(c.p, kp, taken);
  // Two cut steps in radians, which bounds the u-v distance between samples two apart; a step of
  // 0.1 degrees gives about 0.0035.
  const double tolerance = 2.0 * s.step_deg / kDeg;
  for (const GratingLobe& g : set_aside) {
    for (std::size_t k = 0; k < c.p.size(); ++k) {
      // A matching sample may sit on the flank of a lobe, so it climbs to the peak before
      // flooding; the flood then covers both sides of the lobe.
      if (!taken[k] && meets_lobe(s.lattice, g, c.r[k], tolerance)) flood_line(c.p, climb(c.p, k), taken);
    }
  }
  SidelobePeak peak;
  std::size_t best = c.p.size();
  for (std::size_t k = 0; k < c.p.size(); ++k) {
    if (!taken[k] && (best == c.p.size() || c.p[k] > c.p[best])) best = k;
  }
  // With every sample taken there is no sidelobe, and the default level of -inf is returned.
  if (best == c.p.size()) return peak;
  double at = c.t[best];
  // At an end of the cut the missing neighbour is replaced by the sample itself, so the refinement
  // never leaves the sampled range.
  const double lo = best > 0 ? c.t[best - 1] : c.t[best], hi = best + 1 < c.t.size() ? c.t[best + 1] : c.t[best];
  // Taking the larger value means refinement can't lower the sampled level.
  const double level = std::max(c.p[best], refine_peak(s.array, s.scan, plane, lo, hi, at));
  peak.level_db = to_db(level / p_peak);
  const pattern::Direction d = principal_plane_direction(s.scan, plane, at);
  peak.theta_deg = static_cast<float>(d.theta * kDeg);
  peak.phi_deg = static_cast<float>(d.phi * kDeg);
  return peak;
}

SidelobePeak higher(const SidelobePeak& a, const SidelobePeak& b) { return a.level_db >= b.level_db ? a : b; }

// |E|^2 on a u-v grid over the visible disk, about 8 points across each lobe (-1 outside
// the disk).
struct UvMap {
  // Grid points per side; the grid spans -1 to 1 in both u and v.
  int n = 0;
  double h = 0.0;
  std::vector<double> p;
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i); }
};

UvMap sample_uv_map(const RadiatingArray& array, double extent, int threads) {
  UvMap m;
  const double spacing = std::min(0.01, 1.0 / (8.0 * extent));
  m.n = std::min(401, static_cast<int>(std::ceil(2.0 / spacing)) + 1);
  m.h = 2.0 / (m.n - 1);
  m.p.assign(static_cast<std::size_t>(m.n) * static_cast<std::size_t>(m.n), -1.0);
  std::vector<pattern::Direction> directions;
  std::vector<std::size_t> at;
  for (int j = 0; j < m.n; ++j)
    for (int i = 0; i < m.n; ++i) {
      const double u = -1.0 + m.h * i, v = -1.0 + m.h * static_cast<double>(j);
      const double w2 = 1.0 - u * u - v * v;
      if (w2 < 0.0) continue;
      directions.push_back(direction_of({u, v, std::sqrt(w2)}));
      at.push_back(m.at(i, j));
    }
  std::vector<double> p(directions.size());
  array.powers(directions, p, threads);
  for (std::size_t k = 0; k < p.size(); ++k) m.p[at[k]] = p[k];
  return m;
}

// Neighbour offsets, read in pairs. The four axis moves must come first: the pattern search in
// map_sidelobe uses only those, while climbing and flooding use all eight.
constexpr int kDi[] = {1, -1, 0, 0, 1, 1, -1, -1}, kDj[] = {0, 0, 1, -1, 1, -1, 1, -1};

// The grid point of the largest power reached by climbing from k.
std::size_t climb_map(const UvMap& m, std::size_t k) {
  for (;;) {
    std::size_t best = k;
    const int i = static_cast<int>(k % static_cast<std::size_t>(m.n)), j = static_cast<int>(k / static_cast<std::size_t>(m.n));
    for (int d = 0; d < 8; ++d) {
      const int ii = i + kDi[d], jj = j + kDj[d];
      if (ii < 0 || jj < 0 || ii >= m.n || jj >= m.n) continue;
      if (m.p[m.at(ii, jj)] > m.p[best]) best = m.at(ii, jj);
    }
    if (best == k) return k;
    k = best;
  }
}

// Marks the lobe whose peak is `seed`: every point reached going down from it.
void flood_map(const UvMap& m, std::size_t seed, std::vector<bool>& taken) {
  if (m.p[seed] < 0.0 || taken[seed]) return;
  std::deque<std::size_t> todo{seed};
  taken[seed] = true;
  while (!todo.empty()) {
    const std::size_t k = todo.front();
    todo.pop_front();
    const int i = static_cast<int>(k % static_cast<std::size_t>(m.n)), j = static_cast<int>(k / static_cast<std::size_t>(m.n));
    for (int d = 0; d < 8; ++d) {
      const int ii = i + kDi[d], jj = j + kDj[d];
      if (ii < 0 || jj < 0 || ii >= m.n || jj >= m.n) continue;
      const std::size_t o = m.at(ii, jj);
      if (!taken[o] && m.p[o] >= 0.0 && m.p[o] <= m.p[k]) {
        taken[o] = true;
        todo.push_back(o);
      }
    }
  }
}

// The highest lobe of the map outside the main beam and the lobes of `set_aside`, its
// peak refined by a pattern search within the grid cell around it.
SidelobePeak map_sidelobe(const RadiatingArray& array, const UvMap& m, ScanAngle scan, const Lattice& lattice,
                          std::span<const GratingLobe> set_aside, double peak_power) {
  const std::size_t nn = m.p.size();
  std::vector<bool> taken(nn, false);
  const Frame fr = scan_frame(scan);
  auto cell = [&](double u, double v) {
    const int i = std::clamp(static_cast<int>(std::lround((u + 1.0) / m.h)), 0, m.n - 1);
    const int j = std::clamp(static_cast<int>(std::lround((v + 1.0) / m.h)), 0, m.n - 1);
    return m.at(i, j);
  };
  // The main beam is the lobe reached by climbing from the grid point nearest the scan direction,
  // so a beam peak slightly off the scan angle is still excluded.
  flood_map(m, climb_map(m, cell(fr.r.x, fr.r.y)), taken);
  for (const GratingLobe& g : set_aside) {
    for (std::size_t k = 0; k < nn; ++k) {
      if (taken[k] || m.p[k] < 0.0) continue;
      const double u = -1.0 + m.h * static_cast<double>(k % static_cast<std::size_t>(m.n));
      const double v = -1.0 + m.h * static_cast<double>(k / static_cast<std::size_t>(m.n));
      // One grid step is enough tolerance, because the nearest grid point is at most 0.71 steps
      // from a lobe centre inside the grid.
      if (meets_lobe(lattice, g, {u, v, 0.0}, m.h)) flood_map(m, climb_map(m, k), taken);
    }
  }
  std::size_t best = nn;
  for (std::size_t k = 0; k < nn; ++k) {
    if (!taken[k] && m.p[k] >= 0.0 && (best == nn || m.p[k] > m.p[best])) best = k;
  }
  SidelobePeak peak;
  if (best == nn) return peak;
  double u = -1.0 + m.h * static_cast<double>(best % static_cast<std::size_t>(m.n));
  double v = -1.0 + m.h * static_cast<double>(best / static_cast<std::size_t>(m.n));
  double level = m.p[best];
  auto at = [&](double uu, double vv) {
    const double w2 = 1.0 - uu * uu - vv * vv;
    // Trial points beyond the horizon return -1 and so can't replace the current level.
    return w2 < 0.0 ? -1.0 : array.power(direction_of({uu, vv, std::sqrt(w2)}));
  };
  const double u0 = u, v0 = v;
  // Takes the first axis move that raises the power and halves the step when none does. The steps
  // tried run from h/2 down to h/128.
  for (double s = m.h / 2.0; s > m.h / 256.0;) {
    bool moved = false;
    for (int d = 0; d < 4; ++d) {
      // The search stays within the grid cell around its start, on the lobe it began on.
      if (std::fabs(u + s * kDi[d] - u0) > m.h || std::fabs(v + s * kDj[d] - v0) > m.h) continue;
      const double val = at(u + s * kDi[d], v + s * kDj[d]);
      if (val > level) {
        level = val, u += s * kDi[d], v += s * kDj[d], moved = true;
        break;
      }
    }
    if (!moved) s /= 2.0;
  }
  peak.level_db = to_db(level / peak_power);
  const pattern::Direction d = direction_of({u, v, std::sqrt(std::max(0.0, 1.0 - u * u - v * v))});
  peak.theta_deg = static_cast<float>(d.theta * kDeg);
  peak.phi_deg = static_cast<float>(d.phi * kDeg);
  return peak;
}

}  // namespace

// Call after beam_figures: the realized gain is computed from the directivity already stored in f.
void add_port_balance(BeamFigures& f, const PortPowerBalance& balance) {
  f.accepted_share = balance.accepted_share();
  f.realized_gain_db = realized_gain_db(f.directivity, balance);
}

double RadiatingArray::power(const pattern::Direction& d) const {
  const numeric::Complex s = array_sum ? array_sum(d) : pattern::array_sum(layout->radiating(currents), d.u, d.v, d.w);
  return power_of(ElementPattern::array_field(element.field(d), s));
}

void RadiatingArray::powers(std::span<const pattern::Direction> directions, std::span<double> out, int threads) const {
  const std::size_t n = std::min(directions.size(), out.size());
  constexpr std::size_t kChunk = 256;  // directions per part of the element fields
  const std::size_t parts = (n + kChunk - 1) / kChunk;
  if (array_sum) {
    numeric::run_parts(parts, threads, [&](std::size_t p) {
      for (std::size_t i = p * kChunk; i < std::min(n, (p + 1) * kChunk); ++i) out[i] = power(directions[i]);
    });
    return;
  }
  std::vector<numeric::Complex> sums(n);
  pattern::array_sums(layout->radiating(currents), directions.first(n), sums, threads);
  numeric::run_parts(parts, threads, [&](std::size_t p) {
    for (std::size_t i = p * kChunk; i < std::min(n, (p + 1) * kChunk); ++i)
      out[i] = power_of(ElementPattern::array_field(element.field(directions[i]), sums[i]));
  });
}

pattern::Direction principal_plane_direction(ScanAngle scan, int plane, double t_deg) {
  return direction_of(plane_vector(scan, plane, t_deg));
}

double radiated_power(const RadiatingArray& array, const HemisphereQuadrature& q, int threads,
                      const numeric::Progress& progress) {
  const std::size_t rows = static_cast<std::size_t>(q.theta_nodes), cols = static_cast<std::size_t>(q.phi_nodes);
  std::vector<double> power(rows * cols);
  // A block of directions at a time (about 2^26 element terms) with a report between:
  // each direction's power is its own, so the bits are those of one pass.
  const std::size_t count = power.size();
  const std::size_t elements = std::max<std::size_t>(1, static_cast<std::size_t>(array.layout->size()));
  const std::size_t block = progress ? std::max<std::size_t>(4096, (std::size_t{1} << 26) / elements) : count;
  for (std::size_t first = 0; first < count; first += block) {
    const std::size_t n = std::min(block, count - first);
    array.powers(std::span(q.directions).subspan(first, n), std::span(power).subspan(first, n), threads);
    if (progress) progress(static_cast<double>(first + n) / static_cast<double>(count));
  }
  // Row by row, then the rows in order: the sums as they were when each row was a part.
  double total = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    double s = 0.0;
    for (std::size_t j = 0; j < cols; ++j) s += q.weights[i * cols + j] * power[i * cols + j];
    total += s;
  }
  return total;
}

namespace {

// What every step of the figures reads: the radiating array, the scan, its lattice and the
// array's extent in wavelengths.
struct FigureContext {
  const RadiatingArray& array;
  ScanAngle scan;
  const FigureOptions& options;
  double extent = 0.0;
  Lattice lattice;
};

// The hemisphere rule of the options' sizes, or one sized from the extent.
HemisphereQuadrature rule_of(const FigureOptions& options, double extent) {
  return options.theta_nodes > 0 && options.phi_nodes > 0 ? hemisphere_quadrature(options.theta_nodes, options.phi_nodes)
                                                          : hemisphere_quadrature_for_extent(extent);
}

// Directivity over the hemisphere rule of the options (given, or made here).
void directivity_step(const FigureContext& c, float efficiency, BeamFigures& f) {
  HemisphereQuadrature made;
  if (!c.options.quadrature) made = rule_of(c.options, c.extent);
  const HemisphereQuadrature& q = c.options.quadrature ? *c.options.quadrature : made;
  f.theta_nodes = q.theta_nodes;
  f.phi_nodes = q.phi_nodes;
  const numeric::Progress& watched = c.options.progress;
  const double total = radiated_power(c.array, q, c.options.threads,
                                      watched ? numeric::Progress([&watched](double s) { watched(s / 3.0); })
                                              : numeric::Progress());
  const pattern::Direction beam = direction_of(scan_frame(c.scan).r);
  f.directivity = total > 0.0 ? 4.0 * kPi * c.array.power(beam) / total : 0.0;
  f.directivity_db = to_db(f.directivity);
  f.efficiency = efficiency;
  f.directivity_efficiency_db = to_db(f.directivity * efficiency);
}

// The half-power beamwidth of the main beam (its peak at sample kp of the cut, refined to
// t_peak, power p_peak) in `plane`; NaN when the cut has no half-power point on a side.
double beamwidth_in_plane(const FigureContext& c, int plane, const Cut& cut, std::size_t kp, double t_peak,
                          double p_peak) {
  const double half = p_peak / 2.0;
  std::size_t r = kp, l = kp;
  while (r + 1 < cut.p.size() && cut.p[r + 1] >= half) ++r;
  while (l > 0 && cut.p[l - 1] >= half) --l;
  if (r + 1 >= cut.p.size() || l == 0) return NAN;
  const double right = half_power_crossing(c.array, c.scan, plane, std::max(cut.t[r], t_peak), cut.t[r + 1], half);
  const double left = half_power_crossing(c.array, c.scan, plane, std::min(cut.t[l], t_peak), cut.t[l - 1], half);
  return right - left;
}

// Beamwidth and sidelobes in the two principal planes; returns the largest beam power met.
double principal_plane_step(const FigureContext& c, std::span<const GratingLobe> set_aside, BeamFigures& f) {
  const double kd = 2.0 * kPi * c.extent;
  const double step = std::min(0.1, 10.0 / (kd + 1.0));
  double peak_power = c.array.power(direction_of(scan_frame(c.scan).r));
  for (int plane = 0; plane < 2; ++plane) {
    const Cut cut = sample_cut(c.array, c.scan, plane, step, c.options.threads);
    if (cut.t.empty()) continue;
    std::size_t k0 = 0;
    for (std::size_t k = 0; k < cut.t.size(); ++k) {
      if (std::fabs(cut.t[k]) < std::fabs(cut.t[k0])) k0 = k;
    }
    const std::size_t kp = climb(cut.p, k0);
    double t_peak = cut.t[kp];
    const double lo = kp > 0 ? cut.t[kp - 1] : cut.t[kp], hi = kp + 1 < cut.t.size() ? cut.t[kp + 1] : cut.t[kp];
    const double p_peak = std::max(cut.p[kp], refine_peak(c.array, c.scan, plane, lo, hi, t_peak));
    peak_power = std::max(peak_power, p_peak);
    const auto p = static_cast<std::size_t>(plane);
    f.beamwidth_deg[p] = beamwidth_in_plane(c, plane, cut, kp, t_peak, p_peak);
    SidelobeSearch search{c.array, c.scan, c.lattice, step};
    f.plane_sidelobe[p] = plane_sidelobe(search, plane, cut, kp, {}, p_peak);
    f.plane_sidelobe_besides_grating[p] = plane_sidelobe(search, plane, cut, kp, set_aside, p_peak);
  }
  return peak_power;
}

// The peak sidelobe over the hemisphere (the u-v map), or the higher of the two planes'.
void hemisphere_sidelobe_step(const FigureContext& c, std::span<const GratingLobe> set_aside, double peak_power,
                              BeamFigures& f) {
  if (c.options.sidelobe_map) {
    const UvMap map = sample_uv_map(c.array, c.extent, c.options.threads);
    f.sidelobe = map_sidelobe(c.array, map, c.scan, c.lattice, {}, peak_power);
    f.sidelobe_besides_grating = map_sidelobe(c.array, map, c.scan, c.lattice, set_aside, peak_power);
  } else {
    f.sidelobe = higher(f.plane_sidelobe[0], f.plane_sidelobe[1]);
    f.sidelobe_besides_grating = higher(f.plane_sidelobe_besides_grating[0], f.plane_sidelobe_besides_grating[1]);
  }
}

}  // namespace

HemisphereQuadrature figure_quadrature(const ArrayLayout& layout, const FigureOptions& options) {
  return rule_of(options, std::max(array_extent_wavelengths(layout), 0.5));
}

BeamFigures beam_figures(const RadiatingArray& array, ScanAngle scan, float efficiency, const FigureOptions& options) {
  if (!array.array_sum && options.array_sums) {
    RadiatingArray summed = array;
    summed.array_sum = options.array_sums(array.currents);
    return beam_figures(summed, scan, efficiency, options);
  }
  BeamFigures f;
  f.scan = scan;
  const FigureContext c{array, scan, options, std::max(array_extent_wavelengths(*array.layout), 0.5),
                        find_lattice(*array.layout)};
  directivity_step(c, efficiency, f);
  if (options.progress) options.progress(1.0 / 3.0);
  f.grating_lobes = grating_lobes(c.lattice, scan);
  f.grating_onset_deg = grating_lobe_onset_deg(c.lattice, scan.phi_deg);
  // Lobes set aside in the sidelobe search besides the grating lobes: the visible ones and
  // those just beyond the horizon whose skirts reach into visible space (about a
  // beamwidth, lambda/D, in u-v).
  const std::vector<GratingLobe> set_aside = grating_lobes(c.lattice, scan, 1.0 / c.extent);
  const double peak_power = principal_plane_step(c, set_aside, f);
  if (options.progress) options.progress(2.0 / 3.0);
  hemisphere_sidelobe_step(c, set_aside, peak_power, f);
  if (options.progress) options.progress(1.0);
  return f;
}

}  // namespace array
