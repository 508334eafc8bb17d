#pragma once
// Integration of a radiated power pattern over the upper hemisphere (theta 0..90 deg, the
// side of the array plane the patches radiate into over their ground plane):
//   P = integral over phi 0..2 pi, theta 0..pi/2 of U(theta, phi) sin theta dtheta dphi
// by Gauss-Legendre in theta (n_theta nodes; the integrand is smooth in theta, so the
// rule converges exponentially once it resolves the pattern's lobes) times the
// trapezoidal rule in phi (n_phi equally spaced points; exact for a pattern that is a
// trigonometric polynomial of degree below n_phi in phi, which an array of extent D
// wavelengths is for degree about 2 pi D). Weights and nodes in double precision.

#include <vector>

#include "pattern/array_field.hpp"

namespace array {

struct HemisphereQuadrature {
  int theta_nodes = 0;
  int phi_nodes = 0;
  std::vector<pattern::Direction> directions;  // theta outer, phi inner
  std::vector<double> weights;                 // sin theta dtheta dphi of each node
};

HemisphereQuadrature hemisphere_quadrature(int theta_nodes, int phi_nodes);

// Rule sizes that integrate the power pattern of an array of largest extent
// `extent_wavelengths` (the largest distance between two elements) to about 1e-6:
// n_theta = k D / 2 + 24 and n_phi = k D + 32 with k D = 2 pi D.
HemisphereQuadrature hemisphere_quadrature_for_extent(double extent_wavelengths);

}  // namespace array
