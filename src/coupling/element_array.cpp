#include "coupling/element_array.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "coupling/near_field.hpp"
#include "numeric/constants.hpp"

namespace coupling {

ElementPositions element_positions_m(const files::ArrayFile& array) {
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

std::optional<std::pair<int, int>> find_overlapping_patches(const ElementPositions& pos, float length_m, float width_m) {
  const std::size_t n = pos.x.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (std::fabs(pos.x[i] - pos.x[j]) < length_m && std::fabs(pos.y[i] - pos.y[j]) < width_m)
        return std::pair(static_cast<int>(i + 1), static_cast<int>(j + 1));
  return std::nullopt;
}

std::optional<std::pair<int, int>> find_touching_patches(const ElementPositions& pos, float length_m, float width_m) {
  const double length = length_m * (1.0 + 1e-5), width = width_m * (1.0 + 1e-5);
  const std::size_t n = pos.x.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (std::fabs(static_cast<double>(pos.x[i]) - pos.x[j]) <= length &&
          std::fabs(static_cast<double>(pos.y[i]) - pos.y[j]) <= width)
        return std::pair(static_cast<int>(i + 1), static_cast<int>(j + 1));
  return std::nullopt;
}

void require_matrix_fits(const numeric::ComplexMatrix& y, const files::ArrayFile& array) {
  if (array.element_count() > y.ldim()) {
    throw std::invalid_argument("The admittance matrix holds " + std::to_string(y.ldim()) + " elements; the array has " +
                                std::to_string(array.element_count()));
  }
}

}  // namespace coupling
