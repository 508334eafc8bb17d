#include "coupling/element_array.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>
#include <stdexcept>
#include <string>

#include "coupling/near_field.hpp"
#include "numeric/constants.hpp"

namespace coupling {

ElementPositions element_positions_m(const files::ArrayFile& array) {
  // One wavelength, c / F, spans 2 pi radians, so a file coordinate of 2 pi becomes exactly one
  // wavelength in metres.
  const float to_metres = numeric::kLightSpeed / array.frequency_ghz() / 2.0f / numeric::kPi;
  ElementPositions pos;
  const int n = array.element_count();
  pos.x.resize(static_cast<std::size_t>(n));
  pos.y.resize(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const files::ArrayElement e = array.element(i);
    pos.x[static_cast<std::size_t>(i - 1)] = e.x * to_metres;
    pos.y[static_cast<std::size_t>(i - 1)] = e.y * to_metres;
  }
  return pos;
}

namespace {

// An element's cell of the search below, and its number (from 0).
struct CellEntry {
  std::int64_t cx, cy;
  std::size_t index;
  bool operator<(const CellEntry& o) const { return std::tie(cx, cy, index) < std::tie(o.cx, o.cy, o.index); }
};

// The cell of coordinate v among cells of twice `reach`: centres at most reach apart lie
// in the same or neighbouring cells, and stay so when far cells are clamped together.
std::int64_t cell_of(float v, double reach) {
  constexpr double kFarthestCell = 4.0e18;  // within int64, far beyond any array
  const double c = reach > 0 ? std::floor(static_cast<double>(v) / (2.0 * reach)) : static_cast<double>(v);
  return static_cast<std::int64_t>(std::isfinite(c) ? std::clamp(c, -kFarthestCell, kFarthestCell) : 0.0);
}

// The first pair (i, j), i < j by element number, for which near(i, j) holds, where near
// is only ever true for centres at most reach_x apart along x and reach_y along y. The
// elements are sorted into cells of twice the reach, so that each is compared only with
// those of its own and the eight neighbouring cells: N log N for any array whose
// patches do not pile up, instead of every pair. The elements are taken in number order
// and the search ends at the first that has a partner, so the pair is that of the
// comparison of every pair.
template <class Near>
std::optional<std::pair<int, int>> first_near_pair(const ElementPositions& pos, double reach_x, double reach_y,
                                                   const Near& near) {
  using Entry = CellEntry;
  const std::size_t n = pos.x.size();
  if (n < 2) return std::nullopt;
  std::vector<Entry> cells(n);
  for (std::size_t i = 0; i < n; ++i) cells[i] = {cell_of(pos.x[i], reach_x), cell_of(pos.y[i], reach_y), i};
  std::vector<Entry> sorted = cells;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::optional<std::size_t> partner;
    for (std::int64_t ox = -1; ox <= 1; ++ox)
      for (std::int64_t oy = -1; oy <= 1; ++oy) {
        const Entry from{cells[i].cx + ox, cells[i].cy + oy, i + 1};
        for (auto e = std::lower_bound(sorted.begin(), sorted.end(), from);
             e != sorted.end() && e->cx == from.cx && e->cy == from.cy; ++e) {
          if (partner && e->index >= *partner) break;
          if (near(i, e->index)) partner = e->index;
        }
      }
    if (partner) return std::pair(static_cast<int>(i + 1), static_cast<int>(*partner + 1));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<int, int>> find_overlapping_patches(const ElementPositions& pos, float length_m, float width_m) {
  return first_near_pair(pos, length_m, width_m, [&](std::size_t i, std::size_t j) {
    return std::fabs(pos.x[i] - pos.x[j]) < length_m && std::fabs(pos.y[i] - pos.y[j]) < width_m;
  });
}

std::optional<std::pair<int, int>> find_touching_patches(const ElementPositions& pos, float length_m, float width_m) {
  const double length = length_m * (1.0 + 1e-5), width = width_m * (1.0 + 1e-5);
  return first_near_pair(pos, length, width, [&](std::size_t i, std::size_t j) {
    return std::fabs(static_cast<double>(pos.x[i]) - pos.x[j]) <= length &&
           std::fabs(static_cast<double>(pos.y[i]) - pos.y[j]) <= width;
  });
}

void require_matrix_fits(const numeric::ComplexMatrix& y, const files::ArrayFile& array) {
  if (array.element_count() > y.ldim()) {
    throw std::invalid_argument("The admittance matrix holds " + std::to_string(y.ldim()) + " elements; the array has " +
                                std::to_string(array.element_count()));
  }
}

}  // namespace coupling
