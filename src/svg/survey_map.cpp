// A survey as a colour map: one cell per grid point, centred on its coordinates, with
// the inner and outer coordinates on the axes the user expects (phi or azimuth or u
// across, theta or elevation or v up).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/text_input.hpp"
#include "svg.hpp"
#include "text_metrics.hpp"
#include "colour_scale.hpp"
#include "pattern_plots.hpp"
#include "plot_frame.hpp"

namespace svg::pattern {
namespace {

using svg::num;

struct Axes {
  std::string x_name, y_name;  // short names for the peak note
  std::string x_title, y_title;
  bool x_first = true;  // x is the file's first column
  bool unit_circle = false;
};

Axes axes_for(Coordinates c) {
  switch (c) {
    case Coordinates::phi_theta: return {"Phi", "Theta", "Phi (deg)", "Theta (deg)", true, false};
    case Coordinates::theta_phi: return {"Phi", "Theta", "Phi (deg)", "Theta (deg)", false, false};
    case Coordinates::az_el: return {"Az", "El", "Azimuth (deg)", "Elevation (deg)", true, false};
    case Coordinates::el_az: return {"Az", "El", "Azimuth (deg)", "Elevation (deg)", false, false};
    case Coordinates::u_v: return {"u", "v", "u (direction cosine)", "v (direction cosine)", true, true};
    case Coordinates::unknown: break;
  }
  return {"first", "second", "first column", "second column", true, false};
}

// Distinct values in increasing order.
std::vector<double> distinct(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Cell boundaries half way between neighbouring values; the outer cells as wide as their neighbour.
std::vector<double> edges_of(const std::vector<double>& v) {
  std::vector<double> e;
  if (v.size() == 1) return {v[0] - 0.5, v[0] + 0.5};
  e.push_back(v[0] - (v[1] - v[0]) / 2);
  for (std::size_t i = 0; i + 1 < v.size(); ++i) e.push_back((v[i] + v[i + 1]) / 2);
  e.push_back(v.back() + (v.back() - v[v.size() - 2]) / 2);
  return e;
}

std::size_t index_of(const std::vector<double>& v, double x) {
  return static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
}

// The grid of a survey: each point's coordinates on the page's axes, the distinct values
// along each axis and the cell boundaries between them.
struct Grid {
  std::vector<double> xs, ys;  // per point
  std::vector<double> ux, uy;  // distinct values
  std::vector<double> ex, ey;  // cell edges
};

Grid grid_of(const Survey& s, const Axes& ax) {
  Grid g;
  for (const SurveyPoint& p : s.points) {
    g.xs.push_back(ax.x_first ? p.first : p.second);
    g.ys.push_back(ax.x_first ? p.second : p.first);
  }
  g.ux = distinct(g.xs);
  g.uy = distinct(g.ys);
  g.ex = edges_of(g.ux);
  g.ey = edges_of(g.uy);
  return g;
}

// The peak (the largest level above the floor) and the levels of the colour scale.
struct Levels {
  std::size_t peak = 0;  // points.size() when no point has a field
  bool has_field = false;
  double shift = 0.0;    // subtracted from every level (the peak, for relative levels)
  double top = 0.0, bottom = 0.0;
};

Levels levels_of(const Survey& s, const PlotOptions& o) {
  Levels l;
  l.peak = s.points.size();
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    if (s.points[i].db > kFloorDb && (l.peak == s.points.size() || s.points[i].db > s.points[l.peak].db)) l.peak = i;
  }
  l.has_field = l.peak < s.points.size();
  const double peak_db = l.has_field ? s.points[l.peak].db : 0.0;
  l.shift = o.relative && l.has_field ? peak_db : 0.0;
  l.top = o.top_db ? *o.top_db : peak_db - l.shift;
  l.bottom = l.top - o.range_db;
  return l;
}

// Picture layout: equal scales on both axes unless that makes the map too thin.
Frame frame_of(const Grid& g) {
  const double span_x = g.ex.back() - g.ex.front(), span_y = g.ey.back() - g.ey.front();
  double width = 640, height = 640 * span_y / span_x;
  if (height > 640) {
    width = 640 * 640 / height;
    height = 640;
  }
  if (height < 220 || width < 220 || !(span_x > 0 && span_y > 0)) {
    width = 640;
    height = 440;
  }
  Frame f;
  f.left = 90;
  f.top = 90;
  f.width = width;
  f.height = height;
  f.x = {g.ex.front(), g.ex.back()};
  f.y = {g.ey.front(), g.ey.back()};
  return f;
}

// The title, the survey's header line with its size, and the peak note.
std::string heading_svg(const Survey& s, const PlotOptions& o, const Axes& ax, const Grid& g, const Levels& l,
                        const Frame& f) {
  std::string out = "<g font-family=\"DejaVu Sans, Liberation Sans, sans-serif\" fill=\"#222\">\n";
  out += text_svg(f.left, 30, o.title, 17, "start", "font-weight=\"bold\"");
  std::string what = s.header.empty() ? "survey without a header line" : s.header;
  while (!what.empty() && what.front() == ' ') what.erase(0, 1);
  out += text_svg(f.left, 52, what + "  (" + std::to_string(g.ux.size()) + " x " + std::to_string(g.uy.size()) + " points)", 13, "start");
  if (l.has_field) {
    const SurveyPoint& p = s.points[l.peak];
    const double px = ax.x_first ? p.first : p.second, py = ax.x_first ? p.second : p.first;
    // A survey of the power (or of any output the pattern file gives no phase for) has
    // the phase 0 at every point: its peak names no phase.
    const bool has_phase = std::any_of(s.points.begin(), s.points.end(), [](const SurveyPoint& q) { return q.phase != 0.0; });
    char phase[48] = "";
    if (has_phase) std::snprintf(phase, sizeof phase, " (phase %.2f deg)", p.phase);
    char buf[200];
    std::snprintf(buf, sizeof buf, "Peak %.2f dB%s at %s = %.2f, %s = %.2f", p.db, phase, ax.x_name.c_str(), px,
                  ax.y_name.c_str(), py);
    out += text_svg(f.left, 72, buf, 13, "start");
  } else {
    out += text_svg(f.left, 72, "No point has a field: every level is at the -240 dB floor", 13, "start");
  }
  out += "</g>\n";
  return out;
}

// One cell per point, coloured by level or phase; points outside the unit circle of a
// u-v survey in the colour of no field, with the circle drawn.
std::string cells_svg(const Survey& s, const PlotOptions& o, const Axes& ax, const Grid& g, const Levels& l,
                      const Frame& f) {
  std::string out = "<g class=\"cells\" shape-rendering=\"crispEdges\">\n";
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    const SurveyPoint& p = s.points[i];
    const std::size_t ix = index_of(g.ux, g.xs[i]), iy = index_of(g.uy, g.ys[i]);
    std::string colour;
    if (ax.unit_circle && p.first * p.first + p.second * p.second > 1.0 + 1e-9) colour = kNoFieldColour;
    else if (o.phase) colour = phase_colour(p.phase);
    else colour = level_colour((p.db - l.shift - l.bottom) / (l.top - l.bottom));
    const double x0 = f.px(g.ex[ix]), x1 = f.px(g.ex[ix + 1]), y0 = f.py(g.ey[iy + 1]), y1 = f.py(g.ey[iy]);
    out += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(x1 - x0 + 0.3) + "\" height=\"" +
           num(y1 - y0 + 0.3) + "\" fill=\"" + colour + "\"/>\n";
  }
  out += "</g>\n";
  if (ax.unit_circle) {
    out += "<ellipse cx=\"" + num(f.px(0)) + "\" cy=\"" + num(f.py(0)) + "\" rx=\"" + num(f.px(1) - f.px(0)) + "\" ry=\"" +
           num(f.py(0) - f.py(1)) + "\" fill=\"none\" stroke=\"white\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
  }
  return out;
}

// The peak: a ring with a cross.
std::string peak_svg(const SurveyPoint& p, const Axes& ax, const Frame& f) {
  const double cx = f.px(ax.x_first ? p.first : p.second), cy = f.py(ax.x_first ? p.second : p.first);
  std::string out = "<g class=\"peak\" fill=\"none\">\n";
  out += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"9\" stroke=\"white\" stroke-width=\"4\"/>\n";
  out += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"9\" stroke=\"#d62728\" stroke-width=\"2\"/>\n";
  out += "<path d=\"M" + num(cx - 14) + " " + num(cy) + "H" + num(cx + 14) + "M" + num(cx) + " " + num(cy - 14) + "V" +
         num(cy + 14) + "\" stroke=\"#d62728\" stroke-width=\"1.5\"/>\n";
  out += "</g>\n";
  return out;
}

// The colour bar beside the map, with its ticks, its title and, for u-v, the key of the
// points that are not visible.
std::string colour_bar_svg(const PlotOptions& o, const Axes& ax, const Levels& l, const Frame& f) {
  const double bx = f.left + f.width + 30, bw = 22, by = f.top, bh = f.height;
  std::string out = "<g class=\"colour-bar\" font-family=\"DejaVu Sans, Liberation Sans, sans-serif\" fill=\"#222\">\n";
  const int steps = 120;
  for (int k = 0; k < steps; ++k) {
    const double t = (k + 0.5) / steps;
    const std::string colour = o.phase ? phase_colour(-180.0 + 360.0 * t) : level_colour(t);
    out += "<rect x=\"" + num(bx) + "\" y=\"" + num(by + bh - (k + 1) * bh / steps) + "\" width=\"" + num(bw) +
           "\" height=\"" + num(bh / steps + 0.5) + "\" fill=\"" + colour + "\" shape-rendering=\"crispEdges\"/>\n";
  }
  out += "<rect x=\"" + num(bx) + "\" y=\"" + num(by) + "\" width=\"" + num(bw) + "\" height=\"" + num(bh) +
         "\" fill=\"none\" stroke=\"#222\"/>\n";
  const double lo = o.phase ? -180.0 : l.bottom, hi = o.phase ? 180.0 : l.top;
  const std::vector<double> ticks = o.phase ? std::vector<double>{-180, -90, 0, 90, 180} : nice_ticks(lo, hi, 8);
  const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
  for (double v : ticks) {
    const double y = by + bh - (v - lo) / (hi - lo) * bh;
    out += "<line x1=\"" + num(bx + bw) + "\" y1=\"" + num(y) + "\" x2=\"" + num(bx + bw + 5) + "\" y2=\"" + num(y) +
           "\" stroke=\"#222\"/>\n";
    out += text_svg(bx + bw + 8, y + 4.5, tick_label(v, step), 12, "start");
  }
  out += text_svg(bx + bw / 2, by - 12, o.phase ? "Phase (deg)" : (o.relative ? "dB (rel. peak)" : "dB"), 13, "middle");
  if (ax.unit_circle) {
    out += "<rect x=\"" + num(bx) + "\" y=\"" + num(by + bh + 14) + "\" width=\"" + num(bw) + "\" height=\"12\" fill=\"" +
           kNoFieldColour + "\" stroke=\"#222\"/>\n";
    out += text_svg(bx + bw + 6, by + bh + 24, "not visible", 12, "start");
  }
  out += "</g>\n";
  return out;
}

}  // namespace

std::string survey_svg(const Survey& s, const PlotOptions& o) {
  const Axes ax = axes_for(s.coordinates);
  const Grid g = grid_of(s, ax);
  const Levels l = levels_of(s, o);
  const Frame f = frame_of(g);
  // The page holds the map and its colour bar, or the widest line of the heading.
  std::string what = s.header.empty() ? "survey without a header line" : s.header;
  const double heading_w = std::max(svg::text_width(o.title, 17, true), svg::text_width(what, 13) + 120);
  const double page_w = std::max(f.left + f.width + 150, f.left + heading_w + 20), page_h = f.top + f.height + 70;

  std::string out = svg_begin(page_w, page_h, o.title);
  out += heading_svg(s, o, ax, g, l, f);
  out += cells_svg(s, o, ax, g, l, f);
  out += axes_svg(f, ax.x_title, ax.y_title, false);
  if (l.has_field) out += peak_svg(s.points[l.peak], ax, f);
  out += colour_bar_svg(o, ax, l, f);
  out += svg_end();
  return out;
}

}  // namespace svg::pattern
