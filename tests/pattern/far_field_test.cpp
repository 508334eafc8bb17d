// Far field of one element's current points: radiation of electric and magnetic
// currents, their phase delays, the current-kind selector and the blocking hook.
#include "pattern/far_field.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "pattern/pattern_fixtures.hpp"

namespace {

using numeric::Complex;
using pattern::FarField;
using pattern::FFPATR;
using namespace pattern_fixtures;

const numeric::Vec3 kNoOffset{0.0f, 0.0f, 0.0f};

FarField far(const files::CurrentModel& m, float theta_deg, float phi_deg) {
  return FFPATR(m, kNoOffset, numeric::BLOCKN, 0.0f, theta_deg * kDeg, phi_deg * kDeg);
}

float mag(Complex c) { return std::hypot(c.re, c.im); }

files::CurrentModel electric_point(numeric::Vec3 at, numeric::CVec3 j, float k) {
  files::CurrentModel m;
  m.count = 1;
  m.mode = 1;
  m.k = k;
  m.position = {at};
  m.electric = {j};
  m.magnetic = {numeric::CVec3{}};
  return m;
}

void expect_same(const FarField& a, const FarField& b) {
  EXPECT_EQ(a.eth, b.eth);
  EXPECT_EQ(a.eph, b.eph);
}

// A short z-directed electric current radiates the sin(theta) pattern, purely in
// E theta, with the free-space wave impedance (about 376.73 ohm) times k / 4pi.
TEST(ElementFarField, ElectricDipoleHasSinePatternAndFreeSpaceImpedance) {
  const float k = 200.0f;
  const auto m = electric_point({0.0f, 0.0f, 0.0f}, {Complex{}, Complex{}, Complex{1.0f, 0.0f}}, k);
  for (float theta : {10.0f, 45.0f, 90.0f, 135.0f}) {
    const FarField e = far(m, theta, 30.0f);
    const float expected = 376.7303f * k / 12.566371f * std::sin(theta * kDeg);
    EXPECT_NEAR(mag(e.eth), expected, expected * 1e-5f) << theta;
    EXPECT_EQ(mag(e.eph), 0.0f) << theta;
  }
}

// A magnetic current along x: E theta = j k sin(phi)/4pi, E phi = j k cos(theta)cos(phi)/4pi.
TEST(ElementFarField, MagneticCurrentRadiatesWithItsDualPattern) {
  const float k = 100.0f;
  const auto m = x_magnetic_point(k);
  const float scale = k / 12.566371f;
  for (float theta : {0.0f, 30.0f, 60.0f}) {
    for (float phi : {0.0f, 45.0f, 90.0f, 200.0f}) {
      const FarField e = far(m, theta, phi);
      EXPECT_NEAR(e.eth.re, 0.0f, 1e-5f);
      EXPECT_NEAR(e.eth.im, scale * std::sin(phi * kDeg), 1e-5f * scale);
      EXPECT_NEAR(e.eph.re, 0.0f, 1e-5f);
      EXPECT_NEAR(e.eph.im, scale * std::cos(theta * kDeg) * std::cos(phi * kDeg), 1e-5f * scale);
    }
  }
}

// A point moved by d along z is seen with the extra phase +k d cos(theta).
TEST(ElementFarField, DisplacedPointCarriesItsPathPhase) {
  const float k = 100.0f;
  const float d = 0.25f * 2.0f * kPi / k;  // a quarter wavelength
  const numeric::CVec3 j{Complex{1.0f, 0.0f}, Complex{}, Complex{}};
  const auto centre = electric_point({0.0f, 0.0f, 0.0f}, j, k);
  const auto moved = electric_point({0.0f, 0.0f, d}, j, k);
  for (float theta : {0.0f, 60.0f, 180.0f}) {
    const Complex a = far(centre, theta, 0.0f).eth;
    const Complex b = far(moved, theta, 0.0f).eth;
    const Complex ratio = b / a;
    const float expected = 0.5f * kPi * std::cos(theta * kDeg);
    EXPECT_NEAR(std::atan2(ratio.im, ratio.re), expected, 1e-5f) << theta;
    EXPECT_NEAR(mag(ratio), 1.0f, 1e-5f) << theta;
  }
  // The origin offset moves every point the same way.
  const FarField shifted = FFPATR(centre, {0.0f, 0.0f, d}, numeric::BLOCKN, 0.0f, 0.7f, 0.2f);
  expect_same(shifted, FFPATR(moved, kNoOffset, numeric::BLOCKN, 0.0f, 0.7f, 0.2f));
}

// Mode 1: electric only; 2 and above: magnetic only; 0 and below: both, electric first.
TEST(ElementFarField, CurrentKindSelectorPicksTheCurrents) {
  auto both = random_model(1, 0, 7);
  auto electric_only = both;
  electric_only.mode = 1;
  auto magnetic_only = both;
  magnetic_only.mode = 2;
  auto j_zeroed = both;
  j_zeroed.electric = {numeric::CVec3{}};
  auto m_zeroed = both;
  m_zeroed.magnetic = {numeric::CVec3{}};

  const float theta = 0.9f, phi = -2.1f;
  const auto at = [&](files::CurrentModel m, int mode) {
    m.mode = mode;
    return FFPATR(m, kNoOffset, numeric::BLOCKN, 0.0f, theta, phi);
  };
  // The currents a mode leaves out make no difference.
  expect_same(at(both, 1), at(m_zeroed, 1));
  expect_same(at(both, 2), at(j_zeroed, 2));
  expect_same(at(both, 3), at(both, 2));
  expect_same(at(both, -1), at(both, 0));
  // With both, the field is the electric part followed by the magnetic part.
  const FarField e = at(both, 1), h = at(both, 2), eh = at(both, 0);
  EXPECT_EQ(eh.eth, e.eth + h.eth);
  EXPECT_EQ(eh.eph, e.eph + h.eph);
  EXPECT_NE(e.eth, h.eth);

  // Many points: the sum is interleaved per point, so equal to rounding only.
  const auto many = random_model(40, 0, 11);
  const FarField me = at(many, 1), mh = at(many, 2), meh = at(many, 0);
  EXPECT_NEAR(meh.eth.re, me.eth.re + mh.eth.re, 1e-3f * (std::fabs(me.eth.re) + std::fabs(mh.eth.re)));
  EXPECT_NEAR(meh.eph.im, me.eph.im + mh.eph.im, 1e-3f * (std::fabs(me.eph.im) + std::fabs(mh.eph.im)));
}

TEST(ElementFarField, NoCurrentPointsNoField) {
  auto m = random_model(5, 0, 3);
  m.count = 0;
  expect_same(far(m, 30.0f, 40.0f), FarField{});
  m.count = -4;
  expect_same(far(m, 30.0f, 40.0f), FarField{});
}

// Blocks the points whose x exceeds the predicate parameter, and checks that it is
// handed the direction of observation as a unit vector.
float block_beyond_x(float parameter, const numeric::Vec3& source, const numeric::Vec3& direction) {
  const float len = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  EXPECT_NEAR(len, 1.0f, 1e-6f);
  return source[0] > parameter ? 1.0f : 0.0f;
}

TEST(ElementFarField, BlockingPredicateRemovesExactlyTheBlockedPoints) {
  auto m = random_model(3, 0, 5);
  m.position[0][0] = -0.004f;
  m.position[1][0] = 0.006f;  // the only point beyond x = 0.005
  m.position[2][0] = 0.002f;
  auto without = m;
  without.count = 2;
  without.position.erase(without.position.begin() + 1);
  without.electric.erase(without.electric.begin() + 1);
  without.magnetic.erase(without.magnetic.begin() + 1);

  const FarField blocked = FFPATR(m, kNoOffset, block_beyond_x, 0.005f, 1.1f, 0.4f);
  expect_same(blocked, FFPATR(without, kNoOffset, numeric::BLOCKN, 0.0f, 1.1f, 0.4f));
  // A parameter that blocks nothing gives the full sum of the fast path.
  expect_same(FFPATR(m, kNoOffset, block_beyond_x, 1.0f, 1.1f, 0.4f), FFPATR(m, kNoOffset, numeric::BLOCKN, 0.0f, 1.1f, 0.4f));
}

}  // namespace
