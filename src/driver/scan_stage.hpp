#pragma once
// The scan stage: for one scan direction of the beam the excitation of every element,
// the coupled element currents, their listing, and the coupled efficiency; and the
// adjusted array file whose coefficients are the coupled currents of one direction.
// The computing is the array layer's (array/array.hpp); this stage asks and reports.

#include "array/coupled_solve.hpp"
#include "driver/run.hpp"

namespace driver {

// The part of an adjusted array file among the run's files.
inline constexpr const char* kAdjustedArrayPart = "the adjusted array file";

// The array's factorised admittance matrix as the run holds it.
array::FactorisedMatrix factorised_matrix(const RunState& state);

// XCUR (and BRHS, POS) for a scan direction (degrees) and phase-shifter bits.
void excite(RunState& state, float theta, float phi, int bits);

// Entry A: " Write adjusted ZENTA file with mutual coupling? " and the adjusted array
// file with the coupled currents of one scan direction as its coefficients.
void write_adjusted_array_file(Run& run);

// Entry B: one scan direction, from its question to the coupled efficiency; leaves XCUR
// scaled by the square root of the efficiency for the pattern stage.
void scan_direction(Run& run);

}  // namespace driver
