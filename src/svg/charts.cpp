/*
 * Turns numeric data into complete SVG documents returned as text: line charts with a grid and
 * legend, and rows of u-v maps with a colour bar. Both drawing functions fix the page geometry,
 * build lambdas X and Y that take data to pixels, then append elements to a stream in painting
 * order, because later SVG elements cover earlier ones. The maps and their bar share colour_of, so
 * a value and its place on the bar agree in colour, while nice_step spaces the chart's grid.
 */
#include "charts.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "svg.hpp"

namespace arrayscan {
namespace {

using tools::svg::num;
using tools::svg::escape;

// A colour from dark blue through green to yellow for t in [0, 1].
std::string colour_of(double t) {
  // NaN and both infinities become 0 here, so they take the darkest colour; the index computed
  // below relies on t being within [0, 1].
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0);
  static const double stops[][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
  const double s = t * 4.0;
  // The cap at 3 keeps stops[i + 1] in the table when t is 1: s is 4, i stays 3 and f becomes 1,
  // which gives the last stop exactly. For t = 0.375, s is 1.5, so the result lies halfway between
  // stops 1 and 2: #2e718b.
  const int i = std::min(3, static_cast<int>(s));
  const double f = s - i;
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(stops[i][0] + f * (stops[i + 1][0] - stops[i][0])),
                static_cast<int>(stops[i][1] + f * (stops[i + 1][1] - stops[i][1])),
                static_cast<int>(stops[i][2] + f * (stops[i + 1][2] - stops[i][2])));
  return buf;
}

// Round steps for an axis from lo to hi.
double nice_step(double span) {
  // The step is the smallest of 1, 2, 5 or 10 times a power of ten that is not below an eighth of
  // the span, so at most about eight intervals fit. A span of 180 gives raw 22.5 and mag 10, hence
  // a step of 50. The span must be positive for the logarithm to be finite.
  const double raw = span / 8.0;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= m * mag) return m * mag;
  }
  return 10.0 * mag;
}

}  // namespace

std::string line_chart_svg(const LineChart& c) {
  const double W = 760, H = 460, left = 70, right = 170, top = 40, bottom = 55;
  const double pw = W - left - right, ph = H - top - bottom;
  // Only the first and last abscissae set the range, so x has to be in ascending order. An empty x
  // gives 0 to 1, and a single point gets a range one unit wide, which keeps the division in X
  // away from zero.
  double x0 = c.x.empty() ? 0 : c.x.front(), x1 = c.x.empty() ? 1 : c.x.back();
  if (x1 <= x0) x1 = x0 + 1;
  double y0 = c.y_min, y1 = c.y_max;
  // Each limit is filled in separately, so a caller may fix one and leave the other to the data.
  // Only finite values count; with none the range is 0 to 1, and a flat curve at 3 gets 3 to 4.
  if (std::isnan(y0) || std::isnan(y1)) {
    double lo = INFINITY, hi = -INFINITY;
    for (const Curve& k : c.curves)
      for (double y : k.y)
        if (std::isfinite(y)) lo = std::min(lo, y), hi = std::max(hi, y);
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    if (hi <= lo) hi = lo + 1;
    if (std::isnan(y0)) y0 = lo;
    if (std::isnan(y1)) y1 = hi;
  }
  const double ys = nice_step(y1 - y0), xs = nice_step(x1 - x0);
  // The limits move outwards to multiples of the step, even when the caller gave them, so the
  // frame's top and bottom edges are grid lines. Data from -37 to 3 has step 5 and is drawn from
  // -40 to 5.
  y0 = std::floor(y0 / ys) * ys;
  y1 = std::ceil(y1 / ys) * ys;
  auto X = [&](double x) { return left + (x - x0) / (x1 - x0) * pw; };
  // SVG y grows downwards, hence y1 - y. Clamping draws values outside the limits on the frame's
  // edge instead of over the title or labels.
  auto Y = [&](double y) { return top + (y1 - std::clamp(y, y0, y1)) / (y1 - y0) * ph; };
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H << "\" viewBox=\"0 0 " << W
    << ' ' << H << "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  o << "<text x=\"" << num(left + pw / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" << escape(c.title)
    << "</text>\n";
  // The half step of tolerance keeps the topmost line when repeated addition has drifted slightly
  // past y1.
  for (double y = y0; y <= y1 + ys / 2; y += ys) {
    o << "<line x1=\"" << num(left) << "\" x2=\"" << num(left + pw) << "\" y1=\"" << num(Y(y)) << "\" y2=\"" << num(Y(y))
      << "\" stroke=\"#ddd\"/><text x=\"" << num(left - 6) << "\" y=\"" << num(Y(y) + 4)
      << "\" text-anchor=\"end\">" << num(y, 3) << "</text>\n";
  }
  // The x range is not widened, so the grid starts at the first multiple inside it: -90 to 90
  // gives lines at -50, 0 and 50. The tolerance is tiny because a larger one could put a line
  // beyond the frame.
  for (double x = std::ceil(x0 / xs) * xs; x <= x1 + 1e-9 * xs; x += xs) {
    o << "<line y1=\"" << num(top) << "\" y2=\"" << num(top + ph) << "\" x1=\"" << num(X(x)) << "\" x2=\"" << num(X(x))
      << "\" stroke=\"#ddd\"/><text y=\"" << num(top + ph + 16) << "\" x=\"" << num(X(x))
      << "\" text-anchor=\"middle\">" << num(x, 3) << "</text>\n";
  }
  o << "<rect x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\"" << num(pw) << "\" height=\"" << num(ph)
    << "\" fill=\"none\" stroke=\"black\"/>\n";
  o << "<text x=\"" << num(left + pw / 2) << "\" y=\"" << num(H - 14) << "\" text-anchor=\"middle\">"
    << escape(c.x_label) << "</text>\n";
  o << "<text transform=\"translate(18," << num(top + ph / 2) << ") rotate(-90)\" text-anchor=\"middle\">"
    << escape(c.y_label) << "</text>\n";
  for (std::size_t k = 0; k < c.curves.size(); ++k) {
    const Curve& cv = c.curves[k];
    const std::string colour = tools::svg::trace_colour(k);
    std::string d;
    bool pen = false;
    for (std::size_t i = 0; i < c.x.size() && i < cv.y.size(); ++i) {
      if (!std::isfinite(cv.y[i])) {
        pen = false;
        continue;
      }
      // A point after a gap starts a new subpath with M, so no line bridges the missing values;
      // the points that follow it are joined with L.
      d += (pen ? " L" : " M") + num(X(c.x[i])) + "," + num(Y(cv.y[i]));
      pen = true;
    }
    o << "<path d=\"" << d << "\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.6\"/>\n";
    for (std::size_t i = 0; i < cv.marked.size() && i < cv.y.size(); ++i) {
      if (cv.marked[i] && std::isfinite(cv.y[i])) {
        o << "<circle cx=\"" << num(X(c.x[i])) << "\" cy=\"" << num(Y(cv.y[i])) << "\" r=\"4\" fill=\"none\" stroke=\""
          << colour << "\" stroke-width=\"1.5\"/>\n";
      }
    }
    // Legend rows stand 20 pixels apart in the right margin, the first at y = 54, in the same
    // order and colours as the curves.
    const double ly = top + 14 + 20.0 * static_cast<double>(k);
    o << "<line x1=\"" << num(left + pw + 12) << "\" x2=\"" << num(left + pw + 36) << "\" y1=\"" << num(ly)
      << "\" y2=\"" << num(ly) << "\" stroke=\"" << colour << "\" stroke-width=\"2\"/><text x=\""
      << num(left + pw + 42) << "\" y=\"" << num(ly + 4) << "\">" << escape(cv.name) << "</text>\n";
  }
  o << "</svg>\n";
  return o.str();
}

std::string uv_maps_svg(const std::string& title, const std::vector<UvMap>& maps, double low, double high,
                        const std::string& value_label) {
  const double size = 300, gap = 40, left = 30, top = 60;
  // Each map takes 340 pixels including its gap, and the last 90 hold the colour bar: two maps
  // make a page 800 wide and 420 high.
  const double W = left + maps.size() * (size + gap) + 90, H = top + size + 60;
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(W) << "\" height=\"" << num(H) << "\" viewBox=\"0 0 "
    << num(W) << ' ' << num(H) << "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  o << "<text x=\"" << num(W / 2) << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" << escape(title) << "</text>\n";
  for (std::size_t m = 0; m < maps.size(); ++m) {
    const UvMap& map = maps[m];
    const double ox = left + m * (size + gap);
    // The cells tile the square only if n is the real number of grid points per side; it must not
    // be zero.
    const double cell = size / map.n;
    auto X = [&](double u) { return ox + (u + 1.0) / 2.0 * size; };
    auto Y = [&](double v) { return top + (1.0 - v) / 2.0 * size; };
    o << "<text x=\"" << num(ox + size / 2) << "\" y=\"" << num(top - 10) << "\" text-anchor=\"middle\">"
      << escape(map.title) << "</text>\n";
    // u, v and value are parallel, with u setting the count. The extra 0.3 makes neighbouring
    // cells overlap, which hides hairlines between them. low and high must differ, as their
    // difference is the divisor.
    for (std::size_t k = 0; k < map.u.size(); ++k) {
      o << "<rect x=\"" << num(X(map.u[k]) - cell / 2) << "\" y=\"" << num(Y(map.v[k]) - cell / 2) << "\" width=\""
        << num(cell + 0.3) << "\" height=\"" << num(cell + 0.3) << "\" fill=\""
        << colour_of((map.value[k] - low) / (high - low)) << "\"/>\n";
    }
    for (std::size_t k = 0; k < map.marked.size(); ++k) {
      if (map.marked[k]) {
        o << "<circle cx=\"" << num(X(map.u[k])) << "\" cy=\"" << num(Y(map.v[k])) << "\" r=\"" << num(std::max(1.0, cell / 3))
          << "\" fill=\"black\"/>\n";
      }
    }
    if (!map.onset_circles.empty()) {
      // A unit circle centred off the origin reaches outside the disk, so it is clipped to it. The
      // map index in the id keeps the clip paths of several maps apart within one document.
      o << "<clipPath id=\"disk" << m << "\"><circle cx=\"" << num(ox + size / 2) << "\" cy=\"" << num(top + size / 2)
        << "\" r=\"" << num(size / 2) << "\"/></clipPath>\n<g clip-path=\"url(#disk" << m << ")\">\n";
      for (const auto& c : map.onset_circles) {
        o << "<circle cx=\"" << num(X(c[0])) << "\" cy=\"" << num(Y(c[1])) << "\" r=\"" << num(size / 2)
          << "\" fill=\"none\" stroke=\"black\" stroke-width=\"1.2\" stroke-dasharray=\"6,3\"/>\n";
      }
      o << "</g>\n";
    }
    o << "<circle cx=\"" << num(ox + size / 2) << "\" cy=\"" << num(top + size / 2) << "\" r=\"" << num(size / 2)
      << "\" fill=\"none\" stroke=\"black\"/>\n";
    for (int deg : {30, 60}) {
      // A direction at angle theta from the disk's centre lies at radius sin(theta) in u-v, so the
      // rings fall at 75 and about 130 of the 150 pixels.
      o << "<circle cx=\"" << num(ox + size / 2) << "\" cy=\"" << num(top + size / 2) << "\" r=\""
        << num(size / 2 * std::sin(deg * 3.141592653589793 / 180.0)) << "\" fill=\"none\" stroke=\"white\" stroke-dasharray=\"3,3\"/>\n";
    }
    o << "<text x=\"" << num(ox + size / 2) << "\" y=\"" << num(top + size + 18) << "\" text-anchor=\"middle\">u (right), v (up); rings at 30 and 60 deg</text>\n";
  }
  const double bx = left + maps.size() * (size + gap);
  // The bar is built from the bottom up in 100 strips of 3 pixels, each coloured for its middle:
  // the lowest uses t = 0.005.
  for (int i = 0; i < 100; ++i) {
    o << "<rect x=\"" << num(bx) << "\" y=\"" << num(top + size - (i + 1) * size / 100) << "\" width=\"16\" height=\""
      << num(size / 100 + 0.3) << "\" fill=\"" << colour_of((i + 0.5) / 100.0) << "\"/>\n";
  }
  for (int i = 0; i <= 4; ++i) {
    o << "<text x=\"" << num(bx + 22) << "\" y=\"" << num(top + size - i * size / 4 + 4) << "\">"
      << num(low + (high - low) * i / 4.0, 2) << "</text>\n";
  }
  o << "<text x=\"" << num(bx) << "\" y=\"" << num(top + size + 18) << "\">" << escape(value_label) << "</text>\n";
  o << "</svg>\n";
  return o.str();
}

}  // namespace arrayscan
