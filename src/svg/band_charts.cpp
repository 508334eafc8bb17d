#include "band_charts.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "charts.hpp"
#include "svg.hpp"

namespace svg::band {
namespace {

using Direction = std::pair<double, double>;  // scan theta, phi in degrees

constexpr double kPi = 3.141592653589793;
// The VSWR axis ends at the largest VSWR drawn rounded up, within these; above the top
// drawn on the top edge.
constexpr double kLeastVswrTop = 3.0, kMostVswrTop = 6.0;
// The return-loss axis, likewise (dB).
constexpr double kLeastReturnLossTop = 15.0, kMostReturnLossTop = 40.0;
// The maps' colour scale ends at kLeastVswrTop or at this.
constexpr double kMapVswrTop = 5.0;
// Realized gain above directivity by more than the tables' rounding (dB) is flagged.
constexpr double kGainSlackDb = 0.01;

std::string direction_text(const Direction& d) { return "theta = " + num(d.first, 2) + ", phi = " + num(d.second, 2) + " deg"; }

std::string steering_of(const BandTables& t, const ChartOptions& o) {
  const std::string& s = o.steering.empty() ? t.steering : o.steering;
  return s.empty() ? std::string() : ", " + s;
}

std::string cone_text(const ChartOptions& o) {
  return o.scan_cone_deg ? "the scan cone theta <= " + num(*o.scan_cone_deg, 2) + " deg" : "every scan direction";
}

// At most kMostDirections of `all`, spread from the least to the largest theta.
std::vector<Direction> drawn_directions(std::vector<Direction> all, std::optional<double> cone_deg) {
  std::erase_if(all, [&](const Direction& d) { return !within_cone(d.first, cone_deg); });
  if (all.size() <= kMostDirections) return all;
  std::stable_sort(all.begin(), all.end(), [](const Direction& a, const Direction& b) { return a.first < b.first; });
  std::vector<Direction> out;
  for (std::size_t i = 0; i < kMostDirections; ++i) out.push_back(all[i * (all.size() - 1) / (kMostDirections - 1)]);
  return out;
}

// The frequencies of a chart: every frequency of any trace, rising.
std::vector<double> frequencies_of(const std::vector<const VswrTrace*>& traces) {
  std::set<double> f;
  for (const VswrTrace* t : traces) f.insert(t->frequency_ghz.begin(), t->frequency_ghz.end());
  return {f.begin(), f.end()};
}

// `values` of a trace at the chart's frequencies `x`, NaN where the trace has none.
std::vector<double> on_axis(const std::vector<double>& x, const std::vector<double>& f, const std::vector<double>& values) {
  std::vector<double> y(x.size(), NAN);
  for (std::size_t i = 0; i < f.size(); ++i) y[std::lower_bound(x.begin(), x.end(), f[i]) - x.begin()] = values[i];
  return y;
}

double largest_finite(const std::vector<Curve>& curves) {
  double top = -INFINITY;
  for (const Curve& c : curves)
    for (double y : c.y)
      if (std::isfinite(y)) top = std::max(top, y);
  return top;
}

std::vector<Curve> negated(std::vector<Curve> curves) {
  for (Curve& c : curves)
    for (double& y : c.y) y = -y;
  return curves;
}

// How far the beam's theta is from the asked one, in the plane of the asked direction: a
// beam that has passed through broadside (its phi the asked phi + 180) is on the negative side.
double squint_of(const GainRow& r) {
  const double turn = std::fabs(std::remainder(r.beam_phi_deg - r.phi_deg, 360.0));
  const double beam = turn > 90.0 && r.beam_theta_deg > 0.0 ? -r.beam_theta_deg : r.beam_theta_deg;
  return beam - r.theta_deg;
}

struct NamedTrace {
  std::string name;
  VswrTrace trace;
};

// The traces of the VSWR chart: the isolated patch, the centre and the worst element at
// each drawn direction, the worst over the cone; the isolated and worst named with their band.
std::vector<NamedTrace> vswr_traces(const BandTables& t, const ChartOptions& o, std::size_t& directions) {
  std::vector<NamedTrace> out;
  const auto with_band = [](const VswrTrace& tr) {
    return "; VSWR <= 2: " + passband_text(passbands(tr.frequency_ghz, tr.vswr, kVswrLimit));
  };
  const VswrTrace isolated = vswr_trace(t.reflection, "isolated", std::nullopt);
  if (!isolated.frequency_ghz.empty()) out.push_back({"isolated patch" + with_band(isolated), isolated});
  const std::vector<Direction> all = scan_directions(t.reflection);
  const std::vector<Direction> drawn = drawn_directions(all, o.scan_cone_deg);
  directions = all.size();
  for (const Direction& d : drawn) {
    const VswrTrace centre = vswr_trace(t.reflection, "centre", d);
    if (!centre.frequency_ghz.empty())
      out.push_back({"centre element " + std::to_string(centre.element_index) + ", scan " + direction_text(d), centre});
  }
  for (const Direction& d : drawn) {
    const VswrTrace worst = vswr_trace(t.reflection, "worst", d);
    if (!worst.frequency_ghz.empty()) out.push_back({"worst element, scan " + direction_text(d) + with_band(worst), worst});
  }
  if (all.size() > 1) {
    const VswrTrace envelope = worst_over_cone(t.reflection, o.scan_cone_deg);
    if (!envelope.frequency_ghz.empty()) out.push_back({"worst over " + cone_text(o) + with_band(envelope), envelope});
  }
  return out;
}

}  // namespace

std::string vswr_chart_svg(const BandTables& t, const ChartOptions& o) {
  std::size_t directions = 0;
  const std::vector<NamedTrace> traces = vswr_traces(t, o, directions);
  std::vector<const VswrTrace*> all;
  for (const NamedTrace& n : traces) all.push_back(&n.trace);
  LineChart v;
  v.x = frequencies_of(all);
  v.x_label = "frequency (GHz)";
  v.y_label = "VSWR";
  LineChart rl = v;
  rl.y_label = "return loss (dB)";
  for (const NamedTrace& n : traces) {
    v.curves.push_back({n.name, on_axis(v.x, n.trace.frequency_ghz, n.trace.vswr), {}});
    rl.curves.push_back({n.name, on_axis(v.x, n.trace.frequency_ghz, n.trace.return_loss_db), {}});
  }
  const double v_top = largest_finite(v.curves), rl_top = largest_finite(rl.curves);
  v.y_min = 1.0;
  v.y_max = std::clamp(std::isfinite(v_top) ? std::ceil(v_top) : kLeastVswrTop, kLeastVswrTop, kMostVswrTop);
  rl.y_min = 0.0;
  rl.y_max = std::clamp(std::isfinite(rl_top) ? std::ceil(rl_top / 5.0) * 5.0 : kLeastReturnLossTop, kLeastReturnLossTop,
                        kMostReturnLossTop);
  // A perfect match (return loss +Infinity) and a return loss above the axis lie on its top edge.
  for (Curve& c : rl.curves)
    for (double& y : c.y)
      if (y > rl.y_max) y = rl.y_max;
  const std::string shown = directions > kMostDirections
                                ? "; " + std::to_string(kMostDirections) + " of " + std::to_string(directions) +
                                      " scan directions drawn one by one"
                                : "";
  v.title = "VSWR against frequency" + steering_of(t, o) + shown;
  if (v_top > v.y_max) v.title += "; above " + num(v.y_max) + " on the top edge";
  // |Gamma| >= 1 has no VSWR: an element that gives power back, said rather than hidden in a gap.
  if (std::any_of(t.reflection.begin(), t.reflection.end(), [](const ReflectionRow& r) { return r.gamma_abs >= 1.0; }))
    v.title += "; |Gamma| >= 1 (no VSWR, a gap) where an element gives power back";
  rl.title = "Return loss of the same elements" + steering_of(t, o);
  v.levels.push_back({kVswrLimit, "VSWR = 2"});
  // VSWR 2 is |Gamma| = 1/3: a return loss of 20 log10 3 dB.
  rl.levels.push_back({20.0 * std::log10(3.0), "VSWR = 2 (return loss " + num(20.0 * std::log10(3.0), 2) + " dB)"});
  return stacked_svg({line_chart_svg(v), line_chart_svg(rl)});
}

std::string gain_chart_svg(const BandTables& t, const ChartOptions& o) {
  const std::vector<Direction> all = scan_directions(t.gain);
  const std::vector<Direction> drawn = drawn_directions(all, std::nullopt);
  std::set<double> fs;
  for (const GainRow& r : t.gain) fs.insert(r.frequency_ghz);
  LineChart g;
  g.x.assign(fs.begin(), fs.end());
  g.x_label = "frequency (GHz)";
  g.y_label = "gain (dBi)";
  LineChart beam = g;
  beam.y_label = "beam theta less the asked theta (deg)";
  const auto column = [&](const Direction& d, double (*field)(const GainRow&)) {
    std::vector<double> y(g.x.size(), NAN);
    for (const GainRow& r : t.gain)
      if (r.theta_deg == d.first && r.phi_deg == d.second)
        y[std::lower_bound(g.x.begin(), g.x.end(), r.frequency_ghz) - g.x.begin()] = field(r);
    return y;
  };
  const auto realized = [](const GainRow& r) { return r.realized_gain_dbi; };
  const auto directivity = [](const GainRow& r) { return r.directivity_dbi; };
  for (const Direction& d : drawn) g.curves.push_back({"realized gain, scan " + direction_text(d), column(d, realized), {}});
  for (const Direction& d : drawn) g.curves.push_back({"directivity, scan " + direction_text(d), column(d, directivity), {}});
  for (const Direction& d : drawn) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : column(d, [](const GainRow& r) { return r.beam_theta_deg; }))
      if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    const std::string span = std::isfinite(lo) ? ": beam at " + num(lo, 2) + " to " + num(hi, 2) + " deg" : "";
    beam.curves.push_back({"scan " + direction_text(d) + span, column(d, squint_of), {}});
  }
  // Gains from the whole dB below the lowest to a whole dB above the highest: no trace on the frame.
  const double g_top = largest_finite(g.curves), g_bottom = -largest_finite(negated(g.curves));
  if (std::isfinite(g_top)) g.y_min = std::floor(g_bottom), g.y_max = std::floor(g_top) + 1.0;
  beam.levels.push_back({0.0, "the asked direction"});
  const std::string shown = all.size() > kMostDirections ? "; " + std::to_string(kMostDirections) + " of " +
                                                               std::to_string(all.size()) + " scan directions"
                                                         : "";
  g.title = "Realized gain and directivity against frequency" + steering_of(t, o) + shown;
  // The realized gain is the directivity times the share of the available power accepted:
  // never above it in a passive array. A table that says otherwise is flagged, not smoothed.
  if (std::any_of(t.gain.begin(), t.gain.end(),
                  [](const GainRow& r) { return r.realized_gain_dbi > r.directivity_dbi + kGainSlackDb; }))
    g.title += "; realized gain above directivity: the network is not passive";
  beam.title = "Beam direction against frequency" + steering_of(t, o);
  return stacked_svg({line_chart_svg(g), line_chart_svg(beam)});
}

namespace {

struct UvPoint {
  double theta, phi;  // degrees
  double u, v, vswr;
};

// The grid of n points per side over [-1, 1] the points lie on, if one of at most 201 does.
std::optional<int> grid_of(const std::vector<UvPoint>& points) {
  for (int n = 3; n <= 201; n += 2) {
    const double step = 2.0 / (n - 1);
    const auto on = [&](double x) { return std::fabs((x + 1.0) / step - std::round((x + 1.0) / step)) < 1e-3; };
    if (std::all_of(points.begin(), points.end(), [&](const UvPoint& p) { return on(p.u) && on(p.v); })) return n;
  }
  return std::nullopt;
}

// Points on rings: every theta off broadside at every phi (broadside at most once), as a
// scan grid of thetas by phis gives them.
struct PolarGrid {
  std::vector<double> thetas, phis;  // rising
  std::map<std::pair<double, double>, const UvPoint*> at;
  const UvPoint* broadside = nullptr;
  bool whole_circle = false;  // the phis go round
};

std::optional<PolarGrid> polar_grid_of(const std::vector<UvPoint>& points) {
  PolarGrid g;
  std::set<double> thetas, phis;
  for (const UvPoint& p : points) {
    if (p.theta == 0.0) {
      g.broadside = &p;
      continue;
    }
    thetas.insert(p.theta), phis.insert(p.phi);
    g.at[{p.theta, p.phi}] = &p;
  }
  g.thetas.assign(thetas.begin(), thetas.end());
  g.phis.assign(phis.begin(), phis.end());
  if (g.thetas.empty() || g.phis.size() < 3 || g.at.size() != g.thetas.size() * g.phis.size()) return std::nullopt;
  g.whole_circle = std::fabs(std::remainder(g.phis.back() + (g.phis[1] - g.phis[0]) - g.phis[0], 360.0)) < 1e-6;
  return g;
}

// The nearest of `values` (rising) to x, and its distance; on the circle of phi when `circular`.
std::pair<double, double> nearest_of(const std::vector<double>& values, double x, bool circular) {
  double best = values[0], d = INFINITY;
  for (double value : values) {
    const double e = circular ? std::fabs(std::remainder(value - x, 360.0)) : std::fabs(value - x);
    if (e < d) d = e, best = value;
  }
  return {best, d};
}

// The point a cell at (theta, phi) shows on rings: that of the nearest theta and phi, within
// half a step beyond the outermost ring and the ends of phis short of the whole circle;
// broadside, when computed, inside half the first ring.
const UvPoint* polar_pick(const PolarGrid& g, double theta, double phi) {
  const double theta_step = g.thetas.size() > 1 ? g.thetas[1] - g.thetas[0] : g.thetas[0];
  if (theta > g.thetas.back() + theta_step / 2 + 1e-9) return nullptr;
  if (g.broadside && theta < g.thetas[0] / 2) return g.broadside;
  const auto [t, td] = nearest_of(g.thetas, theta, false);
  const auto [f, fd] = nearest_of(g.phis, phi, true);
  if (!g.whole_circle && fd > (g.phis[1] - g.phis[0]) / 2 + 1e-9) return nullptr;
  return g.at.at({t, f});
}

// The map of one frequency: on the points' own u-v grid when they lie on one; else a grid
// of kResampledSide cells, each the point of the nearest theta and phi when the points are
// rings of thetas by phis, or else the nearest point within 3/4 of the points' typical
// spacing (the median distance to a nearest neighbour). Dots mark the points above VSWR 2,
// in the cell each lies in.
constexpr int kResampledSide = 61;
UvMap map_of(const std::vector<UvPoint>& points, std::optional<int> grid, double cone_deg) {
  UvMap m;
  m.n = grid.value_or(kResampledSide);
  const auto cell_of = [&](double x) { return static_cast<int>(std::lround((x + 1.0) / 2.0 * (m.n - 1))); };
  std::set<std::pair<int, int>> dotted;
  for (const UvPoint& p : points)
    if (p.vswr > kVswrLimit) dotted.insert({cell_of(p.u), cell_of(p.v)});
  const std::optional<PolarGrid> polar = grid ? std::nullopt : polar_grid_of(points);
  std::vector<double> nearest;
  for (const UvPoint& p : points) {
    double d = INFINITY;
    for (const UvPoint& q : points)
      if (&p != &q) d = std::min(d, std::hypot(p.u - q.u, p.v - q.v));
    nearest.push_back(d);
  }
  std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2, nearest.end());
  const double reach = grid ? 1e-6 : 0.75 * nearest[nearest.size() / 2], rim = std::sin(cone_deg * kPi / 180.0);
  for (int j = 0; j < m.n; ++j)
    for (int i = 0; i < m.n; ++i) {
      const double u = -1.0 + 2.0 * i / (m.n - 1), v = -1.0 + 2.0 * j / (m.n - 1);
      if (std::hypot(u, v) > rim + 1e-9) continue;
      const UvPoint* best = nullptr;
      if (polar) {
        best = polar_pick(*polar, std::asin(std::min(1.0, std::hypot(u, v))) * 180.0 / kPi, std::atan2(v, u) * 180.0 / kPi);
      } else {
        double d = INFINITY;
        for (const UvPoint& p : points)
          if (std::hypot(p.u - u, p.v - v) < d) d = std::hypot(p.u - u, p.v - v), best = &p;
        if (d > reach) best = nullptr;
      }
      if (!best) continue;
      m.u.push_back(static_cast<float>(u)), m.v.push_back(static_cast<float>(v));
      m.value.push_back(static_cast<float>(best->vswr)), m.marked.push_back(dotted.count({i, j}) != 0);
    }
  return m;
}

// At most kMostMaps of the frequencies, the first and last among them, evenly spread.
std::vector<double> mapped_frequencies(const std::vector<double>& all) {
  if (all.size() <= kMostMaps) return all;
  std::vector<double> out;
  for (std::size_t i = 0; i < kMostMaps; ++i) out.push_back(all[i * (all.size() - 1) / (kMostMaps - 1)]);
  return out;
}

}  // namespace

std::string active_vswr_maps_svg(const BandTables& t, const ChartOptions& o) {
  std::map<double, std::vector<UvPoint>> by_frequency;
  double largest_theta = 0.0;
  for (const ReflectionRow& r : t.reflection) {
    if (r.element != "worst" || !within_cone(r.theta_deg, o.scan_cone_deg)) continue;
    const double s = std::sin(r.theta_deg * kPi / 180.0);
    by_frequency[r.frequency_ghz].push_back(
        {r.theta_deg, r.phi_deg, s * std::cos(r.phi_deg * kPi / 180.0), s * std::sin(r.phi_deg * kPi / 180.0), r.vswr});
    largest_theta = std::max(largest_theta, r.theta_deg);
  }
  std::vector<double> all;
  for (const auto& [f, points] : by_frequency)
    if (points.size() >= kLeastMapDirections) all.push_back(f);
  if (all.empty()) return {};
  const std::vector<double> shown = mapped_frequencies(all);
  const double cone = o.scan_cone_deg.value_or(largest_theta);
  std::vector<UvMap> maps;
  double top = kVswrLimit;
  bool resampled = false;
  for (double f : shown) {
    const std::vector<UvPoint>& points = by_frequency[f];
    const std::optional<int> grid = grid_of(points);
    resampled = resampled || !grid;
    UvMap m = map_of(points, grid, cone);
    double worst = 0.0;
    for (const UvPoint& p : points)
      if (std::isfinite(p.vswr)) worst = std::max(worst, p.vswr);
    m.title = num(f, 4) + " GHz: worst VSWR " + num(worst, 2);
    top = std::max(top, worst);
    maps.push_back(std::move(m));
  }
  // One colour scale for every frequency, labelled at quarters: VSWR 1 to 3 (2 its middle
  // label) when the worst is at most 3 (a rounding above, 3.0000001, is 3), else 1 to 5
  // (2 its first label above 1); above 5 in the maps' out-of-range colour.
  const double high = top <= kLeastVswrTop + 1e-6 ? kLeastVswrTop : kMapVswrTop;
  std::string title = "Active VSWR of the worst element over " + cone_text(o) + steering_of(t, o) + "; dots: VSWR above 2";
  if (resampled) title += "; each cell the nearest scan direction computed";
  if (shown.size() < all.size()) title += "; " + std::to_string(shown.size()) + " of " + std::to_string(all.size()) + " frequencies";
  std::vector<std::string> rows;
  for (std::size_t first = 0; first < maps.size(); first += kMapsPerRow) {
    const std::vector<UvMap> row(maps.begin() + first, maps.begin() + std::min(maps.size(), first + kMapsPerRow));
    // The ring of the scan limit only where the user gave the cone.
    rows.push_back(uv_maps_svg(first == 0 ? title : std::string(), row, 1.0, high, "VSWR", o.scan_cone_deg));
  }
  return stacked_svg(rows);
}

std::vector<Picture> band_pictures(const BandTables& t, const ChartOptions& o) {
  std::vector<Picture> out;
  if (!t.reflection.empty()) out.push_back({"band_vswr.svg", vswr_chart_svg(t, o)});
  if (!t.gain.empty()) out.push_back({"band_gain.svg", gain_chart_svg(t, o)});
  if (std::string maps = active_vswr_maps_svg(t, o); !maps.empty()) out.push_back({"band_active_vswr.svg", std::move(maps)});
  return out;
}

std::vector<std::string> write_band_pictures(const BandTables& t, const ChartOptions& o,
                                             const std::function<std::string(const std::string&)>& path_of) {
  std::vector<std::string> written;
  for (const Picture& p : band_pictures(t, o)) {
    write_file(path_of(p.name), p.svg);
    written.push_back(p.name);
  }
  return written;
}

}  // namespace svg::band
