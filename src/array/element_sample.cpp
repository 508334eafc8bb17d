/*
 * Groups an array's elements by how deep they lie inside the outline and, near the edge, by which
 * way that edge faces, then draws a seeded random sample from each group and estimates array means
 * and ratios from it. Positions become depths, depths become (bin, quarter) keys, and the sorted
 * keys number the strata. The sample carries each stratum's size and draws beside the drawn
 * elements, and the estimators read their weights from there. Values handed to an estimator must
 * stand in the order of the sample's elements.
 */
#include "array/element_sample.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>

namespace array {
namespace {

constexpr double kPi = 3.141592653589793;
// Within this depth (spacings) the strata are split by the side the nearest edge faces.
constexpr double kSidedDepth = 8.5;
// Two is the fewest draws from which variance_term can estimate a spread, since it divides by the
// draws less one.
constexpr int kLeastDraws = 2;

struct Point {
  double x, y;
};

// Twice the signed area of the triangle o, a, b: positive when the path turns left at a, zero when
// the three are in line.
double cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counter-clockwise, without points along its edges (Andrew's monotone chain).
std::vector<Point> convex_hull(std::vector<Point> p) {
  // Ordering by x then y puts coincident places side by side, which the removal of duplicates
  // below needs, and makes the first and last points hull vertices.
  std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  p.erase(std::unique(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
          p.end());
  if (p.size() < 3) return p;
  std::vector<Point> h(2 * p.size());
  std::size_t k = 0;
  // The lower chain, left to right. Popping on zero as well as on right turns drops points in the
  // middle of an edge.
  for (const Point& q : p) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], q) <= 0.0) --k;
    h[k++] = q;
  }
  // The upper chain, back from the last point but one. The bound `lower` keeps the lower chain's
  // last point from being popped.
  for (std::size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(h[k - 2], h[k - 1], p[i]) <= 0.0) --k;
    h[k++] = p[i];
  }
  // The upper chain ends on the starting point again, so that copy is dropped. Points exactly in
  // line leave just their two ends.
  h.resize(k - 1);
  return h;
}

// Shoelace sum, positive because the hull runs counter-clockwise.
double polygon_area(const std::vector<Point>& h) {
  double a = 0.0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Point& p = h[i];
    const Point& q = h[(i + 1) % h.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2.0;
}

// Each element's depth in spacings and the direction (radians) its nearest edge faces.
struct Depths {
  std::vector<double> depth, facing;
};

// Elements along a line (or fewer than three places): the distance from the nearer end.
Depths line_depths(const std::vector<Point>& p, const std::vector<Point>& hull) {
  Depths d{std::vector<double>(p.size(), 0.0), std::vector<double>(p.size(), 0.0)};
  // With a single place there is no length to divide by, so depth and facing stay zero.
  if (hull.size() < 2) return d;
  const Point a = hull.front(), b = hull.back();
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const double spacing = length / static_cast<double>(p.size() - 1);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double da = std::hypot(p[i].x - a.x, p[i].y - a.y), db = std::hypot(p[i].x - b.x, p[i].y - b.y);
    d.depth[i] = std::min(da, db) / spacing;
    // Facing points outward through the nearer end; an element exactly midway takes b's side.
    d.facing[i] = da < db ? std::atan2(a.y - b.y, a.x - b.x) : std::atan2(b.y - a.y, b.x - a.x);
  }
  return d;
}

// Inside a convex polygon the distance to its boundary is the least distance to the
// lines of its edges.
Depths element_depths(const std::vector<Point>& p) {
  const std::vector<Point> hull = convex_hull(p);
  const double area = hull.size() >= 3 ? polygon_area(hull) : 0.0;
  double extent = 0.0;
  for (std::size_t i = 1; i < hull.size(); ++i)
    extent = std::max(extent, std::hypot(hull[i].x - hull[0].x, hull[i].y - hull[0].y));
  // The area is compared with the extent squared, so the test for a nearly straight array doesn't
  // depend on the unit of length.
  if (hull.size() < 3 || area <= 1e-9 * extent * extent) return line_depths(p, hull);
  // The side of the square each element would have if they shared the hull's area equally. An 11
  // by 11 grid of unit pitch gives sqrt(100 / 121) = 0.909, so its centre, 5 from the edge, has
  // depth 5.5.
  const double spacing = std::sqrt(area / static_cast<double>(p.size()));
  // An edge's line as the points where nx x + ny y = c, with (nx, ny) its outward unit normal, so
  // c minus that sum is the distance inwards.
  struct Edge {
    double nx, ny, c, facing;
  };
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const Point& a = hull[i];
    const Point& b = hull[(i + 1) % hull.size()];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = (b.y - a.y) / len, ny = -(b.x - a.x) / len;  // outward for a counter-clockwise hull
    edges.push_back({nx, ny, nx * a.x + ny * a.y, std::atan2(ny, nx)});
  }
  Depths d{std::vector<double>(p.size()), std::vector<double>(p.size())};
  for (std::size_t i = 0; i < p.size(); ++i) {
    double best = std::numeric_limits<double>::infinity();
    double facing = 0.0;
    for (const Edge& e : edges) {
      const double distance = e.c - (e.nx * p[i].x + e.ny * p[i].y);
      // Strict comparison: an element equally near two edges keeps the one that comes first round
      // the hull.
      if (distance < best) best = distance, facing = e.facing;
    }
    // Rounding can put an element on the boundary slightly outside, hence the floor at zero.
    d.depth[i] = std::max(0.0, best) / spacing;
    d.facing[i] = facing;
  }
  return d;
}

// Depth bins 0 (below 0.5), 1, 2, 3-4, 5-8, 9-16, ... spacings, and the least depth of each.
int depth_bin(double depth) {
  // Limits lie halfway between whole depths: 0.5, 1.5, 2.5, 4.5, 8.5, 16.5. A depth of 5.5 passes
  // 1.5, 2.5 and 4.5 and lands in bin 4. The limit 8.5 equals kSidedDepth, so no bin is part sided
  // and part not.
  if (depth < 0.5) return 0;
  int bin = 1;
  double upper = 1.5;
  while (depth >= upper && bin < 60) upper = std::ldexp(1.0, bin++) + 0.5;
  return bin;
}
int least_depth(int bin) { return bin <= 2 ? bin : (1 << (bin - 2)) + 1; }

// The quarter turn nearest to the facing, counted from phi_deg, as 0 to 3. Facing -90 with phi 30
// gives -1.33 turns, which rounds to -1; the second remainder makes that 3.
int quarter(double facing, float phi_deg) {
  const double turns = (facing - static_cast<double>(phi_deg) * kPi / 180.0) / (kPi / 2.0);
  const long q = std::lround(std::floor(turns + 0.5));
  return static_cast<int>(((q % 4) + 4) % 4);
}

// The stratum key of each element: bin, and quarter within kSidedDepth (-1 beyond).
std::vector<std::pair<int, int>> stratum_keys(const ArrayLayout& layout, float phi_deg) {
  std::vector<Point> p(static_cast<std::size_t>(layout.size()));
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = {layout.x[i], layout.y[i]};
  const Depths d = element_depths(p);
  std::vector<std::pair<int, int>> keys(p.size());
  for (std::size_t i = 0; i < p.size(); ++i)
    keys[i] = {depth_bin(d.depth[i]), d.depth[i] < kSidedDepth ? quarter(d.facing[i], phi_deg) : -1};
  return keys;
}

// Draws per stratum: kLeastDraws each (or all), then one at a time by N_h w_h / (n_h + 1).
std::vector<int> allocate(const std::vector<int>& sizes, const std::vector<double>& weight, int total) {
  std::vector<int> n(sizes.size());
  int given = 0;
  // These first draws are made even if they exceed `total`, so every stratum is represented and
  // the sample may come out larger than asked.
  for (std::size_t h = 0; h < sizes.size(); ++h) given += n[h] = std::min(sizes[h], kLeastDraws);
  for (; given < total; ++given) {
    std::size_t best = sizes.size();
    double best_claim = -1.0;
    for (std::size_t h = 0; h < sizes.size(); ++h) {
      if (n[h] >= sizes[h]) continue;
      // For sizes 12 and 40 with weights 1 and 1/3, both at 2 draws, the claims are 4 and 4.44, so
      // the second gains a draw; its claim falls to 3.33 and the first is next. Ties go to the
      // lower stratum.
      const double claim = sizes[h] * weight[h] / (n[h] + 1.0);
      if (claim > best_claim) best_claim = claim, best = h;
    }
    if (best == sizes.size()) break;
    ++n[best];
  }
  return n;
}

// One stratum's share of the variance of the weighted mean: squared population share, times the
// fraction left undrawn, times sample variance over draws. A stratum drawn in full adds nothing,
// its mean being exact.
double variance_term(const ElementSample& s, std::span<const double> y, int h, double mean_h) {
  const int nh = s.stratum_draws[static_cast<std::size_t>(h)], big = s.stratum_size[static_cast<std::size_t>(h)];
  if (nh >= big || nh < 2) return 0.0;
  double ss = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i)
    if (s.stratum[i] == h) ss += (y[i] - mean_h) * (y[i] - mean_h);
  const double w = static_cast<double>(big) / s.population;
  return w * w * (1.0 - static_cast<double>(nh) / big) * (ss / (nh - 1)) / nh;
}

std::vector<double> stratum_means(const ElementSample& s, std::span<const double> y) {
  std::vector<double> m(static_cast<std::size_t>(s.strata()), 0.0);
  for (std::size_t i = 0; i < y.size(); ++i) m[static_cast<std::size_t>(s.stratum[i])] += y[i];
  // The divisor is at least 1, as allocate gives each non-empty stratum a draw.
  for (std::size_t h = 0; h < m.size(); ++h) m[h] /= s.stratum_draws[h];
  return m;
}

double weighted(const ElementSample& s, const std::vector<double>& means) {
  double total = 0.0;
  for (std::size_t h = 0; h < means.size(); ++h) total += static_cast<double>(s.stratum_size[h]) * means[h];
  return total / s.population;
}

}  // namespace

std::vector<int> element_strata(const ArrayLayout& layout, float phi_deg) {
  const std::vector<std::pair<int, int>> keys = stratum_keys(layout, phi_deg);
  std::map<std::pair<int, int>, int> index;
  for (const auto& k : keys) index.emplace(k, 0);
  int next = 0;
  // Numbers follow the map's key order, the same order stratified_sample walks, so the two agree
  // on stratum numbers for the same layout and phi.
  for (auto& [key, h] : index) h = next++;
  std::vector<int> stratum(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) stratum[i] = index[keys[i]];
  return stratum;
}

ElementSample stratified_sample(const ArrayLayout& layout, float phi_deg, int size, std::uint64_t seed) {
  ElementSample s;
  s.population = layout.size();
  const std::vector<std::pair<int, int>> keys = stratum_keys(layout, phi_deg);
  std::map<std::pair<int, int>, std::vector<int>> members;
  // Element numbers count from 1, while keys and coordinates are indexed from 0.
  for (std::size_t i = 0; i < keys.size(); ++i) members[keys[i]].push_back(static_cast<int>(i) + 1);
  std::vector<int> sizes;
  std::vector<double> weight;
  for (const auto& [key, list] : members) {
    sizes.push_back(static_cast<int>(list.size()));
    // Favours the edge: weight 1 in bin 0, 1/2 in bin 1, 1/6 in bin 4, where the least depth is 5.
    weight.push_back(1.0 / (1.0 + least_depth(key.first)));
  }
  s.stratum_size = sizes;
  s.stratum_draws = allocate(sizes, weight, std::min(size, s.population));
  std::mt19937_64 engine(seed);
  // The top 53 bits scaled to [0, 1) and then by n, giving an index below n. The standard fixes
  // this engine's output but not that of its distributions, so a seed repeats its sample across
  // libraries.
  const auto below = [&engine](std::size_t n) {
    return static_cast<std::size_t>(static_cast<double>(engine() >> 11) * (1.0 / 9007199254740992.0) *
                                    static_cast<double>(n));
  };
  std::vector<std::pair<int, int>> drawn;  // element, stratum
  int h = 0;
  for (auto& [key, list] : members) {
    const auto nh = static_cast<std::size_t>(s.stratum_draws[static_cast<std::size_t>(h)]);
    for (std::size_t i = 0; i < nh; ++i) {
      // A partial shuffle: each draw is swapped to the front and later draws choose only from the
      // rest, so no element comes twice.
      std::swap(list[i], list[i + below(list.size() - i)]);
      drawn.emplace_back(list[i], h);
    }
    ++h;
  }
  // Sorting the pairs puts elements in ascending order while each keeps its stratum.
  std::sort(drawn.begin(), drawn.end());
  for (const auto& [element, stratum] : drawn) {
    s.elements.push_back(element);
    s.stratum.push_back(stratum);
  }
  return s;
}

SampleEstimate stratified_mean(const ElementSample& s, std::span<const double> y) {
  const std::vector<double> means = stratum_means(s, y);
  double variance = 0.0;
  for (int h = 0; h < s.strata(); ++h) variance += variance_term(s, y, h, means[static_cast<std::size_t>(h)]);
  return {weighted(s, means), std::sqrt(variance)};
}

// The error comes from the residuals y - ratio x, treated as a stratified mean and divided by the
// mean of x, which must not be zero. Where y is exactly proportional to x the residuals vanish,
// and the error with them, however much y itself varies.
SampleEstimate stratified_ratio(const ElementSample& s, std::span<const double> y, std::span<const double> x) {
  const double mean_x = weighted(s, stratum_means(s, x));
  const double ratio = weighted(s, stratum_means(s, y)) / mean_x;
  std::vector<double> e(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) e[i] = y[i] - ratio * x[i];
  const std::vector<double> means = stratum_means(s, e);
  double variance = 0.0;
  for (int h = 0; h < s.strata(); ++h) variance += variance_term(s, e, h, means[static_cast<std::size_t>(h)]);
  return {ratio, std::sqrt(variance) / std::fabs(mean_x)};
}

}  // namespace array
