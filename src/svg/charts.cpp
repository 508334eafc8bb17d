/*
 * Draws line charts and colour maps over the (u, v) plane as SVG text. A line chart is made in
 * three steps: y_scale fixes the axis range, chart_layout sizes the canvas around the measured
 * text, and line_chart_svg writes the elements, later ones covering earlier ones.
 * reflection_views_svg maps one chart of reflection magnitudes to VSWR and return loss and stacks
 * the three pictures. uv_maps_svg sets maps side by side on one colour scale with a shared bar.
 * The functions keep no state between calls beyond constant tables and a compiled pattern.
 */
#include "charts.hpp"

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "svg.hpp"
#include "text_metrics.hpp"

namespace svg {
namespace {

using svg::escape;
using svg::num;
using svg::text_width;

// A colour from dark blue through green to yellow for t in [0, 1].
std::string colour_of(double t) {
  // NaN and both infinities take the darkest colour; finite values outside the range take the
  // nearer end.
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
  static const double stops[][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
  const double s = t * 4.0;
  // The cap at 3 lets t = 1 use the last pair of stops with f = 1, where index 4 would read past
  // the table. For t = 0.5, s = 2 and f = 0 give the third stop, #21918c.
  const int i = std::min(3, static_cast<int>(s));
  const double f = s - i;
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(stops[i][0] + f * (stops[i + 1][0] - stops[i][0])),
                static_cast<int>(stops[i][1] + f * (stops[i + 1][1] - stops[i][1])),
                static_cast<int>(stops[i][2] + f * (stops[i + 1][2] - stops[i][2])));
  return buf;
}

// Values above the top of a map's scale (|Gamma| > 1: an active element that gives power
// back) stand out from every colour of the scale.
const char* const kAboveScaleColour = "#e8198b";

// Round steps for an axis from lo to hi.
double nice_step(double span) {
  // The step is the first of 1, 2, 5 or 10 times a power of ten that is not below an eighth of the
  // span, so about eight steps at most cover it. A span of 9 gives raw 1.125, mag 1 and a step of
  // 2. The span must be above zero for the logarithm to be finite.
  const double raw = span / 8.0;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * mag) return m * mag;
  }
  // Reached only if rounding in the logarithm leaves raw a little above ten times mag.
  return 10.0 * mag;
}

// The y range of a chart: as given, else the data's, widened to whole steps.
struct Scale {
  double lo = 0, hi = 1, step = 1;
};
// NaN in y_min or y_max means "take this end from the data"; each end is filled separately, so one
// may be fixed and the other free.
Scale y_scale(const LineChart& c) {
  double y0 = c.y_min, y1 = c.y_max;
  if (std::isnan(y0) || std::isnan(y1)) {
    double lo = INFINITY, hi = -INFINITY;
    for (const Curve& k : c.curves)
      for (double y : k.y)
        if (std::isfinite(y)) lo = std::min(lo, y), hi = std::max(hi, y);
    // With no finite value at all lo is still infinite, and the axis becomes 0 to 1.
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    // Flat data gets a range of one unit, since a zero span has no usable step.
    if (hi <= lo) hi = lo + 1;
    if (std::isnan(y0)) y0 = lo;
    if (std::isnan(y1)) y1 = hi;
  }
  const double ys = nice_step(y1 - y0);
  // Both ends move outwards to multiples of the step, even ends the caller gave. A range of 1.3 to
  // 8.7 has step 1 and becomes 1 to 9; 1 to 10 has step 2 and becomes 0 to 10.
  return {std::floor(y0 / ys) * ys, std::ceil(y1 / ys) * ys, ys};
}

// The margins and canvas of a line chart, from the widths of its text.
struct ChartLayout {
  // pw and ph are the plot area inside the frame, and start at their smallest sizes; W and H are
  // the whole canvas, known only once the margins and plot area are settled.
  double left = 0, right = 0, top = 40, bottom = 55, pw = 520, ph = 365, W = 0, H = 0;
};
ChartLayout chart_layout(const LineChart& c, const Scale& ys) {
  ChartLayout l;
  double tick_w = 0;
  // The half step of slack keeps the top tick when repeated addition ends slightly above ys.hi.
  // The loop in line_chart_svg that draws the ticks runs the same way, so the widths measured here
  // are those of the labels drawn.
  for (double y = ys.lo; y <= ys.hi + ys.step / 2; y += ys.step) tick_w = std::max(tick_w, text_width(num(y, 3), 12));
  l.left = 28 + tick_w + 10;  // the rotated y label, a gap, the tick labels, a gap
  double legend_w = 0;
  for (const Curve& k : c.curves) legend_w = std::max(legend_w, text_width(k.name, 12));
  // 12 + 30 is the offset of 42 at which line_chart_svg starts the legend's names, after the
  // sample line.
  l.right = c.curves.empty() ? 20 : 12 + 30 + legend_w + 14;
  // The title is centred on the whole canvas, so the margins count towards its room; the x label
  // has to fit the plot width alone.
  l.pw = std::max({l.pw, text_width(c.x_label, 12) + 10, text_width(c.title, 15) + 20 - l.left - l.right});
  l.W = l.left + l.pw + l.right;
  // The plot grows with the legend, 20 px a curve: 20 curves need 414 px, more than the default
  // 365.
  const double legend_h = 14 + 20.0 * static_cast<double>(c.curves.size());
  l.ph = std::max(l.ph, legend_h);
  l.H = l.top + l.ph + l.bottom;
  return l;
}

}  // namespace

std::string line_chart_svg(const LineChart& c) {
  const Scale ys = y_scale(c);
  const ChartLayout L = chart_layout(c, ys);
  // The ends of x are taken as its range, so x must be rising. An empty x gives 0 to 1, and a
  // single point gets a range one unit wide.
  double x0 = c.x.empty() ? 0 : c.x.front(), x1 = c.x.empty() ? 1 : c.x.back();
  if (x1 <= x0) x1 = x0 + 1;
  const double xs = nice_step(x1 - x0), y0 = ys.lo, y1 = ys.hi;
  const double left = L.left, top = L.top, pw = L.pw, ph = L.ph;
  auto X = [&](double x) { return left + (x - x0) / (x1 - x0) * pw; };
  // SVG's y runs downwards, hence y1 minus the value. Values off the scale are held at the frame's
  // edge, so a curve runs along it instead of leaving the plot.
  auto Y = [&](double y) { return top + (y1 - std::clamp(y, y0, y1)) / (y1 - y0) * ph; };
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(L.W) << "\" height=\"" << num(L.H) << "\" viewBox=\"0 0 "
    << num(L.W) << ' ' << num(L.H)
    << "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  o << "<text x=\"" << num(L.W / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" << escape(c.title)
    << "</text>\n";
  for (double y = y0; y <= y1 + ys.step / 2; y += ys.step) {
    o << "<line x1=\"" << num(left) << "\" x2=\"" << num(left + pw) << "\" y1=\"" << num(Y(y)) << "\" y2=\"" << num(Y(y))
      << "\" stroke=\"#ddd\"/><text x=\"" << num(left - 6) << "\" y=\"" << num(Y(y) + 4)
      << "\" text-anchor=\"end\">" << num(y, 3) << "</text>\n";
  }
  // Ticks start at the first multiple of the step inside the range: for x from 9.5 to 10.5 the
  // step is 0.2 and the first tick is 9.6. The small slack keeps a last tick that rounding puts
  // just past x1.
  for (double x = std::ceil(x0 / xs) * xs; x <= x1 + 1e-9 * xs; x += xs) {
    o << "<line y1=\"" << num(top) << "\" y2=\"" << num(top + ph) << "\" x1=\"" << num(X(x)) << "\" x2=\"" << num(X(x))
      << "\" stroke=\"#ddd\"/><text y=\"" << num(top + ph + 16) << "\" x=\"" << num(X(x))
      << "\" text-anchor=\"middle\">" << num(x, 3) << "</text>\n";
  }
  o << "<rect x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\"" << num(pw) << "\" height=\"" << num(ph)
    << "\" fill=\"none\" stroke=\"black\"/>\n";
  o << "<text x=\"" << num(left + pw / 2) << "\" y=\"" << num(L.H - 14) << "\" text-anchor=\"middle\">"
    << escape(c.x_label) << "</text>\n";
  o << "<text transform=\"translate(18," << num(top + ph / 2) << ") rotate(-90)\" text-anchor=\"middle\">"
    << escape(c.y_label) << "</text>\n";
  for (const Level& level : c.levels) {
    // A level off the scale is left out, because Y would clamp it and draw it on the frame at a
    // wrong value. The negated test drops NaN too.
    if (!(level.y >= y0 && level.y <= y1)) continue;
    o << "<line x1=\"" << num(left) << "\" x2=\"" << num(left + pw) << "\" y1=\"" << num(Y(level.y)) << "\" y2=\""
      << num(Y(level.y)) << "\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"10,4\"/>\n";
  }
  for (std::size_t k = 0; k < c.curves.size(); ++k) {
    const Curve& cv = c.curves[k];
    const std::string colour = svg::trace_colour(k);
    std::string d;
    // False while the next point must start a new piece of the path. Values 1, 2, NaN, 3, 4 give M
    // L, a gap, then M L, so no line bridges the missing sample.
    bool pen = false;
    for (std::size_t i = 0; i < c.x.size() && i < cv.y.size(); ++i) {
      if (!std::isfinite(cv.y[i])) {
        pen = false;
        continue;
      }
      d += (pen ? " L" : " M") + num(X(c.x[i])) + "," + num(Y(cv.y[i]));
      pen = true;
    }
    o << "<path d=\"" << d << "\" fill=\"none\" " << svg::trace_stroke(k) << " stroke-width=\"1.6\"/>\n";
    for (std::size_t i = 0; i < cv.marked.size() && i < cv.y.size(); ++i) {
      if (cv.marked[i] && std::isfinite(cv.y[i])) {
        o << "<circle cx=\"" << num(X(c.x[i])) << "\" cy=\"" << num(Y(cv.y[i])) << "\" r=\"4\" fill=\"none\" stroke=\""
          << colour << "\" stroke-width=\"1.5\"/>\n";
      }
    }
    // The 20 px pitch here and the 14 px offset match the legend height that chart_layout
    // reserves.
    const double ly = top + 14 + 20.0 * static_cast<double>(k);
    o << "<line x1=\"" << num(left + pw + 12) << "\" x2=\"" << num(left + pw + 36) << "\" y1=\"" << num(ly)
      << "\" y2=\"" << num(ly) << "\" " << svg::trace_stroke(k) << " stroke-width=\"2\"/><text x=\""
      << num(left + pw + 42) << "\" y=\"" << num(ly + 4) << "\">" << escape(cv.name) << "</text>\n";
  }
  // The levels' labels over the curves, on a white halo.
  for (const Level& level : c.levels) {
    if (!(level.y >= y0 && level.y <= y1)) continue;
    // In the upper half of the scale the label goes under its line, otherwise over it, which keeps
    // it away from the top and bottom of the frame.
    o << "<text x=\"" << num(left + 6) << "\" y=\"" << num(level.y > (y0 + y1) / 2 ? Y(level.y) + 14 : Y(level.y) - 5)
      << "\" fill=\"#333\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\">" << escape(level.label)
      << "</text>\n";
  }
  o << "</svg>\n";
  return o.str();
}

namespace {

// `chart` with each curve's values mapped by `f` (NaN stays NaN), titled and scaled anew.
LineChart mapped(const LineChart& chart, const std::string& title, const std::string& y_label, double y_min,
                 double y_max, double (*f)(double)) {
  // Working on a copy leaves the caller's chart alone and carries over x, the curve names and the
  // marks.
  LineChart out = chart;
  out.title = title;
  out.y_label = y_label;
  out.y_min = y_min;
  out.y_max = y_max;
  for (Curve& c : out.curves)
    for (double& y : c.y) y = std::isfinite(y) ? f(y) : NAN;
  return out;
}

// A magnitude of 0.5 gives a VSWR of 3. From 1 upwards the formula has no meaningful value, and
// the NaN becomes a gap in the curve.
double vswr_of(double g) { return g < 1.0 ? (1.0 + g) / (1.0 - g) : NAN; }
// A magnitude of 0.1 gives 20 dB. Zero would give infinity, which the chart would treat as a gap,
// so 200 dB stands in and is drawn at the top edge.
double return_loss_of(double g) { return g > 0.0 ? -20.0 * std::log10(g) : 200.0; }

// The largest finite value of the charts' curves, or `otherwise`.
double largest(const LineChart& c, double otherwise) {
  double top = -INFINITY;
  for (const Curve& k : c.curves)
    for (double y : k.y)
      if (std::isfinite(y)) top = std::max(top, y);
  return std::isfinite(top) ? top : otherwise;
}

// SVG pictures one under the other in one picture, each at its own size.
std::string stacked(const std::vector<std::string>& pictures) {
  // Each picture must begin with exactly this opening, as the charts and maps here write it.
  // Without a match the groups are empty and std::stod throws std::invalid_argument.
  static const std::regex size(R"re(<svg xmlns="http://www.w3.org/2000/svg" width="([0-9.]+)" height="([0-9.]+)")re");
  double width = 0, height = 0;
  std::vector<double> heights;
  for (const std::string& p : pictures) {
    std::smatch m;
    std::regex_search(p, m, size);
    width = std::max(width, std::stod(m[1]));
    heights.push_back(std::stod(m[2]));
  }
  std::string body;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // The opening becomes that of a nested svg element placed at the height used so far. Three
    // charts of 460 px land at y = 0, 460 and 920; width, height and viewBox stay, so each keeps
    // its own scale.
    body += std::regex_replace(pictures[i], std::regex("^<svg xmlns=\"http://www.w3.org/2000/svg\""),
                               "<svg x=\"0\" y=\"" + num(height) + "\"",
                               std::regex_constants::format_first_only);
    height += heights[i];
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
         "\" viewBox=\"0 0 " + num(width) + ' ' + num(height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + body +
         "</svg>\n";
}

}  // namespace

std::string reflection_views_svg(const LineChart& g) {
  // The top of 10 is provisional: the mapped values must exist before a tighter limit can be taken
  // from them below.
  const LineChart vswr = mapped(g, "VSWR of the same elements", "VSWR", 1.0, 10.0, vswr_of);
  LineChart rl = mapped(g, "Return loss of the same elements", "return loss (dB)", 0.0, 40.0, return_loss_of);
  rl.y_max = std::min(40.0, std::max(5.0, std::ceil(largest(rl, 40.0) / 5.0) * 5.0));
  LineChart v = vswr;
  // Rounded up to a whole number between 2 and 10, so a peak of 3.2 gives 4. If no value is
  // finite, the fallback of 10 is used.
  v.y_max = std::min(10.0, std::max(2.0, std::ceil(largest(vswr, 10.0))));
  return stacked({line_chart_svg(g), line_chart_svg(v), line_chart_svg(rl)});
}

namespace {

constexpr double kPi = 3.141592653589793;

// The line under a map that says what its axes and rings are.
std::string caption_of(std::optional<double> scan_limit_deg) {
  // uv_maps_svg measures this same text to set the column width, so wording changed here still
  // gets its room.
  std::string caption = "u (right), v (up); dashed rings at theta = 30 and 60 deg";
  if (scan_limit_deg) caption += "; solid: the scan limit, " + num(*scan_limit_deg, 1) + " deg";
  return caption;
}

// One map: its cells (drawn without seams), marks, grating-lobe onsets, rings, the u and v
// tick labels and its caption, with the map's square at (ox, top).
std::string uv_map_svg(const UvMap& map, std::size_t m, double ox, double top, double size, double low, double high,
                       std::optional<double> scan_limit_deg) {
  std::ostringstream o;
  // map.n is the number of cells along one side: 60 cells on a 300 px map are 5 px each.
  const double cell = size / map.n;
  const double cx = ox + size / 2, cy = top + size / 2;
  // u from -1 to 1 spans the square from left to right, so u = 0.5 lies at three quarters of its
  // width. Y is flipped to make v point up.
  auto X = [&](double u) { return ox + (u + 1.0) / 2.0 * size; };
  auto Y = [&](double v) { return top + (1.0 - v) / 2.0 * size; };
  o << "<text x=\"" << num(cx) << "\" y=\"" << num(top - 10) << "\" text-anchor=\"middle\">" << escape(map.title)
    << "</text>\n";
  o << "<g shape-rendering=\"crispEdges\">\n";
  for (std::size_t k = 0; k < map.u.size(); ++k) {
    const double value = map.value[k];
    // Only values above high take the special colour. Those below low get the darkest one, as does
    // NaN, which fails the comparison and is turned into 0 by colour_of.
    const std::string colour = value > high ? kAboveScaleColour : colour_of((value - low) / (high - low));
    // The point is the cell's centre, hence the half-cell shift; the extra 0.5 px makes neighbours
    // overlap and hides the joints.
    o << "<rect x=\"" << num(X(map.u[k]) - cell / 2) << "\" y=\"" << num(Y(map.v[k]) - cell / 2) << "\" width=\""
      << num(cell + 0.5) << "\" height=\"" << num(cell + 0.5) << "\" fill=\"" << colour << "\"/>\n";
  }
  o << "</g>\n";
  for (std::size_t k = 0; k < map.marked.size(); ++k) {
    if (map.marked[k]) {
      o << "<circle cx=\"" << num(X(map.u[k])) << "\" cy=\"" << num(Y(map.v[k])) << "\" r=\"" << num(std::max(1.0, cell / 3))
        << "\" fill=\"black\"/>\n";
    }
  }
  if (!map.onset_circles.empty()) {
    // The index m keeps the clip ids of the maps in one picture apart; a repeated id would make a
    // map refer to another map's disk.
    o << "<clipPath id=\"disk" << m << "\"><circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(size / 2)
      << "\"/></clipPath>\n<g clip-path=\"url(#disk" << m << ")\">\n";
    for (const auto& c : map.onset_circles) {
      // size / 2 pixels are one unit of u or v, so these are unit circles about shifted centres,
      // and only their arcs inside the map's disk show.
      o << "<circle cx=\"" << num(X(c[0])) << "\" cy=\"" << num(Y(c[1])) << "\" r=\"" << num(size / 2)
        << "\" fill=\"none\" stroke=\"black\" stroke-width=\"1.2\" stroke-dasharray=\"6,3\"/>\n";
    }
    o << "</g>\n";
  }
  o << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(size / 2) << "\" fill=\"none\" stroke=\"black\"/>\n";
  for (int deg : {30, 60}) {
    // A direction at theta lies at radius sin(theta): on a 300 px map the 30 degree ring has a
    // radius of 75 px and the 60 degree ring about 130 px.
    o << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(size / 2 * std::sin(deg * kPi / 180.0))
      << "\" fill=\"none\" stroke=\"white\" stroke-dasharray=\"3,3\"/>\n";
  }
  if (scan_limit_deg) {
    // Clamping to 0 to 90 degrees keeps the ring inside the disk; past 90 the sine would shrink it
    // again.
    const double r = size / 2 * std::sin(std::clamp(*scan_limit_deg, 0.0, 90.0) * kPi / 180.0);
    o << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(r)
      << "\" fill=\"none\" stroke=\"white\" stroke-width=\"2\"/>\n";
  }
  for (double t : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    o << "<line x1=\"" << num(X(t)) << "\" x2=\"" << num(X(t)) << "\" y1=\"" << num(top + size) << "\" y2=\""
      << num(top + size + 5) << "\" stroke=\"black\"/><text x=\"" << num(X(t)) << "\" y=\"" << num(top + size + 17)
      << "\" text-anchor=\"middle\">" << num(t, 1) << "</text>\n";
    o << "<line x1=\"" << num(ox - 5) << "\" x2=\"" << num(ox) << "\" y1=\"" << num(Y(t)) << "\" y2=\"" << num(Y(t))
      << "\" stroke=\"black\"/><text x=\"" << num(ox - 7) << "\" y=\"" << num(Y(t) + 4) << "\" text-anchor=\"end\">"
      << num(t, 1) << "</text>\n";
  }
  o << "<text x=\"" << num(cx) << "\" y=\"" << num(top + size + 36) << "\" text-anchor=\"middle\">" << escape(caption_of(scan_limit_deg))
    << "</text>\n";
  return o.str();
}

// The colour bar at (bx, top), with the out-of-range key when some value lies above it.
std::string colour_bar_svg(double bx, double top, double size, double low, double high, bool above,
                           const std::string& value_label) {
  std::ostringstream o;
  o << "<g shape-rendering=\"crispEdges\">\n";
  for (int i = 0; i < 100; ++i) {
    // Slices are stacked from the bottom up, each coloured at its middle, from 0.005 to 0.995 of
    // the scale. Their extra 0.5 px hides the joints as in the maps.
    o << "<rect x=\"" << num(bx) << "\" y=\"" << num(top + size - (i + 1) * size / 100) << "\" width=\"16\" height=\""
      << num(size / 100 + 0.5) << "\" fill=\"" << colour_of((i + 0.5) / 100.0) << "\"/>\n";
  }
  o << "</g>\n";
  for (int i = 0; i <= 4; ++i) {
    // Five labels at the quarters of the scale, low at the bottom; the 4 px drop centres the
    // digits on their height.
    o << "<text x=\"" << num(bx + 22) << "\" y=\"" << num(top + size - i * size / 4 + 4) << "\">"
      << num(low + (high - low) * i / 4.0, 2) << "</text>\n";
  }
  if (above) {
    o << "<rect x=\"" << num(bx) << "\" y=\"" << num(top - 26) << "\" width=\"16\" height=\"14\" fill=\""
      << kAboveScaleColour << "\"/><text x=\"" << num(bx + 22) << "\" y=\"" << num(top - 15) << "\">above "
      << num(high, 2) << "</text>\n";
  }
  o << "<text x=\"" << num(bx) << "\" y=\"" << num(top + size + 18) << "\">" << escape(value_label) << "</text>\n";
  return o.str();
}

}  // namespace

std::string uv_maps_svg(const std::string& title, const std::vector<UvMap>& maps, double low, double high,
                        const std::string& value_label, std::optional<double> scan_limit_deg) {
  const double size = 300, left = 50, top = 70;
  // Each map's column is as wide as the map with its v labels, or as its title or caption.
  double pitch = size + 60;
  bool above = false;
  for (const UvMap& map : maps) {
    pitch = std::max({pitch, text_width(map.title, 12) + 40, text_width(caption_of(scan_limit_deg), 12) + 40});
    // One value above high in any map is enough to show the key beside the shared bar; NaN does
    // not count.
    for (float v : map.value) above = above || v > high;
  }
  const double bar_w = std::max({90.0, text_width(value_label, 12) + 20, text_width("above " + num(high, 2), 12) + 40});
  // The wider of the content and the main title sets the canvas. The 60 px under the maps hold the
  // tick labels and the caption, whose baseline is 36 px below the square.
  const double W = std::max(left + maps.size() * pitch + bar_w, text_width(title, 15) + 40), H = top + size + 60;
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(W) << "\" height=\"" << num(H) << "\" viewBox=\"0 0 "
    << num(W) << ' ' << num(H)
    << "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  o << "<text x=\"" << num(W / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" << escape(title) << "</text>\n";
  for (std::size_t m = 0; m < maps.size(); ++m) {
    // Each square is centred in its column: with a pitch of 360 the first two start at x = 80 and
    // 440.
    o << uv_map_svg(maps[m], m, left + m * pitch + (pitch - size) / 2, top, size, low, high, scan_limit_deg);
  }
  o << colour_bar_svg(left + maps.size() * pitch, top, size, low, high, above, value_label);
  o << "</svg>\n";
  return o.str();
}

// Gives other files access to stacked, which is local to this one; the same demand on each
// picture's opening holds.
std::string stacked_svg(const std::vector<std::string>& pictures) { return stacked(pictures); }

}  // namespace svg
