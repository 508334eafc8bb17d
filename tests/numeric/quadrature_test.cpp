// Gauss-Legendre quadrature: exactness for the supported counts, silence for the others,
// and nesting of one integral inside another.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "numeric/quadrature.hpp"

namespace {

constexpr int kCounts[] = {3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 32};

TEST(GaussLegendre, EveryRuleIntegratesTheHighestEvenPowerItIsExactForOnZeroToOne) {
  // x^(2N-2) over [0, 1] is 1/(2N-1); every node and weight of the rule takes part.
  for (int n : kCounts) {
    const int power = 2 * n - 2;
    float x = 0.0f;
    const float result = numeric::GLIN1(0.0f, 1.0f, x, [power](float& t) { return std::pow(t, static_cast<float>(power)); }, n);
    EXPECT_NEAR(result, 1.0 / (2 * n - 1), 3e-7) << n << " points";
  }
}

TEST(GaussLegendre, SixteenPointsAreExactForDegreeThirtyOne) {
  float x = 0.0f;
  // 1 + x + ... + x^31 over [-1, 1]: the odd powers vanish, the even ones give 2/(k+1).
  auto poly = [](float& t) {
    float sum = 0.0f, p = 1.0f;
    for (int k = 0; k <= 31; ++k, p *= t) sum += p;
    return sum;
  };
  double expected = 0.0;
  for (int k = 0; k <= 31; k += 2) expected += 2.0 / (k + 1);
  EXPECT_NEAR(numeric::GLIN1(-1.0f, 1.0f, x, poly, 16), expected, 2e-6 * expected);
  // The odd part alone integrates to zero over a symmetric interval.
  EXPECT_NEAR(numeric::GLIN1(-1.0f, 1.0f, x, [](float& t) { return std::pow(t, 31.0f) - 3.0f * t; }, 16), 0.0, 1e-6);
  // A shifted interval: 32 x^31 over [1, 2] is 2^32 - 1.
  EXPECT_NEAR(numeric::GLIN1(1.0f, 2.0f, x, [](float& t) { return 32.0f * std::pow(t, 31.0f); }, 16), 4294967295.0,
              4294967295.0 * 2e-6);
}

TEST(GaussLegendre, UnsupportedCountsGiveZeroWithoutCallingTheIntegrand) {
  for (int n : {11, 2, 1, 0, -3, 15, 64}) {
    int calls = 0;
    float x = 0.0f;
    EXPECT_EQ(numeric::GLIN1(0.0f, 1.0f, x, [&calls](float&) { ++calls; return 1.0f; }, n), 0.0f) << n;
    EXPECT_EQ(calls, 0) << n;
  }
}

TEST(GaussLegendre, EmptyIntervalCallsTheIntegrandAtItsEndAndGivesZero) {
  for (int n : {5, 16}) {
    int calls = 0;
    float x = 0.0f;
    const float result = numeric::GLIN1(2.5f, 2.5f, x, [&calls](float& t) {
      ++calls;
      EXPECT_EQ(t, 2.5f);
      return t * t;
    }, n);
    EXPECT_EQ(result, 0.0f);
    EXPECT_EQ(calls, n);
  }
}

TEST(GaussLegendre, TheIntegrandReadsItsAbscissaAsTheFirstEntryOfItsParameters) {
  std::array<float, 3> params{0.0f, 2.0f, 3.0f};  // abscissa, then a and b of a x + b
  const float result =
      numeric::GLIN1(0.0f, 1.0f, params[0], [&params](float&) { return params[1] * params[0] + params[2]; }, 4);
  EXPECT_NEAR(result, 4.0, 1e-6);
}

TEST(GaussLegendre, AnInnerIntegralInsideTheIntegrandLeavesTheOuterOneUndisturbed) {
  // Outer over x in [0, 1] of x * (inner over y in [0, x] of y) = 1/8. The outer
  // integrand reads its abscissa again after the inner integral has run.
  std::array<float, 2> outer{};
  std::array<float, 2> inner{};
  auto inner_f = [&inner](float&) { return inner[0]; };
  auto outer_f = [&](float&) {
    inner[1] = outer[0];
    const float i = numeric::GLIN2(0.0f, inner[1], inner[0], inner_f, 8);
    return outer[0] * i;
  };
  EXPECT_NEAR(numeric::GLIN1(0.0f, 1.0f, outer[0], outer_f, 16), 0.125, 1e-6);
  // The same routine under either name nests in itself.
  auto outer_same = [&](float&) { return outer[0] * numeric::GLIN1(0.0f, outer[0], inner[0], inner_f, 8); };
  EXPECT_NEAR(numeric::GLIN1(0.0f, 1.0f, outer[0], outer_same, 16), 0.125, 1e-6);
}

}  // namespace
