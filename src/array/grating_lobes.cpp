/*
 * Recovers the lattice behind a set of element positions and works out where its grating lobes
 * fall. find_lattice takes the shortest steps around a middle element as primitive vectors,
 * reduces them, derives the reciprocal vectors and then tests the elements against the result. The
 * two other public functions read that Lattice and walk over integer reciprocal steps (p, q): one
 * collects the lobes visible for a given beam, the other solves for the smallest scan that brings
 * one in. A Lattice of dimension 0 gives them nothing to walk, and one of dimension 1 takes a
 * separate branch because its lobes are cones.
 */
#include "array/grating_lobes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace array {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDeg = 57.29577951308232;
// One tolerance serves four tests in find_lattice: height out of the plane, the shortest step
// accepted, distance off the first line, and distance off the finished lattice.
constexpr double kTolerance = 1e-3;  // wavelengths

double cross(const std::array<double, 2>& a, const std::array<double, 2>& b) { return a[0] * b[1] - a[1] * b[0]; }
double norm2(const std::array<double, 2>& a) { return a[0] * a[0] + a[1] * a[1]; }

// The largest reciprocal step worth trying: lobes further out cannot reach the disk.
int step_limit(const Lattice& l) {
  // A line has a zero b2, so b1 is compared with itself there; using b2 would make the division
  // below run to infinity. For a square lattice of 0.5 wavelength both reciprocal vectors have
  // length 2, and the limit is 1 + 2 = 3.
  const double shortest = std::sqrt(std::min(norm2(l.b1), l.dimension == 2 ? norm2(l.b2) : norm2(l.b1)));
  return static_cast<int>(std::ceil(2.0 / shortest)) + 2;
}

std::string wavelengths(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2g wavelength", std::fabs(v));
  return text;
}

}  // namespace

Lattice find_lattice(const ArrayLayout& layout) {
  Lattice none;
  // Returns a Lattice separate from the one being built, so a refusal after the vectors were found
  // still has dimension 0 and no vectors.
  const auto refuse = [&none](const std::string& why) {
    none.why_not = why;
    return none;
  };
  const std::size_t n = static_cast<std::size_t>(layout.size());
  if (n < 2) return refuse("it has one element, and a lattice needs two");
  // Positions are phases in radians at the file frequency; this factor turns them into wavelengths
  // at the operating one. At fnorm 1, x = 3.14159 becomes 0.5.
  const double scale = layout.fnorm / kTwoPi;
  std::vector<std::array<double, 2>> p(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (std::fabs((layout.z[i] - layout.z[0]) * scale) > kTolerance)
      return refuse("element " + std::to_string(i + 1) + " is " + wavelengths((layout.z[i] - layout.z[0]) * scale) +
                    " above element 1: the elements are not in one plane");
    p[i] = {layout.x[i] * scale, layout.y[i] * scale};
  }
  // Differences from an element near the middle, which has neighbours on every side.
  double cx = 0, cy = 0;
  for (const auto& q : p) cx += q[0], cy += q[1];
  cx /= static_cast<double>(n), cy /= static_cast<double>(n);
  std::size_t c = 0;
  for (std::size_t i = 1; i < n; ++i) {
    // The 1e-9 slack keeps the lower index when distances tie but for rounding. At the corners of
    // a square all four are equally far from the centroid, and element 0 stays.
    if (std::hypot(p[i][0] - cx, p[i][1] - cy) < std::hypot(p[c][0] - cx, p[c][1] - cy) - 1e-9) c = i;
  }
  std::vector<std::array<double, 2>> d;
  std::vector<std::size_t> of;  // the element of each difference
  for (std::size_t i = 0; i < n; ++i) {
    if (i != c) d.push_back({p[i][0] - p[c][0], p[i][1] - p[c][1]}), of.push_back(i);
  }
  // Indices are sorted rather than the differences, so that a refusal can still name the element
  // through `of`.
  std::vector<std::size_t> order(d.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // The order std::sort gives the differences themselves (the same comparisons, so the same
  // permutation): the lattice found is the one it always was.
  std::sort(order.begin(), order.end(), [&d](std::size_t a, std::size_t b) { return norm2(d[a]) < norm2(d[b]); });
  std::vector<std::array<double, 2>> sorted(d.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = d[order[k]];
  Lattice l;
  l.a1 = sorted.front();
  if (norm2(l.a1) < kTolerance * kTolerance) {
    const std::size_t other = of[order.front()];
    const std::string pair =
        "elements " + std::to_string(std::min(c, other) + 1) + " and " + std::to_string(std::max(c, other) + 1);
    if (norm2(l.a1) == 0.0) return refuse(pair + " coincide");
    return refuse(pair + " are " + wavelengths(std::sqrt(norm2(l.a1))) +
                  " apart, less than the 0.001 wavelength a lattice step takes");
  }
  l.dimension = 1;
  l.why_not = "the elements lie on a line";
  for (const auto& e : sorted) {
    // The cross product over |a1| is the distance of e from the line through a1. The differences
    // come shortest first, so the first one off that line is the shortest usable a2.
    if (std::fabs(cross(l.a1, e)) > kTolerance * std::sqrt(norm2(l.a1))) {
      l.a2 = e;
      l.dimension = 2;
      l.why_not.clear();
      break;
    }
  }
  if (l.dimension == 2) {
    // Gauss reduction: the shortest basis of the same lattice.
    for (int it = 0; it < 64; ++it) {
      // For a1 = (0.5, 0) and a2 = (0.3, 0.5), mu is round(0.6) = 1 and a2 becomes (-0.2, 0.5);
      // the next mu rounds to 0 and the loop stops. With a2 = (0.25, 0.5) the ratio is exactly a
      // half, so a2 flips between (0.25, 0.5) and (-0.25, 0.5), equally short, until the iteration
      // cap ends it.
      if (norm2(l.a2) < norm2(l.a1)) std::swap(l.a1, l.a2);
      const double mu = std::round((l.a1[0] * l.a2[0] + l.a1[1] * l.a2[1]) / norm2(l.a1));
      if (mu == 0.0) break;
      l.a2 = {l.a2[0] - mu * l.a1[0], l.a2[1] - mu * l.a1[1]};
    }
    // The sign of det depends on the order of a1 and a2; dividing by it keeps a_i . b_j = delta_ij
    // either way.
    const double det = cross(l.a1, l.a2);
    l.b1 = {l.a2[1] / det, -l.a2[0] / det};
    l.b2 = {-l.a1[1] / det, l.a1[0] / det};
  } else {
    l.b1 = {l.a1[0] / norm2(l.a1), l.a1[1] / norm2(l.a1)};
  }
  // Every element must sit on the lattice.
  for (std::size_t k = 0; k < d.size(); ++k) {
    const std::array<double, 2>& e = d[k];
    double r0 = 0, r1 = 0;
    if (l.dimension == 2) {
      // The products with b1 and b2 are the element's coordinates in lattice steps. On a 0.5
      // wavelength line an offset of 1.02 gives 2.04 steps, rounds to 2 and leaves 0.02, which is
      // refused. Empty sites pass, since only elements are tested.
      const double s = e[0] * l.b1[0] + e[1] * l.b1[1], t = e[0] * l.b2[0] + e[1] * l.b2[1];
      r0 = e[0] - std::round(s) * l.a1[0] - std::round(t) * l.a2[0];
      r1 = e[1] - std::round(s) * l.a1[1] - std::round(t) * l.a2[1];
    } else {
      const double s = e[0] * l.b1[0] + e[1] * l.b1[1];
      r0 = e[0] - std::round(s) * l.a1[0];
      r1 = e[1] - std::round(s) * l.a1[1];
    }
    if (std::hypot(r0, r1) > kTolerance)
      return refuse("element " + std::to_string(of[k] + 1) + " is " + wavelengths(std::hypot(r0, r1)) +
                    " off the lattice of its nearest neighbours (more than 0.001 wavelength): the elements are "
                    "scattered");
  }
  return l;
}

std::vector<GratingLobe> grating_lobes(const Lattice& l, ScanAngle scan, double margin) {
  std::vector<GratingLobe> out;
  if (l.dimension == 0) return out;
  const double th = scan.theta_deg / kDeg, ph = scan.phi_deg / kDeg;
  const double u0 = std::sin(th) * std::cos(ph), v0 = std::sin(th) * std::sin(ph);
  const int lim = step_limit(l);
  for (int p = -lim; p <= lim; ++p) {
    for (int q = (l.dimension == 2 ? -lim : 0); q <= (l.dimension == 2 ? lim : 0); ++q) {
      if (p == 0 && q == 0) continue;
      GratingLobe g;
      g.p = p;
      g.q = q;
      g.u = u0 + p * l.b1[0] + q * l.b2[0];
      g.v = v0 + p * l.b1[1] + q * l.b2[1];
      if (l.dimension == 1) {
        // The cone meets the disk when its component along the line is within -1..1; report
        // the point of the cone nearest the beam that lies in the disk.
        const double len = std::sqrt(norm2(l.a1));
        const double ax = l.a1[0] / len, ay = l.a1[1] / len;
        const double along = g.u * ax + g.v * ay;
        // Only the component along the line is fixed by the lobe; the one across it is free, which
        // makes the lobe a cone.
        if (std::fabs(along) > 1.0 + margin) continue;
        double across = -g.u * ay + g.v * ax;
        const double room = std::sqrt(std::max(0.0, 1.0 - along * along));
        // The across component is kept as near the beam's as the disk allows: along 0.8 leaves
        // room 0.6, so 0.9 across becomes 0.6.
        across = std::clamp(across, -room, room);
        g.u = along * ax - across * ay;
        g.v = along * ay + across * ax;
      } else if (std::hypot(g.u, g.v) > 1.0 + margin) {
        continue;
      }
      // A lobe admitted by the margin can lie outside the unit circle, where asin has no value; it
      // is reported at theta 90 while u and v keep their true position.
      const double r = std::min(1.0, std::hypot(g.u, g.v));
      g.theta_deg = static_cast<float>(std::asin(r) * kDeg);
      g.phi_deg = static_cast<float>(std::atan2(g.v, g.u) * kDeg);
      out.push_back(g);
    }
  }
  return out;
}

std::optional<float> grating_lobe_onset_deg(const Lattice& l, float phi_deg) {
  if (l.dimension == 0) return std::nullopt;
  const double ex = std::cos(phi_deg / kDeg), ey = std::sin(phi_deg / kDeg);
  double best = std::numeric_limits<double>::infinity();  // smallest sin theta of the scan
  const int lim = step_limit(l);
  for (int p = -lim; p <= lim; ++p) {
    for (int q = (l.dimension == 2 ? -lim : 0); q <= (l.dimension == 2 ? lim : 0); ++q) {
      if (p == 0 && q == 0) continue;
      const double gx = p * l.b1[0] + q * l.b2[0], gy = p * l.b1[1] + q * l.b2[1];
      if (l.dimension == 2) {
        // |s e + g| = 1: s^2 + 2 s (e.g) + |g|^2 - 1 = 0; the lobe is visible between the roots.
        const double b = ex * gx + ey * gy, c = gx * gx + gy * gy - 1.0;
        // Here |g| <= 1, so the lobe is already visible with the beam at broadside.
        if (c <= 0.0) return 0.0f;
        const double disc = b * b - c;
        if (disc < 0.0) continue;
        // The smaller root is where the lobe enters. For 0.6 wavelength spacing, g = (-1.667, 0)
        // and phi 0 give b = -1.667, c = 1.778 and s = 0.667, an onset of 41.8 degrees. A negative
        // root belongs to a scan the opposite way, which its own phi covers.
        const double s = -b - std::sqrt(disc);
        if (s >= 0.0) best = std::min(best, s);
      } else {
        // Along the line only: |s c + g_a| <= 1.
        const double len = std::sqrt(norm2(l.a1));
        const double c = (ex * l.a1[0] + ey * l.a1[1]) / len;
        const double ga = (gx * l.a1[0] + gy * l.a1[1]) / len;
        if (std::fabs(ga) <= 1.0) return 0.0f;
        // A scan plane at right angles to the line leaves the phase along it unchanged, so no lobe
        // can move in.
        if (c == 0.0) continue;
        for (double edge : {1.0, -1.0}) {
          const double s = (edge - ga) / c;
          if (s >= 0.0) best = std::min(best, s);
        }
      }
    }
  }
  // Also catches the infinity left when no lobe gave a root.
  if (!(best <= 1.0)) return std::nullopt;
  return static_cast<float>(std::asin(best) * kDeg);
}

}  // namespace array
