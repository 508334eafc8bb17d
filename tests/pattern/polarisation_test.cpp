// Polarisation outputs, amplitude/phase and Cartesian-to-spherical conversion.
#include "pattern/polarisation.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "numeric/edit_format.hpp"

namespace {

using numeric::Complex;
using pattern::OUTCC;
using pattern::PMAGC;

struct Level {
  float db, deg;
};

Level level(int code, Complex eth, Complex eph) {
  Level l{};
  PMAGC(OUTCC(code, eth, eph), l.db, l.deg);
  return l;
}

// With E phi = 0 the field is linear along theta: each circular part carries half the
// power, the ellipse has no minor axis, and the total is E theta itself.
TEST(PolarisationOutput, LinearThetaFieldSplitsEvenlyIntoCircularParts) {
  const Complex eth{0.3f, -0.7f};
  const Complex eph{0.0f, 0.0f};
  const Level e = level(pattern::kETheta, eth, eph);
  EXPECT_NEAR(level(pattern::kRightCircular, eth, eph).db, e.db - 3.0103f, 0.001f);
  EXPECT_NEAR(level(pattern::kLeftCircular, eth, eph).db, e.db - 3.0103f, 0.001f);
  EXPECT_NEAR(level(pattern::kMaxLinear, eth, eph).db, e.db, 1e-4f);
  EXPECT_NEAR(level(pattern::kPower, eth, eph).db, e.db, 1e-4f);
  const Level minor = level(pattern::kMinLinear, eth, eph);
  EXPECT_EQ(minor.db, -240.0f);
  EXPECT_EQ(minor.deg, 0.0f);
  EXPECT_EQ(level(pattern::kEPhi, eth, eph).db, -240.0f);
}

// Right-hand circular: E phi lags E theta by 90 degrees (E phi = -j E theta).
TEST(PolarisationOutput, CircularFieldHasEqualAxesAndOneHandOnly) {
  const Complex eth{1.0f, 0.0f};
  const Complex eph{0.0f, -1.0f};
  const Level rhc = level(pattern::kRightCircular, eth, eph);
  EXPECT_NEAR(rhc.db, 3.0103f, 1e-4f);
  EXPECT_EQ(level(pattern::kLeftCircular, eth, eph).db, -240.0f);
  const Level major = level(pattern::kMaxLinear, eth, eph);
  const Level minor = level(pattern::kMinLinear, eth, eph);
  EXPECT_NEAR(major.db, rhc.db - 3.0103f, 1e-4f);
  EXPECT_FLOAT_EQ(minor.db, major.db);
  EXPECT_EQ(minor.deg, 0.0f);  // positive: the right-hand part dominates
  EXPECT_NEAR(level(pattern::kPower, eth, eph).db, rhc.db, 1e-4f);
  // Both diagonal components see half the power.
  EXPECT_NEAR(level(pattern::kPlus45, eth, eph).db, 0.0f, 1e-4f);
  EXPECT_NEAR(level(pattern::kMinus45, eth, eph).db, 0.0f, 1e-4f);

  // The mirror image is left-hand: the minor axis turns negative, phase 180.
  const Complex lhc_eph{0.0f, 1.0f};
  EXPECT_EQ(level(pattern::kRightCircular, eth, lhc_eph).db, -240.0f);
  EXPECT_NEAR(level(pattern::kLeftCircular, eth, lhc_eph).db, 3.0103f, 1e-4f);
  const Level lhc_minor = level(pattern::kMinLinear, eth, lhc_eph);
  EXPECT_NEAR(lhc_minor.db, 0.0f, 1e-4f);
  EXPECT_EQ(numeric::edit("(F9.2)", lhc_minor.deg), "   180.00\n");
}

// Linear polarisation along the +45 degree diagonal: nothing on the -45 one.
TEST(PolarisationOutput, DiagonalComponentsSeparateSlantedLinearFields) {
  const Complex eth{0.5f, 0.25f};
  const Level plus = level(pattern::kPlus45, eth, eth);
  EXPECT_NEAR(plus.db, 20.0f * std::log10(std::sqrt(2.0f) * std::hypot(0.5f, 0.25f)), 1e-4f);
  EXPECT_EQ(level(pattern::kMinus45, eth, eth).db, -240.0f);
  // A linear field of any slant has equal circular parts and no minor axis (to rounding).
  EXPECT_NEAR(level(pattern::kRightCircular, eth, eth).db, level(pattern::kLeftCircular, eth, eth).db, 1e-4f);
  EXPECT_LT(level(pattern::kMinLinear, eth, eth).db, -120.0f);
}

TEST(PolarisationOutput, CodesOutsideTheListGiveETheta) {
  const Complex eth{0.25f, -1.5f};
  const Complex eph{2.0f, 0.5f};
  const Complex expected = OUTCC(pattern::kETheta, eth, eph);
  for (int code : {0, 10, -1, 1000}) EXPECT_EQ(OUTCC(code, eth, eph), expected) << "code " << code;
}

// Power splits exactly into the circular parts and into the two diagonal components.
TEST(PolarisationOutput, PowerIsConservedAcrossBases) {
  const Complex eth{0.8f, -0.3f};
  const Complex eph{-0.2f, 0.6f};
  const auto mag2 = [](Complex c) { return c.re * c.re + c.im * c.im; };
  const float total = mag2(OUTCC(pattern::kPower, eth, eph));
  EXPECT_NEAR(mag2(OUTCC(3, eth, eph)) + mag2(OUTCC(4, eth, eph)), total, 1e-5f);
  EXPECT_NEAR(mag2(OUTCC(7, eth, eph)) + mag2(OUTCC(8, eth, eph)), total, 1e-5f);
  EXPECT_NEAR(mag2(OUTCC(5, eth, eph)) + mag2(OUTCC(6, eth, eph)), total, 1e-5f);
}

TEST(AmplitudeAndPhase, FloorAtMinus240AndPhaseInDegrees) {
  float db = 1.0f, deg = 1.0f;
  PMAGC({0.0f, 0.0f}, db, deg);
  EXPECT_EQ(db, -240.0f);
  EXPECT_EQ(deg, 0.0f);
  PMAGC({1.0e-12f, 0.0f}, db, deg);  // at the floor: still the floor
  EXPECT_EQ(db, -240.0f);
  PMAGC({0.0f, -2.0e-12f}, db, deg);  // just above it
  EXPECT_NEAR(db, -233.98f, 0.01f);
  EXPECT_NEAR(deg, -90.0f, 1e-4f);
  PMAGC({-10.0f, 0.0f}, db, deg);
  EXPECT_FLOAT_EQ(db, 20.0f);
  // The single-precision degree, slightly below pi/180, puts the half turn a few
  // millionths above 180.
  EXPECT_GT(deg, 180.0f);
  EXPECT_LT(deg, 180.0001f);
  PMAGC({1.0f, 1.0f}, db, deg);
  EXPECT_NEAR(db, 3.0103f, 1e-4f);
  EXPECT_NEAR(deg, 45.0f, 1e-4f);
}

struct SphericalCase {
  numeric::Vec3 xyz;
  numeric::Vec3 expected;
};

TEST(CartesianToSpherical, AxesPolesAndQuadrants) {
  const float pi = 3.1415927f;
  const SphericalCase cases[] = {
      {{0.0f, 0.0f, 2.0f}, {2.0f, 0.0f, 0.0f}},
      {{0.0f, 0.0f, -1.0f}, {1.0f, pi, 0.0f}},
      {{1.0f, 1.0f, 0.0f}, {std::sqrt(2.0f), pi / 2.0f, pi / 4.0f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{-1.0f, 0.0f, 0.0f}, {1.0f, pi / 2.0f, pi}},
      {{0.0f, -3.0f, 0.0f}, {3.0f, pi / 2.0f, -pi / 2.0f}},
      {{1.0f, 0.0f, 1.0f}, {std::sqrt(2.0f), pi / 4.0f, 0.0f}},
  };
  for (const SphericalCase& c : cases) {
    const numeric::Vec3 s = pattern::RETSP(c.xyz);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(s[i], c.expected[i], 1e-6f) << "(" << c.xyz[0] << "," << c.xyz[1] << "," << c.xyz[2] << ") item " << i;
  }
  // On the poles phi stays exactly zero, whatever tiny x and y would say.
  EXPECT_EQ(pattern::RETSP({0.0f, 0.0f, -1.0f})[2], 0.0f);
  EXPECT_EQ(pattern::RETSP({-0.0f, 0.0f, 5.0f})[2], 0.0f);
}

}  // namespace
