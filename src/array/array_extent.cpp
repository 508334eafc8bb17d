/*
 * Finds the largest pairwise distance by branch and bound. The constructor sorts the element
 * numbers into a binary tree of bounding boxes, which must be complete before the search. The
 * search then works off a stack of box pairs, starting with the root against itself, and raises
 * one shared best squared distance as leaves are measured.
 */
#include "array/array_extent.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace array {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr std::size_t kLeaf = 16;  // elements in a box that is not split further
// The bound of a pair of boxes is widened by a millionth before it is compared with the
// best distance: the measured distances round the differences to single precision.
constexpr double kSlack = 1.0 + 1e-6;

struct Box {
  std::array<double, 3> lo{}, hi{};
  std::uint32_t first = 0, last = 0;  // elements order[first .. last)
  std::int32_t left = -1, right = -1;  // children, -1 for a leaf
};

class ExtentSearch {
 public:
  // The search starts at box 0, so the root has to be the first box built. The reserve is only an
  // estimate; the vector may still grow.
  explicit ExtentSearch(const ArrayLayout& l) : l_(l), order_(static_cast<std::size_t>(l.size())) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
    boxes_.reserve(2 * order_.size() / kLeaf + 2);
    build(0, static_cast<std::uint32_t>(order_.size()));
  }

  double largest_squared() {
    std::vector<std::pair<std::int32_t, std::int32_t>> todo{{0, 0}};
    while (!todo.empty()) {
      const auto [a, b] = todo.back();
      todo.pop_back();
      const Box &A = boxes_[static_cast<std::size_t>(a)], &B = boxes_[static_cast<std::size_t>(b)];
      // Dropping a pair drops all pairs of their descendants too. While best_ is 0 nothing is
      // dropped.
      if (std::sqrt(farthest_squared(A, B)) * kSlack < std::sqrt(best_)) continue;
      if (A.left < 0 && B.left < 0) {
        measure(A, B, a == b);
      } else if (a == b) {
        // Left against right is pushed last and so popped first: it tends to raise best_ early,
        // which lets more of the two inner pairs be skipped.
        todo.push_back({A.left, A.left});
        todo.push_back({A.right, A.right});
        todo.push_back({A.left, A.right});
      } else if (B.left < 0 || (A.left >= 0 && A.last - A.first >= B.last - B.first)) {
        todo.push_back({A.left, b});
        todo.push_back({A.right, b});
      } else {
        todo.push_back({a, B.left});
        todo.push_back({a, B.right});
      }
    }
    return best_;
  }

 private:
  double coordinate(std::uint32_t i, int c) const {
    const std::size_t k = i;
    return c == 0 ? l_.x[k] : c == 1 ? l_.y[k] : l_.z[k];
  }

  std::int32_t build(std::uint32_t first, std::uint32_t last) {
    const auto at = static_cast<std::int32_t>(boxes_.size());
    boxes_.emplace_back();
    // Filled as a local and stored by index at the end, because the recursive calls append to
    // boxes_ and may move its storage, which would leave a reference dangling.
    Box box;
    box.first = first, box.last = last;
    for (int c = 0; c < 3; ++c) box.lo[c] = INFINITY, box.hi[c] = -INFINITY;
    for (std::uint32_t k = first; k < last; ++k)
      for (int c = 0; c < 3; ++c) {
        box.lo[c] = std::min(box.lo[c], coordinate(order_[k], c));
        box.hi[c] = std::max(box.hi[c], coordinate(order_[k], c));
      }
    if (last - first > kLeaf) {
      int widest = 0;
      for (int c = 1; c < 3; ++c)
        if (box.hi[c] - box.lo[c] > box.hi[widest] - box.lo[widest]) widest = c;
      // Halving by count keeps both halves non-empty even when elements coincide: 17 elements
      // split into 8 and 9.
      const std::uint32_t mid = first + (last - first) / 2;
      std::nth_element(order_.begin() + first, order_.begin() + mid, order_.begin() + last,
                       [&](std::uint32_t p, std::uint32_t q) { return coordinate(p, widest) < coordinate(q, widest); });
      box.left = build(first, mid);
      box.right = build(mid, last);
    }
    boxes_[static_cast<std::size_t>(at)] = box;
    return at;
  }

  // The largest squared distance between a point of box A and a point of box B.
  static double farthest_squared(const Box& A, const Box& B) {
    double s = 0.0;
    for (int c = 0; c < 3; ++c) {
      // For boxes spanning 0..1 and 3..5 on this axis: max(|5 - 0|, |1 - 3|) = 5.
      const double d = std::max(std::fabs(B.hi[c] - A.lo[c]), std::fabs(A.hi[c] - B.lo[c]));
      s += d * d;
    }
    return s;
  }

  void measure(const Box& A, const Box& B, bool same) {
    for (std::uint32_t p = A.first; p < A.last; ++p)
      for (std::uint32_t q = same ? p + 1 : B.first; q < B.last; ++q) {
        const std::size_t lo = std::min(order_[p], order_[q]), hi = std::max(order_[p], order_[q]);
        const double dx = l_.x[lo] - l_.x[hi], dy = l_.y[lo] - l_.y[hi], dz = l_.z[lo] - l_.z[hi];
        best_ = std::max(best_, dx * dx + dy * dy + dz * dz);
      }
  }

  const ArrayLayout& l_;
  std::vector<std::uint32_t> order_;
  std::vector<Box> boxes_;
  double best_ = 0.0;
};

}  // namespace

double array_extent_wavelengths(const ArrayLayout& layout) {
  if (layout.size() < 2) return 0.0;
  // 2 pi radians are one wavelength at the file frequency, and FNORM rescales to the operating
  // one: 62.83 radians at FNORM 1.1 give 10 * 1.1 = 11 wavelengths.
  return std::sqrt(ExtentSearch(layout).largest_squared()) * (layout.fnorm / (2.0 * kPi));
}

}  // namespace array
