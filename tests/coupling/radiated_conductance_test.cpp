// The radiated conductance of sampled edge currents against closed forms: a short
// magnetic dipole (G = k^2 M^2 / (3 pi eta0), the slot's W^2/(90 lambda^2)), a pair of
// parallel dipoles side by side (the classic mutual resistance of short dipoles), and the
// ratio of veskan's closed form to it for the square patch at three lengths: 0.84, 0.99
// and 1.28, the shares measured on filled arrays between the specified model's mutual
// conductances and what the element's far fields carry.
#include "coupling/radiated_conductance.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "coupling/edge_pair_model.hpp"
#include "numeric/constants.hpp"

namespace {

constexpr double kPi = 3.141592653589793;
const double kEta0 = 1.0 / (static_cast<double>(numeric::kLightSpeed) * static_cast<double>(numeric::kEpsilon0));

// Points carrying a y-directed magnetic current `m` over segment length `w`, at x = xs.
coupling::SampledEdges dipoles(std::initializer_list<float> xs, float m, float w) {
  coupling::SampledEdges e;
  for (const float x : xs) {
    e.point.push_back({x, 0.0f, 0.0f});
    e.current.push_back({numeric::Complex{0.0f, 0.0f}, numeric::Complex{m, 0.0f}, numeric::Complex{0.0f, 0.0f}});
    e.weight.push_back(w);
  }
  return e;
}

TEST(RadiatedConductance, ShortDipoleMatchesTheClosedForm) {
  // Moment M = m w: free space radiates (1/(2 eta0)) (k M/(4 pi))^2 (8 pi/3); G = 4 P.
  const float k = 200.0f;
  const float m = 0.7f, w = 0.002f;
  const double moment = static_cast<double>(m) * w;
  const double want = k * k * moment * moment / (3.0 * kPi * kEta0);
  // The integrand is a trigonometric polynomial of low degree: exact to rounding.
  EXPECT_NEAR(coupling::radiated_conductance(dipoles({0.0f}, m, w), k) / want, 1.0, 1e-12);
}

TEST(RadiatedConductance, PairOfParallelDipolesAddsTheirMutualResistance) {
  // Two equal parallel short dipoles a distance d apart, across their axis: the pair
  // radiates 2 + 2 R12/R11 times one, R12/R11 = 3/2 (sin x/x + cos x/x^2 - sin x/x^3), x = k d.
  const float k = 200.0f;
  for (const double kd : {1.0, 3.1, 7.5}) {
    const float d = static_cast<float>(kd / k);
    const double x = static_cast<double>(d) * k;
    const double r12 = 1.5 * (std::sin(x) / x + std::cos(x) / (x * x) - std::sin(x) / (x * x * x));
    const double one = coupling::radiated_conductance(dipoles({0.0f}, 1.0f, 0.001f), k);
    const double two = coupling::radiated_conductance(dipoles({-d / 2.0f, d / 2.0f}, 1.0f, 0.001f), k);
    // 48 x 96 nodes resolve a pair a few wavelengths apart to far below 1e-9.
    EXPECT_NEAR(two / one, 2.0 + 2.0 * r12, 1e-9) << "k d " << kd;
  }
}

TEST(RadiatedConductance, SquarePatchAgainstTheTabulatedConductance) {
  // At 10 GHz, 10 points per edge, linear polarisation: the table's 4/V^2 over the
  // radiated conductance, to 0.01.
  const struct {
    double wavelengths;
    double ratio;
  } cases[] = {{0.30, 0.84}, {0.40, 0.99}, {0.50, 1.28}};
  const float f = 10.0f;
  const float lambda = numeric::kLightSpeed / f;
  const float k = 2.0f * numeric::kPi / lambda;
  for (const auto& c : cases) {
    const float l = static_cast<float>(c.wavelengths) * lambda;
    const coupling::SampledEdges edges = coupling::sample_edges(l, l, 10, 0.0f, 1.0f, false);
    const double g = coupling::radiated_conductance(edges, k);
    EXPECT_NEAR(coupling::edge_pair::RRADCN(l / lambda) / g, c.ratio, 0.01) << c.wavelengths;
  }
}

}  // namespace
