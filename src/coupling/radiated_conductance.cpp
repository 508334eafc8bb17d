/*
 * Integrates the far-field power of an element's edge currents over the upper hemisphere and
 * scales it to a conductance. radiated_conductance walks rings of constant theta and adds up
 * field_power over each ring, which in turn sums every edge point with its phase for one
 * direction. Arithmetic is in double precision although the samples are single.
 */
#include "coupling/radiated_conductance.hpp"

#include <cmath>
#include <complex>
#include <vector>

#include "numeric/constants.hpp"
#include "numeric/gauss_legendre.hpp"

namespace coupling {
namespace {

using CD = std::complex<double>;
constexpr double kPi = 3.141592653589793;
// Together 48 x 96 = 4608 directions, each a pass over all edge points.
constexpr int kThetaNodes = 48, kPhiNodes = 96;

// sum over the points of (M . theta hat, M . phi hat) e^{j k r.p}, the current being the
// edge current times its segment length.
double field_power(const SampledEdges& edges, double k, double theta, double phi) {
  const double st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
  const double r[3] = {st * cp, st * sp, ct}, th[3] = {ct * cp, ct * sp, -st}, ph[3] = {-sp, cp, 0.0};
  CD m_theta = 0.0, m_phi = 0.0;
  for (std::size_t i = 0; i < edges.point.size(); ++i) {
    const numeric::Vec3& p = edges.point[i];
    const numeric::CVec3& m = edges.current[i];
    const double psi = k * (r[0] * p[0] + r[1] * p[1] + r[2] * p[2]);
    // The segment length enters as the modulus of the phase factor, so it must not be negative.
    const CD phase = std::polar(static_cast<double>(edges.weight[i]), psi);
    CD along_theta = 0.0, along_phi = 0.0;
    for (int c = 0; c < 3; ++c) {
      const CD mc(m[static_cast<std::size_t>(c)].re, m[static_cast<std::size_t>(c)].im);
      along_theta += th[c] * mc;
      along_phi += ph[c] * mc;
    }
    m_theta += along_theta * phase;
    m_phi += along_phi * phase;
  }
  const double scale = k / (4.0 * kPi);
  // r x M is as long as the part of M across r, so the theta and phi components give |E|^2 without
  // a cross product.
  return scale * scale * (std::norm(m_theta) + std::norm(m_phi));
}

}  // namespace

double radiated_conductance(const SampledEdges& edges, float k) {
  std::vector<double> x, w;
  numeric::gauss_legendre(kThetaNodes, x, w);
  const double half = kPi / 4.0;  // theta = pi/4 (1 + x) over [0, pi/2]
  const double dphi = 2.0 * kPi / kPhiNodes;
  double integral = 0.0;
  for (int i = 0; i < kThetaNodes; ++i) {
    const double theta = half * (1.0 + x[static_cast<std::size_t>(i)]);
    double ring = 0.0;
    // Steps of 3.75 degrees; 360 degrees is left out because it repeats j = 0.
    for (int j = 0; j < kPhiNodes; ++j) ring += field_power(edges, k, theta, dphi * j);
    // half is d(theta)/dx of the mapping above, and sin(theta) belongs to the solid angle.
    integral += w[static_cast<std::size_t>(i)] * half * std::sin(theta) * dphi * ring;
  }
  const double eta0 = 1.0 / (static_cast<double>(numeric::kLightSpeed) * static_cast<double>(numeric::kEpsilon0));
  return 4.0 / eta0 * integral;
}

}  // namespace coupling
