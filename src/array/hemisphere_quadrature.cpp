/*
 * Builds the directions and solid-angle weights for integrating over the upper hemisphere; a
 * caller sums weight times power over matching indices.
 */
#include "array/hemisphere_quadrature.hpp"

#include <cmath>

#include "numeric/gauss_legendre.hpp"

namespace array {
namespace {
constexpr double kPi = 3.141592653589793;
}

HemisphereQuadrature hemisphere_quadrature(int theta_nodes, int phi_nodes) {
  HemisphereQuadrature q;
  q.theta_nodes = theta_nodes;
  q.phi_nodes = phi_nodes;
  std::vector<double> x, w;
  numeric::gauss_legendre(theta_nodes, x, w);
  const double half = kPi / 4.0;  // theta = pi/4 (1 + x) maps [-1, 1] onto [0, pi/2]
  // The points run from 0 to 2 pi - dphi; the end is left out because it repeats phi = 0.
  const double dphi = 2.0 * kPi / phi_nodes;
  for (int i = 0; i < theta_nodes; ++i) {
    const double theta = half * (1.0 + x[static_cast<std::size_t>(i)]);
    for (int j = 0; j < phi_nodes; ++j) {
      const double phi = dphi * j;
      pattern::Direction d;
      d.theta = static_cast<float>(theta);
      d.phi = static_cast<float>(phi);
      d.u = static_cast<float>(std::sin(theta) * std::cos(phi));
      d.v = static_cast<float>(std::sin(theta) * std::sin(phi));
      d.w = static_cast<float>(std::cos(theta));
      q.directions.push_back(d);
      // half is dtheta/dx of the mapping. For a constant pattern of 1 the weights add up to about
      // 2 pi.
      q.weights.push_back(w[static_cast<std::size_t>(i)] * half * std::sin(theta) * dphi);
    }
  }
  return q;
}

HemisphereQuadrature hemisphere_quadrature_for_extent(double extent_wavelengths) {
  const double kd = 2.0 * kPi * extent_wavelengths;
  // An extent of 5 wavelengths has kd = 31.4 and gives 40 by 64 nodes; zero extent gives 24 by 32.
  return hemisphere_quadrature(static_cast<int>(std::ceil(kd / 2.0)) + 24, static_cast<int>(std::ceil(kd)) + 32);
}

}  // namespace array
