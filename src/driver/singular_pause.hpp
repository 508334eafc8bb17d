#pragma once
// The pause of the factorisation on a row of the admittance matrix whose entries are all
// zero: the user is told and the run waits for Enter at the keyboard before the
// factorisation goes on.

#include <functional>

#include "console/dialogue.hpp"

namespace driver {

// The action LUDCMC calls for each all-zero row: writes "singular matrix in ludcmp" and a
// prompt to press Enter on the console, then reads one line from the keyboard (standard
// input), also when the answers come from an answer file. At the end of standard input
// (a batch run) it goes on without waiting. `dialogue` must outlive the returned action.
std::function<void()> singular_row_pause(console::Dialogue& dialogue);

}  // namespace driver
