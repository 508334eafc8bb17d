// The active admittance of an element and its sweep over the scan angle, against their
// definitions worked out in double precision.
#include "array/admittance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "array_fixtures.hpp"

namespace {

using namespace array_fixtures;
using numeric::Complex;

constexpr double kPi = 3.14159265358979323846;

// The matrix holds twice the normalised self admittance on its diagonal, so the active
// admittance of element n is (Y' x)_n / x_n with Y' the matrix whose diagonal is halved.
TEST(ActiveAdmittance, IsTheRowOfTheMatrixTimesTheCurrentsOverTheOwnCurrent) {
  const std::vector<std::vector<CD>> y = {
      {{2.0, 0.1}, {0.3, -0.2}, {-0.1, 0.05}},
      {{0.3, -0.2}, {2.0, 0.1}, {0.25, 0.3}},
      {{-0.1, 0.05}, {0.25, 0.3}, {2.0, 0.1}},
  };
  const Matrix m(y);
  const std::vector<CD> x = {{0.6, 0.1}, {-0.3, 0.5}, {0.2, -0.4}};
  std::vector<Complex> xf;
  for (const CD& v : x) xf.push_back(cf(v));
  for (int n = 1; n <= 3; ++n) {
    CD yx = 0.0;
    for (int j = 1; j <= 3; ++j) yx += (j == n ? y[n - 1][j - 1] / 2.0 : y[n - 1][j - 1]) * x[j - 1];
    const CD want = yx / x[n - 1];
    const std::optional<Complex> got = array::active_admittance(m.y, xf, n);
    ASSERT_TRUE(got.has_value());
    EXPECT_LT(std::abs(cd(*got) - want), 1e-6 * std::abs(want)) << "element " << n;
  }
  xf[1] = {0.0f, 0.0f};
  EXPECT_FALSE(array::active_admittance(m.y, xf, 2).has_value());
}

// Two elements d radians apart on x, scanned in the plane phi = 0. Without coupling the
// currents are the feeds, exp(-j x sin(theta)): element 1 sees 1 + m exp(-j d sin(theta)).
// With coupling the currents solve Y x = b (Cramer's rule): element 1 sees 1 + m x2 / x1.
TEST(AdmittanceSweep, FollowsTheDefinitionAtEveryAngle) {
  const float d = 3.1415927f;
  const CD mutual(0.3, -0.2);
  const ArrayOnDisk a({{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}}, {d, 0.0f, 0.0f, {1.0f, 0.0f}}});
  const Matrix m = two_elements(mutual);
  const pattern::SurveyRange theta{-60.0f, 60.0f, 15.0f};
  for (bool coupled : {false, true}) {
    const std::vector<array::SweepPoint> points =
        array::admittance_sweep(a.file, 1.0f, m.factorised(), coupled, 1, 0.0f, theta);
    ASSERT_EQ(points.size(), 9u);
    for (std::size_t k = 0; k < points.size(); ++k) {
      const double t = (-60.0 + 15.0 * static_cast<double>(k));
      EXPECT_EQ(points[k].theta, static_cast<float>(t));
      const CD b2 = std::polar(1.0, -d * std::sin(t * kPi / 180.0));
      CD want = 1.0 + mutual * b2;
      if (coupled) {
        const std::vector<CD> x = cramer(mutual, 1.0, b2);
        want = 1.0 + mutual * x[1] / x[0];
      }
      ASSERT_TRUE(points[k].admittance.has_value());
      EXPECT_LT(std::abs(cd(*points[k].admittance) - want), 2e-6) << (coupled ? "coupled " : "uncoupled ") << t;
    }
  }
}

// An element fed nothing has no active admittance, at any angle.
TEST(AdmittanceSweep, AnElementWithoutCurrentHasNoAdmittance) {
  const ArrayOnDisk a({{0.0f, 0.0f, 0.0f, {0.0f, 0.0f}}, {3.0f, 0.0f, 0.0f, {1.0f, 0.0f}}});
  const Matrix m = two_elements({0.3, 0.0});
  const std::vector<array::SweepPoint> points =
      array::admittance_sweep(a.file, 1.0f, m.factorised(), false, 1, 0.0f, {0.0f, 30.0f, 10.0f});
  ASSERT_EQ(points.size(), 4u);
  for (const array::SweepPoint& p : points) EXPECT_FALSE(p.admittance.has_value()) << p.theta;
}

}  // namespace
