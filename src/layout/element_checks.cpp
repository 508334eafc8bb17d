/*
 * Refuses an element list by throwing at the first problem found: no elements, then a position or
 * coefficient out of range, then two elements at one place. For the last check, elements are filed
 * by the grid cell of their x, y, and each is compared only with earlier ones in the nine cells
 * around it, which avoids testing every pair.
 */
#include "element_checks.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>

#include "files/fatal_error.hpp"
#include "files/text_input.hpp"
#include "numeric/capacities.hpp"

namespace layout {

void check_elements_any_count(const std::vector<PlacedElement>& elements, const std::string& source) {
  if (elements.empty()) throw files::DataError(source + ": holds no elements");
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const files::ArrayElement& e = elements[i].element;
    const auto where = [&] { return source + ", " + elements[i].origin + ": element " + std::to_string(i + 1); };
    // Written as !(p <= limit) so that a NaN position is refused too.
    for (const float p : {e.x, e.y, e.z})
      if (!(std::fabs(p) <= capacity::kLargestPositionRadians))
        throw files::DataError(where() + " lies " + files::value_text(p) + " radians out; the programs take positions up to " +
                         files::value_text(capacity::kLargestPositionRadians) + " radians");
    for (const float c : {e.coefficient.re, e.coefficient.im})
      if (!std::isfinite(c))
        throw files::DataError(where() + " has a coefficient beyond the single-precision range (" + files::value_text(c) + ")");
  }
  // Cells of the tolerance's size: two elements within the tolerance on x and y lie in
  // neighbouring cells.
  constexpr float kTolerance = static_cast<float>(2.0 * std::numbers::pi * 1e-5);
  // floor, unlike a plain cast, keeps cells equally wide across zero: half a cell below 0 is cell
  // -1, not 0. A cell is about 6.28e-5 radians wide, so x = 1 falls in cell 15915. NaN has already
  // been refused above, as the cast needs a real number.
  const auto cell = [](float v) { return static_cast<std::int64_t>(std::floor(static_cast<double>(v) / kTolerance)); };
  // Different cells may share a key, as the unsigned product wraps. That costs only an extra
  // comparison, because the distance test below decides.
  const auto key = [](std::int64_t cx, std::int64_t cy) { return static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(cy); };
  std::unordered_multimap<std::uint64_t, std::size_t> seen;
  seen.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const files::ArrayElement& a = elements[i].element;
    const std::int64_t cx = cell(a.x), cy = cell(a.y);
    // i itself stands for "none found". An element can match several earlier ones: with two placed
    // 1.5 tolerances apart, a third midway is within 0.75 of both. The map's order is no guide, so
    // the smallest index is kept.
    std::size_t earliest = i;
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        const auto range = seen.equal_range(key(cx + dx, cy + dy));
        for (auto it = range.first; it != range.second; ++it) {
          const files::ArrayElement& b = elements[it->second].element;
          if (std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance) earliest = std::min(earliest, it->second);
        }
      }
    if (earliest < i)
      throw files::DataError(source + ", " + elements[i].origin + ": element " + std::to_string(i + 1) +
                       " sits at the same x, y as element " + std::to_string(earliest + 1) + " (" +
                       elements[earliest].origin + "); the coupling computation takes the array as planar");
    // Filed only after its own search, so an element cannot match itself and matches are always
    // earlier ones.
    seen.emplace(key(cx, cy), i);
  }
}

}  // namespace layout
