#pragma once
// The opening questions of a run: where the answers come from, and the length unit.

#include "console/dialogue.hpp"

namespace driver {

// Asks " Enter input: 0 keyboard, 1 file " (and " Enter file " for 1) from the keyboard,
// without echo, switching the answer unit to the answer file; then asks
// " Enter units: 1 in., 2 ft., 3 cm, 4 m " until the answer is 1..4. Returns UNITS.
int ask_opening_questions(console::Dialogue& dialogue);

}  // namespace driver
