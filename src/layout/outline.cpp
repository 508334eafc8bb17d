/*
 * Parses an aperture outline from text and answers geometric questions about it: whether a point
 * is inside, how far the outline reaches, its area and a point's relative radius. Parsing fills
 * the fields that the queries read. Circles and ellipses are handled through the two semi-axes,
 * hexagons and polygons through one corner list, with the largest corner distance kept as their
 * size.
 */
#include "outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "files/text_input.hpp"

namespace layout {
namespace {

const char* const kForms =
    "circle:R, ellipse:A:B, hexagon:R[:ANGLE_DEG] or polygon:X1,Y1;X2,Y2;X3,Y3[;...] "
    "(for example circle:20, hexagon:12:30)";

// The comparison is negated so that a NaN is refused along with zero and negative numbers. The
// whole outline text is passed in just for the message.
double positive(const std::string& piece, std::string_view whole, const char* what) {
  double v = 0;
  if (!files::read_real(piece, v) || !(v > 0.0))
    throw files::RequestError("outline '" + std::string(whole) + "': the " + what + " '" + piece + "' must be a number above 0");
  return v;
}

// Twice the signed area of the polygon (positive when the corners run anticlockwise).
double twice_signed_area(const std::vector<std::pair<double, double>>& p) {
  double s = 0;
  // j trails i and starts at the last corner, so the closing edge is included. The unit square
  // taken anticlockwise gives 2.
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) s += p[j].first * p[i].second - p[i].first * p[j].second;
  return s;
}

// Distance of (x, y) from the segment p q.
double segment_distance(double x, double y, std::pair<double, double> p, std::pair<double, double> q) {
  const double dx = q.first - p.first, dy = q.second - p.second;
  const double len2 = dx * dx + dy * dy;
  // Two equal corners in a row make an edge of no length; t = 0 then measures the distance to that
  // corner and avoids dividing by zero.
  double t = len2 > 0 ? ((x - p.first) * dx + (y - p.second) * dy) / len2 : 0.0;
  // Where the perpendicular foot falls beyond an end, the nearest point is that end.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (p.first + t * dx), y - (p.second + t * dy));
}

// Measured from the origin, not from the polygon's own middle.
double largest_corner_radius(const std::vector<std::pair<double, double>>& p) {
  double r = 0;
  for (const auto& c : p) r = std::max(r, std::hypot(c.first, c.second));
  return r;
}

std::vector<std::pair<double, double>> polygon_corners(const std::string& list, std::string_view whole) {
  std::vector<std::pair<double, double>> corners;
  for (const std::string& corner : files::split_commas(list, ';')) {
    const std::vector<std::string> xy = files::split_commas(corner, ',');
    double x = 0, y = 0;
    if (xy.size() != 2 || !files::read_real(xy[0], x) || !files::read_real(xy[1], y))
      throw files::RequestError("outline '" + std::string(whole) + "': the corner '" + corner + "' must be X,Y");
    corners.emplace_back(x, y);
  }
  if (corners.size() < 3) throw files::RequestError("outline '" + std::string(whole) + "': a polygon needs at least three corners");
  // This refuses corners on one line, and also a crossed outline whose two halves cancel, such as
  // 0,0;1,1;1,0;0,1.
  if (!(std::fabs(twice_signed_area(corners)) > 0.0))
    throw files::RequestError("outline '" + std::string(whole) + "': the polygon's corners enclose no area");
  return corners;
}

}  // namespace

Outline parse_outline(std::string_view text) {
  const std::vector<std::string> parts = files::split_commas(text, ':');
  Outline o;
  const std::string& name = parts[0];
  if (name == "circle" && parts.size() == 2) {
    o.kind = Outline::Kind::circle;
    // Setting both semi-axes lets the queries treat a circle as an ellipse with equal axes.
    o.a = o.b = positive(parts[1], text, "radius");
  } else if (name == "ellipse" && parts.size() == 3) {
    o.kind = Outline::Kind::ellipse;
    o.a = positive(parts[1], text, "semi-axis along x");
    o.b = positive(parts[2], text, "semi-axis along y");
  } else if ((name == "hexagon" || name == "hex") && (parts.size() == 2 || parts.size() == 3)) {
    o.kind = Outline::Kind::hexagon;
    o.a = positive(parts[1], text, "corner radius");
    if (parts.size() == 3 && !files::read_real(parts[2], o.angle_deg))
      throw files::RequestError("outline '" + std::string(text) + "': the angle '" + parts[2] + "' must be a number of degrees");
    // The corners run anticlockwise in steps of 60 degrees; hexagon:12:30 has its first corner at
    // (10.39, 6).
    for (int k = 0; k < 6; ++k) {
      const double t = (o.angle_deg + 60.0 * k) * std::numbers::pi / 180.0;
      o.corners.emplace_back(o.a * std::cos(t), o.a * std::sin(t));
    }
  } else if (name == "polygon" && parts.size() == 2) {
    o.kind = Outline::Kind::polygon;
    o.corners = polygon_corners(parts[1], text);
    o.a = largest_corner_radius(o.corners);
  } else {
    // A known name with the wrong number of parts, such as circle:1:2, ends here too.
    throw files::RequestError("unknown outline '" + std::string(text) + "': use " + kForms);
  }
  return o;
}

bool Outline::contains(double x, double y) const {
  const double slack = 1e-6;
  switch (kind) {
    case Kind::circle:
    case Kind::ellipse: {
      const double u = x / a, v = y / b;
      // The slack is relative to the size: a circle of radius 20 takes points out to 20.00002.
      return u * u + v * v <= (1.0 + slack) * (1.0 + slack);
    }
    case Kind::hexagon:
    case Kind::polygon: {
      // Crossing count (even-odd rule), and points within the slack of an edge count as in.
      bool inside = false;
      const double near = slack * largest_corner_radius(corners);
      for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
        const auto& p = corners[i];
        const auto& q = corners[j];
        // The edge test comes before the crossing count is used, since for a point on the boundary
        // rounding could tip the count either way.
        if (segment_distance(x, y, p, q) <= near) return true;
        // An edge counts when exactly one of its ends is above y, so a corner at the height of y
        // is not counted twice where the outline passes through it. Horizontal edges fail this
        // test, which keeps the divisor below from being zero. The second condition keeps
        // crossings to the right of the point.
        if ((p.second > y) != (q.second > y) &&
            x < (q.first - p.first) * (y - p.second) / (q.second - p.second) + p.first)
          inside = !inside;
      }
      return inside;
    }
  }
  return false;
}

std::pair<double, double> Outline::half_extent() const {
  // The box is symmetric about the origin, so an off-centre polygon gets a wider one than its own
  // width: corners 1,1;5,1;1,4 give half widths 5 and 4.
  if (kind == Kind::circle || kind == Kind::ellipse) return {a, b};
  double hx = 0, hy = 0;
  for (const auto& c : corners) {
    hx = std::max(hx, std::fabs(c.first));
    hy = std::max(hy, std::fabs(c.second));
  }
  return {hx, hy};
}

double Outline::area() const {
  if (kind == Kind::circle || kind == Kind::ellipse) return std::numbers::pi * a * b;
  return 0.5 * std::fabs(twice_signed_area(corners));
}

double Outline::normalised_radius(double x, double y) const {
  if (kind == Kind::circle || kind == Kind::ellipse) return std::hypot(x / a, y / b);
  // Just the farthest corners reach 1; the middle of a hexagon's edge is at 0.866.
  return std::hypot(x, y) / a;
}

std::string describe(const Outline& o, const char* unit) {
  char buf[160];
  switch (o.kind) {
    case Outline::Kind::circle: std::snprintf(buf, sizeof buf, "circle of radius %g %s", o.a, unit); break;
    case Outline::Kind::ellipse:
      std::snprintf(buf, sizeof buf, "ellipse of semi-axes %g x %g %s", o.a, o.b, unit);
      break;
    case Outline::Kind::hexagon:
      std::snprintf(buf, sizeof buf, "hexagon of corner radius %g %s, first corner at %g deg", o.a, unit, o.angle_deg);
      break;
    case Outline::Kind::polygon:
      std::snprintf(buf, sizeof buf, "polygon of %zu corners within %g %s of the centre", o.corners.size(), o.a, unit);
      break;
  }
  return buf;
}

}  // namespace layout
