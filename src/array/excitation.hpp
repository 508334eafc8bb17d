#pragma once
// The excitation of the array for one scan direction of the beam: every element's feed
// coefficient with the steering phase, quantised to the states of its phase shifter.

#include <span>

#include "files/array_file.hpp"
#include "numeric/complex.hpp"

namespace array {

// The most phase-shifter bits a scan direction takes.
inline constexpr int kMaxPhaseBits = 16;

// QUPHS: the phase (radians) of the state of a `bits`-bit phase shifter (the multiples of
// 2 pi / 2^bits) nearest to `phase`, from 0 to 2 pi; a phase exactly halfway between two
// states goes to the one nearer zero. Any real phase, negative or beyond a turn, is taken
// modulo 2 pi; a small negative phase whose nearest state is 0 gives 2 pi. 0 bits (no
// phase shifter) returns `phase` as it is. Throws std::invalid_argument for bits below 0
// or above kMaxPhaseBits.
float QUPHS(float phase, int bits);

// The excitation of the first N = x.size() elements of `array` for the scan direction
// (theta, phi) in degrees at FNORM times the file frequency:
//   x(i) = c(i) exp(-j psi(i)),  psi(i) = (x_i u + y_i v + z_i w) FNORM,
// with psi quantised by QUPHS when bits > 0 (bits <= 0: no phase shifters).
// The coefficients are first multiplied by coefficient_scale(array): the excitation's
// overall level is arbitrary (the currents are normalised to unit total power after the
// solve), and an exact power of two keeps every product and sum of the solve and of the
// normalisation inside the single-precision range.
void form_excitation(const files::ArrayFile& array, float fnorm, float theta, float phi, int bits,
                     std::span<numeric::Complex> x);

// The same for elements held in memory (the first x.size() of `elements`), the same bits:
// for front ends that change the feed coefficients (perturbed or failed elements) or scan
// many directions.
void form_excitation(std::span<const files::ArrayElement> elements, float fnorm, float theta, float phi, int bits,
                     std::span<numeric::Complex> x);

// The power of two that brings the largest coefficient component of the array near 1,
// or 1 when the largest lies within 2^-40 .. 2^40 (any coefficients of ordinary size:
// their arithmetic is then exactly what it would be without a scale) or all are zero.
float coefficient_scale(const files::ArrayFile& array);
float coefficient_scale(std::span<const files::ArrayElement> elements);

// How the steering phase is made, as built: a true time delay behind each element (the
// delay x.s / c, so the phase follows the frequency: what form_excitation computes) or a
// phase shifter set once at a design frequency (the phase stays as set, and the beam
// squints with frequency: sin theta(f) = (f0 / f) sin theta0 for a linear phase).
enum class SteeringDevice { true_time_delay, phase_shifters };

struct SteeringAsBuilt {
  SteeringDevice device = SteeringDevice::true_time_delay;
  float design_fnorm = 1.0f;  // the phase shifters' design frequency over the file frequency
};

// The excitation of the first x.size() elements at FNORM times the file frequency, steered
// to (theta, phi) by `as_built`: with true time delay exactly form_excitation (the same
// bits); with phase shifters psi(i) = (x_i u + y_i v + z_i w) design_fnorm at every
// frequency, quantised by QUPHS when bits > 0.
void form_excitation_as_built(std::span<const files::ArrayElement> elements, float fnorm, float theta, float phi,
                              int bits, const SteeringAsBuilt& as_built, std::span<numeric::Complex> x);

// The positions (radians at the file frequency) of the first x.size() elements.
void element_positions(const files::ArrayFile& array, std::span<float> x, std::span<float> y, std::span<float> z);

}  // namespace array
