/*
 * Refuses a list of elements that is empty, too long or has two elements at one place, before it
 * becomes an array file. Messages name the source and use each element's origin, so the user can
 * find the line or lattice place.
 */
#include "element_list.hpp"

#include <cmath>
#include <numbers>

#include "../common/command_line.hpp"
#include "numeric/capacities.hpp"

namespace tools {

void check_elements(const std::vector<PlacedElement>& elements, const std::string& source) {
  if (elements.empty()) throw InputError(source + ": holds no elements");
  if (elements.size() > static_cast<std::size_t>(capacity::kElements)) {
    throw InputError(source + ": " + std::to_string(elements.size()) + " elements; the programs take at most " +
                     std::to_string(capacity::kElements) + " (element " + std::to_string(capacity::kElements + 1) +
                     " comes from " + elements[capacity::kElements].origin + ")");
  }
  // A hundred-thousandth of a wavelength in radians, about 6.28e-5.
  constexpr float kTolerance = static_cast<float>(2.0 * std::numbers::pi * 1e-5);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const files::ArrayElement& a = elements[i].element;
    // Compares with earlier elements only, so each pair is met once and the later element is the
    // one refused.
    for (std::size_t j = 0; j < i; ++j) {
      const files::ArrayElement& b = elements[j].element;
      // Height is left out on purpose: elements at the same x, y but different z are refused too.
      if (std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance) {
        throw InputError(source + ", " + elements[i].origin + ": element " + std::to_string(i + 1) +
                         " sits at the same x, y as element " + std::to_string(j + 1) + " (" +
                         elements[j].origin + "); the coupling computation takes the array as planar");
      }
    }
  }
}

}  // namespace tools
