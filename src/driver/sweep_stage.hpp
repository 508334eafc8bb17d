#pragma once
// The admittance sweep stage: the active admittance of one element against the scan
// angle in one plane, listed and plotted. The computing is array::admittance_sweep.

#include "driver/run.hpp"

namespace driver {

// " Array Element Admittance versus Scan Angle? " and the sweep it leads to.
void admittance_sweep(Run& run);

}  // namespace driver
