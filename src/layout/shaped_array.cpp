/*
 * Builds an array from any kind of layout: it gathers candidate sites, cuts them with the outline,
 * thins them, weights them with a taper, switches off failed elements and turns the rest into
 * elements in radians with steered coefficients. The order of these steps is part of the meaning,
 * because each works on what the one before it left and site numbers refer to the list at that
 * stage. Lattice sites carry a row and column, which the axis tapers and the messages use; other
 * sites carry -1.
 */
#include "shaped_array.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "files/text_input.hpp"
#include "positions_input.hpp"

namespace layout {
namespace {

struct Site {
  double x, y;        // in the layout's unit
  int row, column;    // lattice place from 0, or -1 for an irregular layout
};

// Without an outline the request's rows and columns decide the sites. With one they are not used,
// and the outline alone decides how far the lattice runs.
std::vector<Site> lattice_sites(const ShapedLayout& s) {
  const LatticeLayout& l = s.base;
  // Both spacings are needed even for a single row or column, as they are divisors further on.
  if (!(l.dx > 0.0) || !(l.dy > 0.0)) throw files::RequestError("the lattice's dx and dy must be above 0");
  std::vector<Site> out;
  if (!s.outline) {
    // The plain lattice's own places (lattice.hpp), here to be thinned or tapered.
    for (int r = 0; r < l.rows; ++r) {
      const double shift = l.triangular ? (r % 2 == 0 ? -0.25 : 0.25) * l.dx : 0.0;
      for (int c = 0; c < l.columns; ++c)
        out.push_back({(c - (l.columns - 1) / 2.0) * l.dx + shift, (r - (l.rows - 1) / 2.0) * l.dy, r, c});
    }
    return out;
  }
  const auto [hx, hy] = s.outline->half_extent();
  // This is just a search range around the outline; contains() makes the choice, so spare columns
  // cost time but add no site.
  const double columns_half = std::ceil(hx / l.dx) + 1.0, rows_half = std::ceil(hy / l.dy);
  // The count is made in double, before the conversion to integers, so that a huge ratio is
  // refused while it can still be represented.
  if ((2.0 * columns_half + 1.0) * (2.0 * rows_half + 1.0) > 4.0e9)
    throw files::RequestError("the outline spans more than 4e9 lattice sites: give a larger spacing or a smaller outline");
  const long ci = static_cast<long>(columns_half), rj = static_cast<long>(rows_half);
  for (long j = -rj; j <= rj; ++j) {
    // The lowest bit is 1 for negative odd rows as well, so rows alternate on both sides of row 0.
    // Unlike the lattice without an outline, row 0 is unshifted and has a site at the origin.
    const double shift = l.triangular && (j & 1) ? 0.5 : 0.0;
    for (long i = -ci; i <= ci; ++i) {
      const double x = (static_cast<double>(i) + shift) * l.dx, y = static_cast<double>(j) * l.dy;
      // Numbers count from the corner of the search range, so the first site kept need not be in
      // row 0 or column 0.
      if (s.outline->contains(x, y)) out.push_back({x, y, static_cast<int>(j + rj), static_cast<int>(i + ci)});
    }
  }
  return out;
}

std::vector<Site> irregular_sites(const ShapedLayout& s) {
  std::vector<Point> points;
  switch (s.kind) {
    case LayoutKind::sunflower: points = sunflower(s.count, s.spacing); break;
    case LayoutKind::random_disc: points = random_in_disc(s.count, s.radius, s.spacing, s.seed); break;
    case LayoutKind::positions: points = read_positions(s.positions_file); break;
    case LayoutKind::lattice: break;
  }
  std::vector<Site> out;
  out.reserve(points.size());
  // The outline is applied after the points are made, so fewer than the requested count may
  // remain.
  for (const Point& p : points)
    if (!s.outline || s.outline->contains(p.first, p.second)) out.push_back({p.first, p.second, -1, -1});
  return out;
}

// The radius the circular taper reaches 1 at, for a layout without an outline.
double rim_radius(const ShapedLayout& s, const std::vector<Site>& sites) {
  // This is the radius of the disc the spiral nominally fills, not that of its last element: 100
  // elements at spacing 1 give 5.642.
  if (s.kind == LayoutKind::sunflower) return s.spacing * std::sqrt(static_cast<double>(s.count) / std::numbers::pi);
  if (s.kind == LayoutKind::random_disc) return s.radius;
  double r = 0;
  // Here the farthest site sets the rim, and since the list is already thinned, removing outer
  // sites moves it inwards.
  for (const Site& e : sites) r = std::max(r, std::hypot(e.x, e.y));
  return r;
}

std::vector<double> amplitudes(const ShapedLayout& s, const std::vector<Site>& sites) {
  std::vector<double> a(sites.size(), 1.0);
  // A circular taper takes precedence: the tapers along x and y are then not looked at.
  if (s.circular_taper) {
    const double rim = s.outline ? 1.0 : rim_radius(s, sites);
    for (std::size_t k = 0; k < sites.size(); ++k) {
      // With an outline the radius is already relative to it. Without one, a lone element at the
      // origin has rim 0 and is given radius 0.
      const double rho = s.outline ? s.outline->normalised_radius(sites[k].x, sites[k].y)
                                   : (rim > 0 ? std::hypot(sites[k].x, sites[k].y) / rim : 0.0);
      a[k] = s.circular_taper->weight(rho);
    }
    return a;
  }
  const bool separable = s.base.taper_x.kind != taper::Kind::uniform || s.base.taper_y.kind != taper::Kind::uniform;
  if (!separable) return a;
  if (s.kind != LayoutKind::lattice)
    throw files::RequestError("the tapers along x and y go with a lattice; an irregular layout takes the circular taper");
  // The continuous tapers span the occupied columns and rows times the spacing, as for a
  // plain lattice; Dolph-Chebyshev counts the occupied columns and rows.
  int c0 = sites.front().column, c1 = c0, r0 = sites.front().row, r1 = r0;
  for (const Site& e : sites) {
    c0 = std::min(c0, e.column), c1 = std::max(c1, e.column);
    r0 = std::min(r0, e.row), r1 = std::max(r1, e.row);
  }
  // Occupied columns 3 to 9 give nx = 7, and the weights below are asked for at indices 0 to 6.
  const int nx = c1 - c0 + 1, ny = r1 - r0 + 1;
  const taper::Axis along_x(s.base.taper_x, nx), along_y(s.base.taper_y, ny);
  for (std::size_t k = 0; k < sites.size(); ++k)
    a[k] = along_x.weight(sites[k].column - c0, sites[k].x / (nx * s.base.dx)) *
           along_y.weight(sites[k].row - r0, sites[k].y / (ny * s.base.dy));
  return a;
}

// Irregular sites are numbered by their place in the list after the outline and thinning, which
// can differ from the line or row in a positions file.
std::string origin_of(const Site& e, std::size_t k) {
  if (e.row < 0) return "position " + std::to_string(k + 1);
  return "row " + std::to_string(e.row + 1) + ", column " + std::to_string(e.column + 1);
}

}  // namespace

std::vector<PlacedElement> build_shaped(const ShapedLayout& s) {
  const LatticeLayout& l = s.base;
  if (!(l.frequency_ghz > 0.0)) throw files::RequestError("the file frequency must be above 0 GHz");
  std::vector<Site> all = s.kind == LayoutKind::lattice ? lattice_sites(s) : irregular_sites(s);
  if (all.empty()) throw files::RequestError("the outline holds no site of the layout");
  // Thinning picks from all the sites the outline kept, and the element limit is tested after it,
  // so a layout above the limit can be thinned to fit.
  const std::vector<bool> thinned = chosen_sites(s.thinning, all.size(), "thinning");
  std::vector<Site> sites;
  sites.reserve(all.size());
  for (std::size_t k = 0; k < all.size(); ++k)
    if (!thinned[k]) sites.push_back(all[k]);
  if (sites.empty()) throw files::RequestError("the thinning leaves no element");
  if (sites.size() > static_cast<std::size_t>(l.max_elements))
    throw files::RequestError("the layout holds " + std::to_string(sites.size()) + " elements; at most " +
                     std::to_string(l.max_elements) + " are taken here");
  std::vector<double> a = amplitudes(s, sites);
  // Failed elements are picked from the thinned list and after the taper is computed, so they
  // still count towards its span. They stay in the result with a zero coefficient.
  const std::vector<bool> failed = chosen_sites(s.failed, sites.size(), "failed elements");
  double peak = 0.0;
  for (std::size_t k = 0; k < sites.size(); ++k) {
    if (failed[k]) a[k] = 0.0;
    // The peak leaves out failed elements: if weights 1 and 0.8 lose the first, the second is
    // scaled to 1.
    peak = std::max(peak, std::fabs(a[k]));
  }
  if (!(peak > 0.0)) throw files::RequestError("the taper and the failed elements leave every element without feed");

  double u0 = 0, v0 = 0, w0 = 0;
  if (l.steer_theta_deg) {
    const double th = *l.steer_theta_deg * std::numbers::pi / 180.0, ph = l.steer_phi_deg * std::numbers::pi / 180.0;
    u0 = std::sin(th) * std::cos(ph), v0 = std::sin(th) * std::sin(ph), w0 = std::cos(th);
  }
  const double to_rad = radians_per(l.unit, l.frequency_ghz);
  std::vector<PlacedElement> out(sites.size());
  for (std::size_t k = 0; k < sites.size(); ++k) {
    const double xr = sites[k].x * to_rad, yr = sites[k].y * to_rad, zr = l.z * to_rad;
    // The phase cancels the path difference towards the steered direction, height included. Adding
    // 0.0 when storing turns a negative zero, which a zero amplitude can produce, into plain zero.
    const std::complex<double> c = (a[k] / peak) * std::polar(1.0, -(xr * u0 + yr * v0 + zr * w0));
    out[k].element = {static_cast<float>(xr), static_cast<float>(yr), static_cast<float>(zr),
                      {static_cast<float>(c.real() + 0.0), static_cast<float>(c.imag() + 0.0)}};
    out[k].origin = origin_of(sites[k], k);
  }
  return out;
}

std::string describe(const ShapedLayout& s) {
  const char* unit = unit_name(s.base.unit);
  char buf[256];
  std::string text;
  switch (s.kind) {
    case LayoutKind::lattice:
      std::snprintf(buf, sizeof buf, "%s lattice, dx %g, dy %g %s", s.base.triangular ? "triangular" : "rectangular",
                    s.base.dx, s.base.dy, unit);
      text = buf;
      // Rows and columns are named just when they decide the sites, which an outline takes over.
      if (!s.outline) text += ", " + std::to_string(s.base.rows) + " x " + std::to_string(s.base.columns);
      break;
    case LayoutKind::sunflower:
      std::snprintf(buf, sizeof buf, "sunflower of %ld elements, mean spacing %g %s", s.count, s.spacing, unit);
      text = buf;
      break;
    case LayoutKind::random_disc:
      std::snprintf(buf, sizeof buf, "%ld elements at random in a disc of radius %g %s, at least %g apart (seed %llu)",
                    s.count, s.radius, unit, s.spacing, static_cast<unsigned long long>(s.seed));
      text = buf;
      break;
    case LayoutKind::positions: text = "positions from " + s.positions_file + " in " + unit; break;
  }
  if (s.outline) text += "; outline: " + describe(*s.outline, unit);
  if (!s.thinning.empty()) text += "; thinned";
  if (!s.failed.empty()) text += "; failed elements";
  // The same precedence as in amplitudes(): the axis tapers are named when no circular taper is
  // set and the layout is a lattice.
  if (s.circular_taper) text += "; taper: " + describe(*s.circular_taper);
  else if (s.kind == LayoutKind::lattice)
    text += "; tapers: " + taper::describe(s.base.taper_x) + " along x, " + taper::describe(s.base.taper_y) + " along y";
  if (s.base.steer_theta_deg) {
    std::snprintf(buf, sizeof buf, "; steered to theta %g, phi %g deg", *s.base.steer_theta_deg, s.base.steer_phi_deg);
    text += buf;
  }
  return text;
}

}  // namespace layout
