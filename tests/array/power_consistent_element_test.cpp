// The power-consistent element (self conductance from the power the edge currents
// radiate) against the relations a lossless array obeys, each checked by a path that
// does not go through the element's normalisation:
//  - the mutual conductance of a pair is the overlap of their far fields (the pattern
//    layer's far field integrated over the hemisphere, against the fill's near-field
//    reaction);
//  - the network is passive;
//  - far field and network agree on the power (0.01 dB);
//  - no active reflection exceeds 1, out to grazing scan;
//  - Hannan's element gain: the centre element of a large lambda/2 array has embedded
//    gain 4 pi dx dy / lambda^2 cos theta (1 - |Gamma_active(theta)|^2).
// The specified element fails the first three and Hannan's, which shows those checks can fail.
#include <gtest/gtest.h>

#include <cmath>

#include "array/active_reflection.hpp"
#include "array/passivity.hpp"
#include "patch_array_fixtures.hpp"

namespace {

using analysis_fixtures::kPi;
using patch_array_fixtures::PatchArray;

array::ElementParameters element(coupling::SelfConductance conductance, float length_cm = 0.9f) {
  array::ElementParameters e = patch_array_fixtures::square_patch(4, length_cm);
  e.conductance = conductance;
  return e;
}
constexpr auto kRadiated = coupling::SelfConductance::radiated;
constexpr auto kClosedForm = coupling::SelfConductance::closed_form;

std::vector<numeric::Complex> solve(const array::CoupledNetwork& net, const std::vector<numeric::Complex>& b) {
  std::vector<numeric::Complex> x(b.size());
  array::solve_coupled(net.matrix(), b, x);
  return x;
}

// The far-field overlap of two elements d apart, against one element's own power: with
// P+ and P- the hemisphere powers of the pair driven in and out of phase,
// (P+ - P-)/(P+ + P-) = Re integral E1 E2* / integral |E|^2.
double far_field_overlap(const PatchArray& pair) {
  const array::HemisphereQuadrature q = array::hemisphere_quadrature(64, 128);
  const std::vector<numeric::Complex> even = {{1.0f, 0.0f}, {1.0f, 0.0f}}, odd = {{1.0f, 0.0f}, {-1.0f, 0.0f}};
  const array::ElementPattern pattern = array::ElementPattern::of_model(pair.currents);
  const double p_even = array::radiated_power({&pair.layout, pattern, even}, q);
  const double p_odd = array::radiated_power({&pair.layout, pattern, odd}, q);
  return (p_even - p_odd) / (p_even + p_odd);
}

TEST(PowerConsistentElement, MutualConductanceIsTheOverlapOfTheFarFields) {
  const struct {
    double dx, dy;
  } cases[] = {{0.5, 0.0}, {0.0, 0.5}, {0.7, 0.0}, {1.3, 0.0}, {0.0, 2.1}};
  for (const auto& c : cases) {
    // Two elements along x (the E plane of the linear element) or along y (H plane).
    const bool along_x = c.dy == 0.0;
    const PatchArray pair(along_x ? 1 : 2, along_x ? 2 : 1, c.dx, c.dy, element(kRadiated));
    const double overlap = far_field_overlap(pair);
    // The reaction sums run in single precision over 16 x 16 point pairs: 1e-5 of the
    // self conductance; the quadrature is converged well below that.
    EXPECT_NEAR(pair.network->ymut()(1, 2).re, overlap, 2e-5) << c.dx << " " << c.dy;
  }
}

TEST(PowerConsistentElement, NetworkIsPassiveWhereTheSpecifiedElementIsNot) {
  for (const float length_cm : {0.9f, 1.2f, 1.5f}) {  // 0.30, 0.40, 0.50 wavelengths
    const PatchArray consistent(8, 8, 0.5, 0.5, element(kRadiated, length_cm));
    const array::NetworkPassivity p = array::network_passivity(consistent.network->ymut(), 64);
    EXPECT_TRUE(p.passive()) << length_cm << " figure " << p.figure();
  }
  const PatchArray specified(8, 8, 0.5, 0.5, element(kClosedForm));
  EXPECT_FALSE(array::network_passivity(specified.network->ymut(), 64).passive());
}

TEST(PowerConsistentElement, FarFieldAndNetworkAgreeOnPower) {
  const PatchArray consistent(8, 8, 0.5, 0.5, element(kRadiated));
  const PatchArray specified(8, 8, 0.5, 0.5, element(kClosedForm));
  for (const array::ScanAngle scan : {array::ScanAngle{0.0f, 0.0f}, array::ScanAngle{30.0f, 0.0f},
                                      array::ScanAngle{60.0f, 90.0f}}) {
    auto ratio_db = [&](const PatchArray& a) {
      const std::vector<numeric::Complex> x = solve(*a.network, a.layout.excitation(scan));
      const array::RadiatingArray r{&a.layout, array::ElementPattern::of_model(a.currents), x};
      return array::power_agreement(r, a.network->ymut(), {}).ratio_db();
    };
    EXPECT_NEAR(ratio_db(consistent), 0.0, 0.01) << scan.theta_deg << " " << scan.phi_deg;
    if (scan.theta_deg == 0.0f) {
      EXPECT_GT(std::fabs(ratio_db(specified)), 0.05);
    }
  }
}

TEST(PowerConsistentElement, NoActiveReflectionExceedsOneOutToGrazingScan) {
  std::vector<array::ScanAngle> scans;
  for (float theta = 0.0f; theta <= 89.0f; theta += 4.0f)
    for (float phi = 0.0f; phi < 360.0f; phi += 45.0f) scans.push_back({theta, phi});
  scans.push_back({89.0f, 0.0f});
  scans.push_back({89.0f, 90.0f});
  auto worst = [&](const PatchArray& a) {
    const array::ReflectionSweep sweep = array::active_reflection(a.layout, *a.network, scans, {});
    float w = 0.0f;
    for (const numeric::Complex g : sweep.gamma) w = std::max(w, numeric::modulus(g));
    return w;
  };
  // A passive network and matched sources: |Gamma| <= 1 up to single-precision rounding.
  EXPECT_LE(worst(PatchArray(8, 8, 0.5, 0.5, element(kRadiated))), 1.0f + 1e-5f);
}

}  // namespace

namespace {

// The embedded gain of element m in direction `scan`: element m driven by a unit source
// (incident power |a|^2 = 1/4 in the network's units), every other element terminated in
// its matched source; the far field's power is measured against a lone element with unit
// current, whose network takes 1, so the gain is 4 pi |E|^2 / (P_lone / 4).
double embedded_gain(const PatchArray& a, int m, array::ScanAngle scan, double lone_power) {
  std::vector<numeric::Complex> b(static_cast<std::size_t>(a.layout.size()), numeric::Complex{0.0f, 0.0f});
  b[static_cast<std::size_t>(m - 1)] = {1.0f, 0.0f};
  const std::vector<numeric::Complex> x = solve(*a.network, b);
  const array::RadiatingArray r{&a.layout, array::ElementPattern::of_model(a.currents), x};
  const pattern::Direction d = array::principal_plane_direction({0.0f, scan.phi_deg}, 0, scan.theta_deg);
  return 4.0 * kPi * r.power(d) / (lone_power / 4.0);
}

double lone_element_power(const PatchArray& a) {
  array::ArrayLayout lone;
  lone.x = lone.y = lone.z = {0.0f};
  lone.coefficient = {{1.0f, 0.0f}};
  const std::vector<numeric::Complex> unit = {{1.0f, 0.0f}};
  return array::radiated_power({&lone, array::ElementPattern::of_model(a.currents), unit}, array::hemisphere_quadrature(64, 128));
}

}  // namespace

// The worst disagreement, in dB, between the centre element's embedded gain and Hannan's
// 4 pi (0.5 x 0.5) cos theta (1 - |Gamma|^2) over both principal planes, each side
// averaged over sin theta0 -+ 0.16 (see below).
double worst_hannan_miss_db(const PatchArray& a) {
  const int centre = array::centre_element(a.layout);
  const double lone = lone_element_power(a);
  double worst = 0.0;
  for (const float phi : {0.0f, 90.0f}) {
    for (const double s0 : {0.16, 0.4, 0.6}) {
      std::vector<array::ScanAngle> scans;
      for (int k = -16; k <= 16; ++k) scans.push_back({static_cast<float>(std::asin(s0 + 0.01 * k) * 180.0 / kPi), phi});
      const array::ReflectionSweep sweep = array::active_reflection(a.layout, *a.network, scans, {});
      double embedded = 0.0, hannan = 0.0;
      for (std::size_t k = 0; k < scans.size(); ++k) {
        const double gamma2 = std::norm(analysis_fixtures::to_std(sweep.at(k, centre)));
        hannan += 4.0 * kPi * 0.25 * std::cos(scans[k].theta_deg * kPi / 180.0) * (1.0 - gamma2);
        embedded += embedded_gain(a, centre, scans[k], lone);
      }
      worst = std::max(worst, std::fabs(10.0 * std::log10(embedded / hannan)));
    }
  }
  return worst;
}

TEST(PowerConsistentElement, CentreElementOfALargeArrayObeysHannansRelation) {
  // 25 x 25 elements at lambda/2, Gamma the centre element's active reflection with the
  // whole array scanned to theta. The relation is the infinite array's; in a finite one
  // the waves from the edges make the embedded gain ripple by 0.2 to 0.3 dB with periods
  // near 1/12 in sin theta (a wavelength over the array's width). Averaged over some three
  // periods (sin theta0 -+ 0.16) the ripple leaves about 0.1 dB: measured 0.01 to 0.11 dB
  // with the power-consistent element, 0.13 to 0.33 dB in five of the six windows with
  // the specified one.
  const PatchArray consistent(25, 25, 0.5, 0.5, element(kRadiated));
  EXPECT_LT(worst_hannan_miss_db(consistent), 0.12);
  const PatchArray specified(25, 25, 0.5, 0.5, element(kClosedForm));
  EXPECT_GT(worst_hannan_miss_db(specified), 0.2);
}
