#pragma once
// The checks every front end makes of an array's patches, in one place so that arrayscan,
// arraystudy and the Python package say the same: patches that touch or overlap are
// warned of, as the programs warn, and refused when the fill gives entries that are not
// finite. (Apart from network_checks.hpp, so that a front end that only fills does not
// link the eigenvalue routines.)

#include <optional>
#include <string>

#include "coupling/element_model.hpp"
#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"

namespace study {

// The warning for patches (lengths in metres; a square patch when `square`) that touch or
// overlap; nothing when no two do.
std::optional<std::string> patch_overlap_warning(const files::ArrayFile& array, const coupling::PatchElement& patch,
                                                 bool square);

// Throws std::invalid_argument when an entry of the leading n x n block of the filled
// matrix `y` is not finite, naming the entry and, when given, the overlap warning's cause.
void require_finite_matrix(const numeric::ComplexMatrix& y, int n, const std::optional<std::string>& overlap);

}  // namespace study
