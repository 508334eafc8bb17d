// The coupled solve, the normalisation and the coupled efficiency, checked on two
// elements whose currents and efficiency are worked out by hand from the 2 x 2 matrix.
#include "array/coupled_solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "array_fixtures.hpp"

namespace {

using namespace array_fixtures;
using numeric::Complex;

// Y = [[2, 0.5], [0.5, 2]], b = (1, 1): x1 = x2 = 1 / 2.5 = 0.4. Normalised, each current
// is 1/sqrt(2). Uniform efficiency N / (N + sum of Re Y off the diagonal) = 2 / 3;
// tapered efficiency 1 / (1 + 2 |x1| |x2| 0.5) = 1 / 1.5 = 2 / 3.
TEST(CoupledSolve, TwoEqualElementsWorkedByHand) {
  const Matrix m = two_elements(0.5);
  const std::vector<Complex> b = {{1.0f, 0.0f}, {1.0f, 0.0f}};
  std::vector<Complex> x(2);
  array::solve_coupled(m.factorised(), b, x);
  for (const Complex& xi : x) {
    EXPECT_NEAR(xi.re, 0.4f, 1e-7f);
    EXPECT_NEAR(xi.im, 0.0f, 1e-7f);
  }
  std::vector<float> power(2);
  ASSERT_TRUE(array::normalise_currents(x, power));
  EXPECT_NEAR(power[0], 0.16f, 1e-7f);
  EXPECT_NEAR(power[1], 0.16f, 1e-7f);
  for (const Complex& xi : x) EXPECT_NEAR(xi.re, 1.0f / std::sqrt(2.0f), 1e-7f);
  EXPECT_NEAR(*array::coupled_efficiency(1, m.y, x), 2.0f / 3.0f, 1e-7f);
  EXPECT_NEAR(*array::coupled_efficiency(2, m.y, x), 2.0f / 3.0f, 1e-7f);
}

// Complex coupling and a tapered, phased excitation against Cramer's rule in double.
TEST(CoupledSolve, TwoElementsAgreeWithCramersRule) {
  struct Case {
    CD m, b1, b2;
  };
  const Case cases[] = {
      {{0.3, -0.4}, {1.0, 0.0}, {0.0, 0.0}},
      {{-0.2, 0.7}, {0.5, 0.5}, {0.7, -0.1}},
      {{0.9, 0.1}, {1.0, 0.0}, {-1.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Matrix m = two_elements(c.m);
    const std::vector<Complex> b = {cf(c.b1), cf(c.b2)};
    std::vector<Complex> x(2);
    array::solve_coupled(m.factorised(), b, x);
    const std::vector<CD> want = cramer(c.m, c.b1, c.b2);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_LT(std::abs(cd(x[i]) - want[i]), 1e-6 * std::abs(want[i]) + 1e-7) << i;

    // The tapered efficiency of the normalised currents: sum |x|^2 = 1, so
    // 1 / (1 + 2 |x1| |x2| Re m).
    std::vector<float> power(2);
    array::normalise_currents(x, power);
    const double total = std::norm(want[0]) + std::norm(want[1]);
    const double cross = 2.0 * std::abs(want[0]) * std::abs(want[1]) / total * c.m.real();
    EXPECT_NEAR(*array::coupled_efficiency(2, m.y, x), 1.0 / (1.0 + cross), 1e-6);
    EXPECT_NEAR(*array::coupled_efficiency(1, m.y, x), 2.0 / (2.0 + 2.0 * c.m.real()), 1e-6);
  }
}

// Several directions at once, one of them with no current: each direction's efficiency
// is its own hand value 1 / (1 + 2 |x1| |x2| Re m), and the one without current has none.
TEST(CoupledEfficiency, ManyDirectionsAtOnceKeepEachDirectionsValue) {
  const CD coupling{0.3, -0.4};
  const Matrix m = two_elements(coupling);
  const std::vector<Complex> x = {{0.6f, 0.0f}, {0.0f, 0.8f},   // |x1| 0.6, |x2| 0.8
                                  {0.0f, 0.0f}, {0.0f, 0.0f},   // no current
                                  {0.28f, -0.96f}, {1.0f, 0.0f}};  // |x1| 1, |x2| 1, not normalised
  const auto tapered = array::coupled_efficiencies(2, m.y, x, 3);
  ASSERT_EQ(tapered.size(), 3u);
  EXPECT_NEAR(*tapered[0], 1.0 / (1.0 + 2.0 * 0.6 * 0.8 * coupling.real()), 1e-6);
  EXPECT_FALSE(tapered[1].has_value());
  EXPECT_NEAR(*tapered[2], 2.0 / (2.0 + 2.0 * coupling.real()), 1e-6);
  for (std::size_t d = 0; d < 3; ++d) {
    const std::span<const Complex> xd = std::span(x).subspan(2 * d, 2);
    EXPECT_EQ(array::coupled_efficiency(2, m.y, xd), tapered[d]) << d;
    EXPECT_EQ(array::coupled_efficiencies(1, m.y, x, 3)[d], array::coupled_efficiency(1, m.y, xd)) << d;
  }
}

TEST(CoupledEfficiency, OtherModesAreOneAndZeroCurrentsHaveNone) {
  const Matrix m = two_elements(0.5);
  const std::vector<Complex> zero(2, Complex{0.0f, 0.0f});
  for (int mode : {0, 3, -1}) EXPECT_EQ(array::coupled_efficiency(mode, m.y, zero), 1.0f) << mode;
  EXPECT_FALSE(array::coupled_efficiency(2, m.y, zero).has_value());
  std::vector<Complex> x = zero;
  std::vector<float> power(2, -1.0f);
  EXPECT_FALSE(array::normalise_currents(x, power));
  EXPECT_EQ(x, zero);
  EXPECT_EQ(power, std::vector<float>(2, 0.0f));
}

}  // namespace
