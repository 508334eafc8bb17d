#pragma once
// Far field of one array element: the sum over the sampled edge currents of the
// element's current model (electric J and magnetic M at each current point), each
// delayed by its path difference towards the direction of observation. The spherical
// factor of the distance (1/r and its phase) is left out; a positive phase psi
// contributes e^{+j psi}.
//
// Every sine and cosine here is numeric::sin_cos, so that the many-direction evaluation
// (array_field.hpp) reproduces these results bit for bit.

#include "files/current_model.hpp"
#include "numeric/blocking.hpp"
#include "numeric/complex.hpp"
#include "numeric/constants.hpp"
#include "numeric/trig.hpp"
#include "numeric/vec3.hpp"

namespace pattern {

// The two spherical components of a far field, E theta and E phi.
struct FarField {
  numeric::Complex eth;
  numeric::Complex eph;
};

// ARADS, ATHET, APHI: the radial, theta and phi unit vectors of the direction held in a
// spherical triple (r, theta, phi); r is ignored.
numeric::Vec3 ARADS(const numeric::Vec3& spherical);
numeric::Vec3 ATHET(const numeric::Vec3& spherical);
numeric::Vec3 APHI(const numeric::Vec3& spherical);

// The unit vectors of a direction of observation.
struct DirectionFrame {
  numeric::Vec3 r, th, ph;
};

// FFDIRC: the three unit vectors of the direction (theta, phi) in radians.
DirectionFrame FFDIRC(float theta, float phi);

// VGREJF: far-field kernel of the electric current J of one current point at `position`
// (wave number k): (theta.J, phi.J) e^{j k r.P} / 4pi, returned as (G theta, G phi).
inline FarField VGREJF(const DirectionFrame& d, const numeric::Vec3& position, float k, const numeric::CVec3& j) {
  const float psi = numeric::DOT(d.r, position) * k;
  const numeric::SinCos sc = numeric::sin_cos(psi);
  const numeric::Complex g{sc.c / numeric::kFourPi, sc.s / numeric::kFourPi};
  const numeric::Complex pth = d.th[0] * j[0] + d.th[1] * j[1] + d.th[2] * j[2];
  const numeric::Complex pph = d.ph[0] * j[0] + d.ph[1] * j[1] + d.ph[2] * j[2];
  return {pth * g, pph * g};
}

// VGRHJF: far-field kernel of the magnetic current M of one current point:
// (-phi.M, theta.M) times -j k e^{j k r.P} / 4pi, returned as (G theta, G phi).
inline FarField VGRHJF(const DirectionFrame& d, const numeric::Vec3& position, float k, const numeric::CVec3& m) {
  const float psi = numeric::DOT(position, d.r) * k;
  const numeric::SinCos sc = numeric::sin_cos(psi);
  const numeric::Complex g{k * sc.s / numeric::kFourPi, -k * sc.c / numeric::kFourPi};
  const numeric::Complex qth = -(d.ph[0] * m[0] + d.ph[1] * m[1] + d.ph[2] * m[2]);
  const numeric::Complex qph = d.th[0] * m[0] + d.th[1] * m[1] + d.th[2] * m[2];
  return {qth * g, qph * g};
}

// k times the free-space wave impedance (0.2997925 * 400 * pi ohm, about 376.73),
// multiplied in this order; the electric currents radiate with the factor -j times it.
inline float electric_current_factor(float k) { return ((numeric::kLightSpeed * k) * numeric::kMu0Factor) * numeric::kPi; }

// Which kinds of current of the model radiate: mode 1 electric only, 2 or more magnetic
// only, 0 or less both (electric first at each point).
inline bool uses_electric(const files::CurrentModel& model) { return model.mode < 2; }
inline bool uses_magnetic(const files::CurrentModel& model) { return model.mode != 1; }

// The number of current points summed: the model's count, never more than the points
// whose data the model holds for the kinds of current in use.
int radiating_points(const files::CurrentModel& model);

// FFPATR: far field in the direction (theta, phi) (radians) of all current points of the
// model, each moved by `offset`; a point for which `blocked`(parameter, P, r hat) is
// nonzero is left out. With numeric::BLOCKN the predicate is not called.
FarField FFPATR(const files::CurrentModel& model, const numeric::Vec3& offset, numeric::BlockingPredicate blocked,
                float parameter, float theta, float phi);

}  // namespace pattern
