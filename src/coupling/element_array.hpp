#pragma once
// Element positions of an array definition file in metres, as the element models use
// them, and the checks both models make before a fill.

#include <vector>

#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"

namespace coupling {

// x and y of every element in metres: the file's radians at the file frequency times
// c / F_file / 2 / pi.
struct ElementPositions {
  std::vector<float> x;
  std::vector<float> y;
};
ElementPositions element_positions_m(const files::ArrayFile& array);

// Throws std::invalid_argument unless `y` can hold the array's N x N block.
void require_matrix_fits(const numeric::ComplexMatrix& y, const files::ArrayFile& array);

}  // namespace coupling
