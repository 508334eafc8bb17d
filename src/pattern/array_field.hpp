#pragma once
// The field of the whole array in a direction: the element far field (far_field.hpp)
// times the array sum of the element currents with their phase delays, times a fixed
// scale. One direction at a time (array_field), or many at once (evaluate_directions),
// which the principal cuts and the pattern surveys use: all cores, several directions
// per group of vector lanes, results identical bit for bit to the one-direction path.

#include <cstdint>
#include <span>

#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/vector_units.hpp"
#include "pattern/far_field.hpp"

namespace pattern {

// What the pattern computations need of the array: the normalised frequency FNORM
// (operating over file frequency), the number of elements NEL, the element currents
// XCUR(1..NEL) of the current scan direction, and the element positions as three
// columns x, y, z (radians of free-space phase at the array file's frequency).
struct ArrayExcitation {
  float fnorm = 1.0f;
  int nel = 0;
  std::span<const numeric::Complex> xcur;
  std::span<const float> x, y, z;
};

// Scale of the array field (applied after the product of element field and array sum).
inline constexpr float kArrayFieldScale = 0.182637f;

// The number of elements summed: NEL, never more than the currents and positions given.
int summed_elements(const ArrayExcitation& array);

// Array sum S = sum over l of XCUR(l) e^{j psi_l}, psi_l = FNORM (v y_l + u x_l + w z_l),
// in increasing l from (0, 0).
numeric::Complex array_sum(const ArrayExcitation& array, float u, float v, float w);

// The array field in one direction, given both as direction cosines and as angles
// (radians): array sum, element field (FFPATR, no offset, BLOCKN), then
// E <- (E S) * 0.182637 for both components.
FarField array_field(const files::CurrentModel& model, const ArrayExcitation& array, float u, float v, float w,
                     float theta, float phi);

// A direction of a cut or a survey point: direction cosines, angles (radians), and
// whether it is a real direction at all (a u-v point outside the unit circle is not; it
// has no field and is reported at the -240 dB floor).
struct Direction {
  float u = 0.0f, v = 0.0f, w = 1.0f;
  float theta = 0.0f, phi = 0.0f;
  bool visible = true;
};

// The direction of the angles theta, phi (radians): u = sin theta cos phi,
// v = sin theta sin phi, w = cos theta.
Direction direction_from_angles(float theta, float phi);

// The direction of the direction cosines (u, v, w), its angles from RETSP.
Direction direction_from_cosines(float u, float v, float w);

// The builds of the many-direction evaluation (numeric/vector_units.hpp).
using numeric::best_vector_units;
using numeric::vector_units_available;
using numeric::VectorUnits;

// The output `code` (OUTCC) of the array field in every direction, as dB and degrees
// (PMAGC): db[i], degrees[i] for directions[i]. Both output spans must be at least as
// long as `directions`. Computed on `threads` threads (0 = all cores), several
// directions per group of vector lanes (`units`: which build; one this processor lacks
// falls back to the best it has); each direction's result is the same, bit for bit, as
// array_field + OUTCC + PMAGC for it, whatever the thread count and the build.
void evaluate_directions(const files::CurrentModel& model, const ArrayExcitation& array, int code,
                         std::span<const Direction> directions, std::span<float> db, std::span<float> degrees,
                         int threads = 0, VectorUnits units = VectorUnits::best);

// The array sums of many directions at once: sums[i] for directions[i] (visible or not),
// the same bit for bit as array_sum(array, u, v, w) of that direction, whatever the
// thread count (0 = all cores) and the build; several directions per group of vector
// lanes, each lane summing the elements in increasing order as array_sum does.
void array_sums(const ArrayExcitation& array, std::span<const Direction> directions, std::span<numeric::Complex> sums,
                int threads = 0, VectorUnits units = VectorUnits::best);

}  // namespace pattern
