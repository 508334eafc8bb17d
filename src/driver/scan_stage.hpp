#pragma once
// The scan stage: for one scan direction of the beam the excitation of every element
// (steering phase, quantised to the phase-shifter states), the coupled element currents
// from the factorised admittance matrix, their listing, and the coupled efficiency.

#include <optional>

#include "driver/run.hpp"

namespace driver {

// QUPHS: the phase (radians) of the phase-shifter state of `bits` bits nearest to `phase`,
// between 0 and 2 pi; a value exactly halfway rounds down.
float QUPHS(float phase, int bits);

// The largest number of phase-shifter bits the scan direction accepts.
inline constexpr int kMaxPhaseBits = 16;

// Fills XCUR, BRHS and POS for a scan direction (degrees) from the array file:
// XCUR(i) = c(i) exp(-j psi(i)), psi quantised when bits > 0.
void form_excitation(RunState& state, float theta, float phi, int bits);

// Solves YMUT x = XCUR in place with the factors and two steps of iterative improvement.
void solve_coupled(RunState& state);

// Divides the currents by the square root of their total power, after filling PWR.
// Returns false, leaving the currents as they are, when they are all zero.
bool normalise_currents(RunState& state);

// Entry A: " Write adjusted ZENTA file with mutual coupling? " and the adjusted array
// file with the coupled currents of one scan direction as its coefficients.
void write_adjusted_array_file(Run& run);

// Entry B: one scan direction, from its question to the coupled efficiency; leaves XCUR
// scaled by the square root of the efficiency for the pattern stage.
void scan_direction(Run& run);

// The coupled efficiency as a power ratio for the normalised currents: 1.0 for modes
// other than 1 and 2; nothing when it is undefined because every current is zero.
std::optional<float> coupled_efficiency(const RunState& state);

}  // namespace driver
