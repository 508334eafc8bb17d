// The excitation of a scan direction: the phase quantiser QUPHS as a table over bit
// counts, and the steering phases of a small array against array theory.
#include "array/excitation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "array_fixtures.hpp"

namespace {

using namespace array_fixtures;

constexpr double kPi = 3.14159265358979323846;
float radians(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

struct QuantiserCase {
  int bits;
  double phase_deg;  // the phase given
  double state_deg;  // the state expected, 0 to 360
};

// States are multiples of 360 / 2^bits degrees; a phase goes to the nearest one, a phase
// is taken modulo a turn, and a small negative phase that goes to state 0 comes out as
// a full turn (360 degrees), as the phase shifters of the programs have always set it.
TEST(QUPHS, PicksTheNearestStateOfThePhaseShifter) {
  const QuantiserCase cases[] = {
      // 1 bit: 0 and 180
      {1, 80.0, 0.0}, {1, 100.0, 180.0}, {1, 260.0, 180.0}, {1, 280.0, 360.0},
      // 2 bits: 0, 90, 180, 270
      {2, 30.0, 0.0}, {2, 50.0, 90.0}, {2, 200.0, 180.0}, {2, 300.0, 270.0}, {2, 44.0, 0.0}, {2, 46.0, 90.0},
      // 4 bits: steps of 22.5
      {4, 100.0, 90.0}, {4, 103.0, 112.5}, {4, 11.0, 0.0}, {4, 12.0, 22.5}, {4, 350.0, 360.0},
      // negative and wrapped phases
      {2, -10.0, 360.0}, {2, -80.0, 270.0}, {2, -170.0, 180.0}, {2, 370.0, 0.0}, {2, 460.0, 90.0},
      {2, -350.0, 0.0}, {2, 3.0 * 360.0 + 100.0, 90.0}, {4, -3.0 * 360.0 - 100.0, 270.0},
  };
  for (const QuantiserCase& c : cases) {
    EXPECT_NEAR(array::QUPHS(radians(c.phase_deg), c.bits), c.state_deg * kPi / 180.0, 2e-6)
        << c.bits << " bits, " << c.phase_deg << " degrees";
  }
}

// 0 bits: no phase shifter, the phase as it is; 16 bits: the nearest of 65536 states.
TEST(QUPHS, NoBitsKeepThePhaseAndSixteenBitsAreFine) {
  for (float phase : {0.3f, -2.0f, 9.5f}) EXPECT_EQ(array::QUPHS(phase, 0), phase);
  const double step = 360.0 / 65536.0;
  for (double deg : {57.29578, 1.0, 123.456, 359.99}) {
    const double want = std::round(deg / step) * step;
    EXPECT_NEAR(array::QUPHS(radians(deg), 16), want * kPi / 180.0, 2e-6) << deg;
  }
}

TEST(QUPHS, RefusesBitCountsNoPhaseShifterHas) {
  for (int bits : {-1, 17, 32}) EXPECT_THROW(array::QUPHS(1.0f, bits), std::invalid_argument) << bits;
}

// Two elements on the x axis, d radians apart, fed c1 and c2: the excitation towards
// (theta, phi) is c exp(-j x sin(theta) cos(phi) FNORM).
TEST(FormExcitation, SteersEachElementByItsPathDifference) {
  const float d = 2.5f;
  const ArrayOnDisk a({{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}}, {d, 0.5f, 0.2f, {0.5f, 0.25f}}});
  struct Case {
    double theta, phi, fnorm;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{30, 0, 1}, Case{30, 60, 1.2}, Case{75, -120, 0.9}}) {
    std::vector<numeric::Complex> x(2);
    array::form_excitation(a.file, static_cast<float>(c.fnorm), static_cast<float>(c.theta), static_cast<float>(c.phi),
                           0, x);
    const double t = c.theta * kPi / 180.0, p = c.phi * kPi / 180.0;
    const double u = std::sin(t) * std::cos(p), v = std::sin(t) * std::sin(p), w = std::cos(t);
    const CD want1 = 1.0;
    const CD want2 = CD(0.5, 0.25) * std::polar(1.0, -(d * u + 0.5 * v + 0.2 * w) * c.fnorm);
    EXPECT_LT(std::abs(cd(x[0]) - want1), 1e-6) << c.theta << " " << c.phi;
    EXPECT_LT(std::abs(cd(x[1]) - want2), 2e-6) << c.theta << " " << c.phi;
  }
}

// With phase shifters the phase of every element is one of their states.
TEST(FormExcitation, QuantisedPhasesAreStatesOfThePhaseShifters) {
  std::vector<files::ArrayElement> elements;
  for (int i = 0; i < 8; ++i) elements.push_back({static_cast<float>(i) * 3.1415927f, 0.0f, 0.0f, {1.0f, 0.0f}});
  const ArrayOnDisk a(elements);
  for (int bits : {1, 2, 3}) {
    std::vector<numeric::Complex> x(8);
    array::form_excitation(a.file, 1.0f, 17.0f, 0.0f, bits, x);
    const double step = 360.0 / (1 << bits);
    for (const numeric::Complex& xi : x) {
      EXPECT_NEAR(std::abs(cd(xi)), 1.0, 1e-6);
      const double deg = -std::arg(cd(xi)) * 180.0 / kPi;
      EXPECT_NEAR(std::remainder(deg, step), 0.0, 1e-4) << bits << " bits: " << deg;
    }
  }
}

}  // namespace
