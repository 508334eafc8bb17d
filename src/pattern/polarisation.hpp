#pragma once
// The quantity the user asked for in a direction: one of nine polarisation outputs
// formed from the two spherical field components (OUTCC), its level in dB and its
// phase in degrees (PMAGC), and the spherical angles of a direction given in
// Cartesian form (RETSP), used by the surveys that build their directions that way.

#include "numeric/complex.hpp"
#include "numeric/vec3.hpp"

namespace pattern {

// Output codes of the pattern requests.
enum OutputCode : int {
  kETheta = 1,
  kEPhi = 2,
  kRightCircular = 3,
  kLeftCircular = 4,
  kMaxLinear = 5,
  kMinLinear = 6,
  kPlus45 = 7,
  kMinus45 = 8,
  kPower = 9,
};

// OUTCC: the polarisation output `code` of the field (E theta, E phi). Circular parts
// R = (Eth + j Eph)/sqrt2 and L = (Eth - j Eph)/sqrt2; codes 5 and 6 are the major and
// minor axes of the polarisation ellipse, (mR + mL)/sqrt2 and (mR - mL)/sqrt2 (the
// minor axis is negative when the left-hand part dominates); 7 and 8 the components
// along the two diagonals; 9 the total field strength. Any other code gives E theta.
numeric::Complex OUTCC(int code, numeric::Complex eth, numeric::Complex eph);

// PMAGC: 20 log10 of the modulus (dB) and the phase (degrees, -180..180) of a value;
// values of modulus 1.0e-12 or less give the floor, -240 dB and 0 degrees.
void PMAGC(numeric::Complex value, float& db, float& degrees);

// RETSP: (r, theta, phi) of a Cartesian vector; theta from +z (0..pi), phi from +x
// towards +y (-pi..pi). The zero vector gives (0, 0, 0); on the z axis phi is 0.
numeric::Vec3 RETSP(const numeric::Vec3& xyz);

}  // namespace pattern
