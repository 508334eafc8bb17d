/*
 * Checks a list of placed elements before it is used, throwing a DataError that names the source,
 * the element's origin and its number from 1. The count is tested first, then each element's
 * values, then every pair for coincidence, so the pair loop runs on a bounded number of finite
 * positions.
 */
#include "element_list.hpp"

#include <cmath>
#include <numbers>

#include "files/text_input.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"

namespace layout {

void check_elements(const std::vector<PlacedElement>& elements, const std::string& source) {
  if (elements.empty()) throw files::DataError(source + ": holds no elements");
  if (elements.size() > static_cast<std::size_t>(capacity::kElements)) {
    // The index kElements, counted from 0, is the first element over the limit, and the size test
    // guarantees that it exists.
    throw files::DataError(source + ": " + std::to_string(elements.size()) + " elements; the programs take at most " +
                     std::to_string(capacity::kElements) + " (element " + std::to_string(capacity::kElements + 1) +
                     " comes from " + elements[capacity::kElements].origin + ")");
  }
  // Values a REAL cannot hold (they become Inf when stored) or beyond what the programs
  // take are refused here rather than written.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const files::ArrayElement& e = elements[i].element;
    const auto where = [&] { return source + ", " + elements[i].origin + ": element " + std::to_string(i + 1); };
    for (const float p : {e.x, e.y, e.z}) {
      // The negated comparison also catches NaN, which would pass a plain "greater than" test.
      if (!(std::fabs(p) <= capacity::kLargestPositionRadians)) {
        throw files::DataError(where() + " lies " + files::value_text(p) + " radians out; the programs take positions up to " +
                         files::value_text(capacity::kLargestPositionRadians) + " radians");
      }
    }
    for (const float c : {e.coefficient.re, e.coefficient.im}) {
      if (!std::isfinite(c)) {
        throw files::DataError(where() + " has a coefficient beyond the single-precision range (" + files::value_text(c) + ")");
      }
    }
  }
  constexpr float kTolerance = static_cast<float>(2.0 * std::numbers::pi * 1e-5);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const files::ArrayElement& a = elements[i].element;
    // Only earlier elements are compared, in rising order, so the pair named has the smallest i
    // and then the smallest j: if 2 and 5 coincide and 3 and 4 do too, element 4 is reported.
    // check_elements_any_count must keep to this order. The work grows with the square of the
    // count: 1000 elements make 499500 pairs.
    for (std::size_t j = 0; j < i; ++j) {
      const files::ArrayElement& b = elements[j].element;
      // x and y must each be within the tolerance; z is left out, so elements stacked at different
      // heights are refused too.
      if (std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance) {
        throw files::DataError(source + ", " + elements[i].origin + ": element " + std::to_string(i + 1) +
                         " sits at the same x, y as element " + std::to_string(j + 1) + " (" +
                         elements[j].origin + "); the coupling computation takes the array as planar");
      }
    }
  }
}

}  // namespace layout
