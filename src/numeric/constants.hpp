#pragma once
// The mathematical and physical constants of both programs, in single precision as the
// programs hold them. Where one constant is used in two or three roundings, each
// rounding is named and says where it belongs: the results depend on the last bit, so
// a place keeps the rounding it has always used.

namespace numeric {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kFourPi = 12.566371f;
inline constexpr float kSqrt2 = 1.4142135f;

// Light speed in metres per nanosecond, so that c / f is a wavelength in metres for f
// in GHz. (Written 0.2997925 in the far field: the same float.)
inline constexpr float kLightSpeed = 0.299792498f;
// mu0 = 400 pi nH per metre: the factor before pi.
inline constexpr float kMu0Factor = 400.0f;
// epsilon0 in nF per metre.
inline constexpr float kEpsilon0 = 0.008854185f;
// 2 pi / c in radians per metre per GHz, as the rectangular patch's conductance integral
// holds it; 2 kPi / kLightSpeed rounds to 20.958448 instead.
inline constexpr float kWaveNumberPerGHz = 20.9584465f;

// The free-space impedance in ohm, as the rectangular patch's conductance integral divides
// by it; the near fields form it as kLightSpeed kMu0Factor kPi instead (376.7303...).
inline constexpr float kFreeSpaceImpedance = 376.73f;

// Degrees to radians, in three roundings of pi / 180:
// 0.0174532905, one step below: scan directions, principal cuts, phases in degrees, the polar chart.
inline constexpr float kDegree = 0.01745329f;
// 0.0174532924, the nearest float: the pattern surveys and the phase quantiser (2 pi / 360).
inline constexpr float kDegreeNearest = 0.017453292f;
// 0.0174532942, one step above: the trace of a polar plot.
inline constexpr float kDegreeAbove = 0.0174532942f;

static_assert(kTwoPi / 360.0f == kDegreeNearest);
static_assert(kDegree < kDegreeNearest && kDegreeNearest < kDegreeAbove);

}  // namespace numeric
