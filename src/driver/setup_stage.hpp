#pragma once
// The set-up stage: once per run the efficiency mode; once per array the admittance
// matrix in factorised form, either reloaded from a coupling-matrix file and an
// element-current file saved by an earlier run, or computed by the element model from
// the element parameters, factorised, and saved under names the user gives.

#include "driver/run.hpp"

namespace driver {

// " Enter array efficiency: 0 none, 1 uniform, 2 Tapered Distr. " -> EFFMODE.
void ask_efficiency_mode(Run& run);

// The per-array questions, from " Enter 1 to use previous matrix and inverse " up to the
// save of a computed matrix. Returns false when the run must end: the array file does
// not match the element count of a reloaded matrix (the console says so).
bool set_up_array(Run& run);

}  // namespace driver
