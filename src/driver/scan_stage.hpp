#pragma once
// The scan stage: for one scan direction of the beam the excitation of every element,
// the coupled element currents, their listing, and the coupled efficiency; and the
// adjusted array file whose coefficients are the coupled currents of one direction.
// The computing is the study's (study::CouplingStudy::scan); this stage asks and reports.

#include "driver/run.hpp"

namespace driver {

// The part of an adjusted array file among the run's files.
inline constexpr const char* kAdjustedArrayPart = "the adjusted array file";

// Entry A: " Write adjusted ZENTA file with mutual coupling? " and the adjusted array
// file with the coupled currents of one scan direction as its coefficients.
void write_adjusted_array_file(Run& run);

// Entry B: one scan direction, from its question to the coupled efficiency; leaves XCUR
// scaled by the square root of the efficiency for the pattern stage.
void scan_direction(Run& run);

}  // namespace driver
