#include "structured/lattice_sites.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>

namespace structured {
namespace {

using Vec2 = std::array<double, 2>;

double cross(const Vec2& a, const Vec2& b) { return a[0] * b[1] - a[1] * b[0]; }
double norm2(const Vec2& a) { return a[0] * a[0] + a[1] * a[1]; }

LatticeSites refusal(std::string why) {
  LatticeSites none;
  none.why_not = std::move(why);
  return none;
}

// The element nearest the centroid: it has neighbours on every side.
std::size_t middle_element(std::span<const float> x, std::span<const float> y) {
  double cx = 0, cy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) cx += x[i], cy += y[i];
  cx /= static_cast<double>(x.size()), cy /= static_cast<double>(x.size());
  std::size_t c = 0;
  for (std::size_t i = 1; i < x.size(); ++i)
    if (std::hypot(x[i] - cx, y[i] - cy) < std::hypot(x[c] - cx, y[c] - cy)) c = i;
  return c;
}

// The shortest basis of the lattice the differences from element c span (a2 zero for a line).
void shortest_basis(std::span<const float> x, std::span<const float> y, std::size_t c, LatticeSites& l) {
  const auto diff = [&](std::size_t i) { return Vec2{double(x[i]) - x[c], double(y[i]) - y[c]}; };
  double best = INFINITY;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double d = norm2(diff(i));
    if (i != c && d > 0.0 && d < best) best = d, l.a1 = diff(i);
  }
  best = INFINITY;
  l.dimension = 1;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const Vec2 e = diff(i);
    if (std::fabs(cross(l.a1, e)) > kSiteTolerance * norm2(l.a1) && norm2(e) < best) {
      best = norm2(e), l.a2 = e, l.dimension = 2;
    }
  }
  if (l.dimension == 1) return;
  for (int it = 0; it < 64; ++it) {  // Gauss reduction
    if (norm2(l.a2) < norm2(l.a1)) std::swap(l.a1, l.a2);
    const double mu = std::round((l.a1[0] * l.a2[0] + l.a1[1] * l.a2[1]) / norm2(l.a1));
    if (mu == 0.0) break;
    l.a2 = {l.a2[0] - mu * l.a1[0], l.a2[1] - mu * l.a1[1]};
  }
}

// Site coordinates (s, t) of p for the current basis, measured from `origin`.
std::array<double, 2> coordinates(const LatticeSites& l, double px, double py) {
  const double dx = px - l.origin[0], dy = py - l.origin[1];
  if (l.dimension == 1) return {(dx * l.a1[0] + dy * l.a1[1]) / norm2(l.a1), 0.0};
  const double det = cross(l.a1, l.a2);
  return {(dx * l.a2[1] - dy * l.a2[0]) / det, (l.a1[0] * dy - l.a1[1] * dx) / det};
}

// Least squares of p = origin + s a1 + t a2 over the elements `used` with whole sites s, t,
// one coordinate at a time (normal equations of 2 or 3 unknowns, centred).
void refit(std::span<const float> x, std::span<const float> y, std::span<const std::size_t> used,
           const std::vector<std::array<double, 2>>& st, LatticeSites& l) {
  const double n = static_cast<double>(used.size());
  double ms = 0, mt = 0, mx = 0, my = 0;
  for (std::size_t k = 0; k < used.size(); ++k) ms += st[k][0], mt += st[k][1], mx += x[used[k]], my += y[used[k]];
  ms /= n, mt /= n, mx /= n, my /= n;
  double ss = 0, st2 = 0, tt = 0, sx = 0, tx = 0, sy = 0, ty = 0;
  for (std::size_t k = 0; k < used.size(); ++k) {
    const double s = st[k][0] - ms, t = st[k][1] - mt, px = x[used[k]] - mx, py = y[used[k]] - my;
    ss += s * s, st2 += s * t, tt += t * t, sx += s * px, tx += t * px, sy += s * py, ty += t * py;
  }
  const double det = ss * tt - st2 * st2;
  if (l.dimension == 2 && det > 0.5) {
    l.a1 = {(sx * tt - tx * st2) / det, (sy * tt - ty * st2) / det};
    l.a2 = {(tx * ss - sx * st2) / det, (ty * ss - sy * st2) / det};
  } else if (l.dimension == 1 && ss > 0.5) {
    l.a1 = {sx / ss, sy / ss};
  } else {
    return;  // too few elements yet to improve the basis
  }
  l.origin = {mx - ms * l.a1[0] - mt * l.a2[0], my - ms * l.a1[1] - mt * l.a2[1]};
}

// Places every element on a site, nearest the middle first, refitting the lattice to the
// elements placed each time their number doubles: far elements are then rounded to their
// site with a lattice whose error does not grow with the size of the array. Returns the
// first element off the lattice, or x.size().
std::size_t place_elements(std::span<const float> x, std::span<const float> y, std::size_t c, LatticeSites& l,
                           std::vector<std::array<double, 2>>& st) {
  std::vector<std::size_t> order(x.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<double> dist(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) dist[i] = std::hypot(double(x[i]) - x[c], double(y[i]) - y[c]);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dist[a] < dist[b]; });
  l.origin = {x[c], y[c]};
  const double step = std::sqrt(norm2(l.a1));
  std::vector<std::array<double, 2>> placed;
  std::size_t next_fit = 16;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    const std::array<double, 2> f = coordinates(l, x[i], y[i]);
    const double s = std::round(f[0]), t = std::round(f[1]);
    const double rx = x[i] - (l.origin[0] + s * l.a1[0] + t * l.a2[0]);
    const double ry = y[i] - (l.origin[1] + s * l.a1[1] + t * l.a2[1]);
    if (std::hypot(rx, ry) > kSiteTolerance * step) return i;
    placed.push_back({s, t});
    if (placed.size() == next_fit || k + 1 == order.size()) {
      refit(x, y, std::span(order).first(placed.size()), placed, l);
      next_fit *= 2;
    }
  }
  st.assign(x.size(), {});
  // Whole sites again with the final fit (it moves no element by a whole step).
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::array<double, 2> f = coordinates(l, x[i], y[i]);
    st[i] = {std::round(f[0]), std::round(f[1])};
  }
  return x.size();
}

// Moves the origin to the corner of the occupied box, numbers the sites and notes the
// order of the listing; refuses two elements on one site.
void number_sites(std::span<const float> x, std::span<const float> y, std::vector<std::array<double, 2>>& st,
                  LatticeSites& l) {
  // Along a row: the shortest step from one element to the next among the first ones
  // listed (a row's first step may be the change to the next row when the outline gives
  // the first row a single element).
  Vec2 f{double(x[1]) - x[0], double(y[1]) - y[0]};
  for (std::size_t k = 1; k + 1 < std::min<std::size_t>(x.size(), 1024); ++k) {
    const Vec2 g{double(x[k + 1]) - x[k], double(y[k + 1]) - y[k]};
    if (norm2(g) > 0.0 && (norm2(f) == 0.0 || norm2(g) < norm2(f))) f = g;
  }
  const double lf = std::sqrt(norm2(f));
  l.along = {f[0] / lf, f[1] / lf};
  l.across = {-l.along[1], l.along[0]};
  const Vec2 last{double(x.back()) - x[0], double(y.back()) - y[0]};
  if (last[0] * l.across[0] + last[1] * l.across[1] < 0.0) l.across = {-l.across[0], -l.across[1]};
  double s0 = INFINITY, t0 = INFINITY, s1 = -INFINITY, t1 = -INFINITY;
  for (const auto& p : st) s0 = std::min(s0, p[0]), t0 = std::min(t0, p[1]), s1 = std::max(s1, p[0]), t1 = std::max(t1, p[1]);
  l.origin = {l.origin[0] + s0 * l.a1[0] + t0 * l.a2[0], l.origin[1] + s0 * l.a1[1] + t0 * l.a2[1]};
  l.extent1 = static_cast<int>(s1 - s0) + 1;
  l.extent2 = static_cast<int>(t1 - t0) + 1;
  l.site.resize(st.size());
  std::unordered_set<std::int64_t> taken;
  taken.reserve(st.size());
  for (std::size_t i = 0; i < st.size(); ++i) {
    l.site[i] = static_cast<std::int64_t>(st[i][0] - s0) + static_cast<std::int64_t>(l.extent1) * static_cast<std::int64_t>(st[i][1] - t0);
    if (!taken.insert(l.site[i]).second) {
      l = refusal("elements share a lattice site (element " + std::to_string(i + 1) + ")");
      return;
    }
  }
  l.on_lattice = true;
}

LatticeSites sites_for_basis(std::span<const float> x, std::span<const float> y, std::size_t c, LatticeSites l) {
  std::vector<std::array<double, 2>> st;
  const std::size_t off = place_elements(x, y, c, l, st);
  if (off < x.size()) return refusal("element " + std::to_string(off + 1) + " is off the lattice");
  number_sites(x, y, st, l);
  return l;
}

}  // namespace

LatticeSites find_lattice_sites(std::span<const float> x, std::span<const float> y) {
  if (x.size() < 2) return refusal("a single element has no lattice");
  const std::size_t c = middle_element(x, y);
  LatticeSites l;
  shortest_basis(x, y, c, l);
  if (norm2(l.a1) == 0.0) return refusal("all elements share one position");
  return sites_for_basis(x, y, c, l);
}

LatticeSites lattice_sites_on(std::span<const float> x, std::span<const float> y, std::array<double, 2> a1,
                              std::array<double, 2> a2) {
  if (x.size() < 2) return refusal("a single element has no lattice");
  LatticeSites l;
  l.a1 = a1;
  l.a2 = a2;
  l.dimension = norm2(a2) == 0.0 ? 1 : 2;
  if (norm2(a1) == 0.0 || (l.dimension == 2 && std::fabs(cross(a1, a2)) <= kSiteTolerance * norm2(a1)))
    return refusal("the lattice vectors given do not span a lattice");
  return sites_for_basis(x, y, middle_element(x, y), l);
}

}  // namespace structured
