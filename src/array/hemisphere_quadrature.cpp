#include "array/hemisphere_quadrature.hpp"

#include <cmath>

namespace array {
namespace {
constexpr double kPi = 3.141592653589793;
}

void gauss_legendre(int n, std::vector<double>& nodes, std::vector<double>& weights) {
  nodes.assign(static_cast<std::size_t>(n), 0.0);
  weights.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < (n + 1) / 2; ++i) {
    double x = std::cos(kPi * (i + 0.75) / (n + 0.5));
    double dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      if (n == 1) p0 = 1.0, p1 = x;
      dp = n * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / dp;
      x -= step;
      if (std::fabs(step) < 1e-15) break;
    }
    // Weight from the derivative at the converged node.
    double p0 = 1.0, p1 = x;
    for (int k = 2; k <= n; ++k) {
      const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
      p0 = p1;
      p1 = p2;
    }
    dp = n == 1 ? 1.0 : n * (x * p1 - p0) / (x * x - 1.0);
    const double w = 2.0 / ((1.0 - x * x) * dp * dp);
    nodes[static_cast<std::size_t>(i)] = -x;
    nodes[static_cast<std::size_t>(n - 1 - i)] = x;
    weights[static_cast<std::size_t>(i)] = w;
    weights[static_cast<std::size_t>(n - 1 - i)] = w;
  }
  if (n == 1) {
    nodes[0] = 0.0;
    weights[0] = 2.0;
  }
}

HemisphereQuadrature hemisphere_quadrature(int theta_nodes, int phi_nodes) {
  HemisphereQuadrature q;
  q.theta_nodes = theta_nodes;
  q.phi_nodes = phi_nodes;
  std::vector<double> x, w;
  gauss_legendre(theta_nodes, x, w);
  const double half = kPi / 4.0;  // theta = pi/4 (1 + x) maps [-1, 1] onto [0, pi/2]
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
      q.weights.push_back(w[static_cast<std::size_t>(i)] * half * std::sin(theta) * dphi);
    }
  }
  return q;
}

HemisphereQuadrature hemisphere_quadrature_for_extent(double extent_wavelengths) {
  const double kd = 2.0 * kPi * extent_wavelengths;
  return hemisphere_quadrature(static_cast<int>(std::ceil(kd / 2.0)) + 24, static_cast<int>(std::ceil(kd)) + 32);
}

}  // namespace array
