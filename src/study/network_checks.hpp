#pragma once
// The checks every front end makes of an array's network, in one place so that arrayscan,
// arraystudy and the Python package say the same: patches that touch or overlap (warned
// of, and refused when the fill gives entries that are not finite), and the power
// bookkeeping of a filled network (its passivity and, at broadside, the power the far
// field carries against the power the network accepts).

#include <optional>
#include <string>
#include <utility>

#include "array/array_layout.hpp"
#include "array/element_pattern.hpp"
#include "array/network_solver.hpp"
#include "array/passivity.hpp"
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

// The passivity of the network `y` and the far field's power against the network's for
// the broadside currents (solved through `network`), radiated by `element`.
std::pair<array::NetworkPassivity, array::PowerAgreement> broadside_network_power(
    const numeric::ComplexMatrix& y, int n, const array::ArrayLayout& layout, const array::ElementPattern& element,
    const array::NetworkSolver& network, int threads);

// The line that states those figures ("network: smallest over largest eigenvalue ...").
std::string network_power_note(const array::NetworkPassivity& p, const array::PowerAgreement& a);

}  // namespace study
