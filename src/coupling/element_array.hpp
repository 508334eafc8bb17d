#pragma once
// Element positions of an array definition file in metres, as the element models use
// them, and the checks both models make before a fill.

#include <optional>
#include <utility>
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

// The first two elements (by element number) whose patches overlap: centres closer
// than the length along x and than the width along y at once (patches of L x W metres,
// all turned alike). Nothing when no two patches overlap.
std::optional<std::pair<int, int>> find_overlapping_patches(const ElementPositions& pos, float length_m, float width_m);

// The same with patches that only touch counted as well: centres no farther apart than
// the length and the width (to a few float roundings, 1e-5 of the patch size).
std::optional<std::pair<int, int>> find_touching_patches(const ElementPositions& pos, float length_m, float width_m);

// Throws std::invalid_argument unless `y` can hold the array's N x N block.
void require_matrix_fits(const numeric::ComplexMatrix& y, const files::ArrayFile& array);

}  // namespace coupling
