#pragma once
// The largest distance between two elements of an array (what sizes the hemisphere rule,
// the cuts' steps and the sidelobe map), found without measuring every pair: the
// elements are sorted into a tree of boxes, and a pair of boxes is opened only when the
// farthest their corners lie apart reaches the best distance measured so far. Each pair
// still measured is measured as every pair would be (the difference of the
// single-precision positions, squared in double), so the result is the same number as
// the largest over every pair; about N log N for lattices, discs and rings alike.

#include "array/array_layout.hpp"

namespace array {

// The largest distance between two elements, wavelengths at the operating frequency
// (0 for fewer than two elements).
double array_extent_wavelengths(const ArrayLayout& layout);

}  // namespace array
