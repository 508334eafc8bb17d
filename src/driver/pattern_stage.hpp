#pragma once
// The pattern stage: after the currents of a scan direction are known, principal cuts
// listed and plotted, and pattern surveys written to pattern files.

#include <string_view>

#include "driver/run.hpp"
#include "pattern/array_field.hpp"

namespace driver {

// A cut or sweep whose range gives no angle (a zero step, or a step leading away from stop).
inline constexpr std::string_view kNoAngles = "(' The range gives no angles: nothing to compute or plot')";

// The array as the far field sees it: FNORM, the currents XCUR and the element positions.
pattern::ArrayExcitation excitation_of(const RunState& state);

// " Pattern? " and everything it leads to, until it is not answered yes.
void pattern_loop(Run& run);

}  // namespace driver
