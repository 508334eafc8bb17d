#pragma once
// Colours of the pattern maps: a perceptually even scale from dark blue to yellow for
// levels in dB, and a cyclic scale for phases, which wrap at +-180 degrees.

#include <string>

namespace svg::pattern {

// Colour of a level at fraction t of the scale (0 lowest, 1 highest; clamped).
std::string level_colour(double t);

// Colour of a phase in degrees; -180 and +180 give the same colour.
std::string phase_colour(double degrees);

// Colour of a u-v point outside the unit circle, where no direction is.
inline constexpr const char* kNoFieldColour = "#d9d9d9";

}  // namespace svg::pattern
