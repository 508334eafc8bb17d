#pragma once
// The power bookkeeping of a filled network, in one place so that arrayscan, arraystudy
// and the Python package say the same: its passivity and, at broadside, the power the far
// field carries against the power the network accepts. (Patches: patch_checks.hpp.)

#include <optional>
#include <string>
#include <utility>

#include "array/array_layout.hpp"
#include "array/element_pattern.hpp"
#include "array/network_solver.hpp"
#include "array/passivity.hpp"

namespace study {

// The passivity of the network (every eigenvalue up to `exact_limit` elements, Lanczos
// above) and the far field's power against the network's for the broadside currents,
// radiated by `element`; from the network's own solves and products.
std::pair<array::NetworkPassivity, array::PowerAgreement> broadside_network_power(
    const array::NetworkSolver& network, const array::ArrayLayout& layout, const array::ElementPattern& element,
    int threads, int exact_limit = array::kExactPassivityLimit, const numeric::Progress& progress = {});

// The line that states those figures ("network: smallest over largest eigenvalue ...").
std::string network_power_note(const array::NetworkPassivity& p, const array::PowerAgreement& a);

}  // namespace study
