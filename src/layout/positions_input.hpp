#pragma once
// Element positions a user gives as a file: a text table of x, y per line (commas or
// blanks between; '#' starts a comment; a first line of column names is allowed) or a
// NumPy .npy file of shape (N, 2), float64 or float32, little-endian, C order. The unit
// is stated beside the file (the study file's key, mkarray's option), not in it.

#include <string>
#include <vector>

#include "irregular_layout.hpp"

namespace layout {

// The positions in `name`, as given. Throws files::DataError naming the file and the line
// (or the .npy header) for anything that is not a finite x, y.
std::vector<Point> read_positions(const std::string& name);

}  // namespace layout
