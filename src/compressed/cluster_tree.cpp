/*
 * Splits the elements recursively, permuting order_ in place. Each call reorders only its own run,
 * so a parent's run stays the union of its children's. Parents are stored before their children,
 * which puts the root at index 0. The distance and admissibility tests read only the finished
 * bounding boxes.
 */
#include "compressed/cluster_tree.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace compressed {

double Cluster::diameter() const { return std::hypot(high[0] - low[0], high[1] - low[1]); }

ClusterTree::ClusterTree(std::span<const float> x, std::span<const float> y, int leaf_size) {
  order_.resize(x.size());
  std::iota(order_.begin(), order_.end(), 0);
  clusters_.reserve(4 * (x.size() / static_cast<std::size_t>(std::max(1, leaf_size)) + 1));
  // A leaf size below 1 would split a single element into an empty run and itself without end.
  if (!x.empty()) build(x, y, 0, static_cast<int>(x.size()), std::max(1, leaf_size));
}

int ClusterTree::build(std::span<const float> x, std::span<const float> y, int begin, int end, int leaf_size) {
  const int at = static_cast<int>(clusters_.size());
  clusters_.push_back({begin, end});
  Cluster c{begin, end};
  c.low = {INFINITY, INFINITY};
  c.high = {-INFINITY, -INFINITY};
  for (int p = begin; p < end; ++p) {
    const auto e = static_cast<std::size_t>(order_[static_cast<std::size_t>(p)]);
    c.low = {std::min(c.low[0], double(x[e])), std::min(c.low[1], double(y[e]))};
    c.high = {std::max(c.high[0], double(x[e])), std::max(c.high[1], double(y[e]))};
  }
  if (end - begin > leaf_size) {
    // Halves of equal count across the longer side; ties by element number, so the tree
    // does not depend on the sort's whims.
    const bool along_x = c.high[0] - c.low[0] >= c.high[1] - c.low[1];
    const auto key = [&](int e) { return along_x ? x[static_cast<std::size_t>(e)] : y[static_cast<std::size_t>(e)]; };
    // An odd count gives the right half the extra element: 5 from 0 split into [0, 2) and [2, 5).
    const int middle = begin + (end - begin) / 2;
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](int a, int b) { return key(a) < key(b) || (key(a) == key(b) && a < b); });
    c.left = build(x, y, begin, middle, leaf_size);
    c.right = build(x, y, middle, end, leaf_size);
  }
  // Written by index after the recursion, whose push_back calls may move the vector's storage.
  clusters_[static_cast<std::size_t>(at)] = c;
  return at;
}

double box_distance(const Cluster& a, const Cluster& b) {
  const double dx = std::max({0.0, a.low[0] - b.high[0], b.low[0] - a.high[0]});
  const double dy = std::max({0.0, a.low[1] - b.high[1], b.low[1] - a.high[1]});
  return std::hypot(dx, dy);
}

bool admissible(const Cluster& a, const Cluster& b, double eta) {
  const double d = box_distance(a, b);
  // Without d > 0, two coincident single elements (diameters and distance 0) would pass as 0 <= 0.
  return d > 0.0 && std::max(a.diameter(), b.diameter()) <= eta * d;
}

}  // namespace compressed
