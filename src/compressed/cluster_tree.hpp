#pragma once
// A binary tree of clusters of an array's elements in the plane: the root holds every
// element, and each cluster of more than the leaf size is split in two halves of equal
// count across the longer side of its bounding box. In the tree's order of the elements
// every cluster is a run [begin, end), so a block of the admittance matrix between two
// clusters is a rectangle of consecutive rows and columns.
//
// Two clusters far apart compared with their size (admissible: the larger diameter at
// most eta times their distance) couple through a matrix of low numerical rank: the
// fields of one group seen from the other vary smoothly over it.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace compressed {

struct Cluster {
  int begin = 0, end = 0;          // elements order[begin .. end-1]
  int left = -1, right = -1;       // children (indices into clusters), -1 for a leaf
  std::array<double, 2> low{}, high{};  // bounding box, metres
  int size() const { return end - begin; }
  bool leaf() const { return left < 0; }
  double diameter() const;
};

class ClusterTree {
 public:
  // The tree of the elements at x, y (metres), leaves of at most `leaf_size` elements.
  ClusterTree(std::span<const float> x, std::span<const float> y, int leaf_size);

  const std::vector<Cluster>& clusters() const { return clusters_; }
  const Cluster& root() const { return clusters_.front(); }
  // The element (from 0) at place p of the tree's order.
  const std::vector<int>& order() const { return order_; }
  int size() const { return static_cast<int>(order_.size()); }

 private:
  int build(std::span<const float> x, std::span<const float> y, int begin, int end, int leaf_size);
  std::vector<Cluster> clusters_;
  std::vector<int> order_;
};

// The distance between the bounding boxes of two clusters (0 when they overlap).
double box_distance(const Cluster& a, const Cluster& b);

// Whether the block between a and b is held as a low-rank product.
bool admissible(const Cluster& a, const Cluster& b, double eta);

}  // namespace compressed
