#pragma once
// The pattern, plot and admittance stage: after the currents of a scan direction are
// known, principal cuts listed and plotted, pattern surveys written to pattern files, and
// the active admittance of one element swept against scan angle.

#include "driver/run.hpp"

namespace driver {

// " Pattern? " and everything it leads to, until it is not answered yes.
void pattern_loop(Run& run);

// " Array Element Admittance versus Scan Angle? " and the sweep it leads to.
void admittance_sweep(Run& run);

}  // namespace driver
