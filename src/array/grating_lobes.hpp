#pragma once
// Grating lobes of a periodic array: the lattice found from the element positions, the
// grating lobes in visible space for a scan direction, and the scan angle at which the
// first grating lobe enters visible space in a plane of scan.
//
// In direction-cosine space (u, v) a lattice with primitive vectors a1, a2 (in
// wavelengths at the operating frequency) repeats the main beam at (u0, v0) + p b1 + q b2,
// with b1, b2 the reciprocal vectors (a_i . b_j = delta_ij); a lobe is visible when
// u^2 + v^2 <= 1. A line of elements with spacing d repeats it at (u0, v0) + p a/d^2 (a
// cone of directions, visible when its component along the line is within -1..1).

#include <array>
#include <string>
#include <optional>
#include <vector>

#include "array/array_layout.hpp"

namespace array {

struct Lattice {
  int dimension = 0;            // 0: the elements are not on a lattice; 1: a line; 2: a plane
  std::array<double, 2> a1{}, a2{};  // primitive vectors, wavelengths at the operating frequency
  std::array<double, 2> b1{}, b2{};  // reciprocal vectors (b1 = a1/|a1|^2 for a line)
  std::string why_not;          // dimension 0: why, naming the elements (from 1); 1: that they lie on a line
};

// The lattice of the element positions (x, y; z must be the same for all), checked: every
// element must sit on it within 1e-3 wavelength. A single element has no lattice.
Lattice find_lattice(const ArrayLayout& layout);

struct GratingLobe {
  double u = 0.0, v = 0.0;  // for a line: the point of its cone nearest the beam
  float theta_deg = 0.0f, phi_deg = 0.0f;
  int p = 0, q = 0;         // the reciprocal-lattice step
};

// The grating lobes in visible space for the beam at `scan`; with a margin, also those
// whose centre lies just beyond the horizon (within 1 + margin of the origin in u, v),
// whose skirts already reach into visible space (their angles are then those of the
// nearest point of the horizon).
std::vector<GratingLobe> grating_lobes(const Lattice& lattice, ScanAngle scan, double margin = 0.0);

// The smallest scan theta (degrees) in the plane phi_deg at which a grating lobe is in
// visible space: 0 when one is there at broadside; nothing when none enters before 90.
std::optional<float> grating_lobe_onset_deg(const Lattice& lattice, float phi_deg);

}  // namespace array
