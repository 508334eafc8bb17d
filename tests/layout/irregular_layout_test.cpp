// Sunflower and random layouts, checked by counting and measuring the positions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "files/text_input.hpp"
#include "layout/irregular_layout.hpp"

namespace {

double nearest(const std::vector<layout::Point>& p, std::size_t k) {
  double d = 1e300;
  for (std::size_t j = 0; j < p.size(); ++j)
    if (j != k) d = std::min(d, std::hypot(p[j].first - p[k].first, p[j].second - p[k].second));
  return d;
}

// n s^2 of area for n elements: the disc of radius r holds pi r^2 / s^2 of them (to one
// element, the spiral adding one per step of area), and the mean distance to the nearest
// neighbour is below a hexagonal packing's of the same density, sqrt(2/sqrt3) s (no
// layout of that density keeps its elements further apart), and within 15 % of it.
TEST(Sunflower, MeanSpacingAndDensity) {
  const double s = 0.7;
  const std::vector<layout::Point> p = layout::sunflower(3000, s);
  for (double r : {5.0, 12.0, 20.0}) {
    long inside = 0;
    for (const auto& q : p) inside += std::hypot(q.first, q.second) <= r ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(inside), std::numbers::pi * r * r / (s * s), 1.0) << "radius " << r;
  }
  double mean = 0;
  for (std::size_t k = 0; k < p.size(); ++k) mean += nearest(p, k);
  mean /= static_cast<double>(p.size());
  EXPECT_LT(mean / (s * std::sqrt(2.0 / std::sqrt(3.0))), 1.0);
  EXPECT_GT(mean / (s * std::sqrt(2.0 / std::sqrt(3.0))), 0.85);
}

// No two elements closer than the minimum spacing; all inside the disc; a quarter of
// them (5 standard deviations of the binomial count) within half the radius; the same
// seed gives the same layout.
TEST(RandomInDisc, MinimumSpacingHeld) {
  const long n = 2000;
  const double radius = 20.0, spacing = 0.6;
  const std::vector<layout::Point> p = layout::random_in_disc(n, radius, spacing, 7);
  ASSERT_EQ(static_cast<long>(p.size()), n);
  long inner = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    EXPECT_GE(nearest(p, k), spacing);
    EXPECT_LE(std::hypot(p[k].first, p[k].second), radius);
    inner += std::hypot(p[k].first, p[k].second) <= radius / 2 ? 1 : 0;
  }
  EXPECT_NEAR(static_cast<double>(inner), n / 4.0, 5.0 * std::sqrt(n * 0.25 * 0.75));
  EXPECT_EQ(layout::random_in_disc(n, radius, spacing, 7), p);
  EXPECT_NE(layout::random_in_disc(n, radius, spacing, 8), p);
}

TEST(RandomInDisc, TooDenseIsRefusedWithTheRadiusNeeded) {
  try {
    (void)layout::random_in_disc(1000, 10.0, 0.5, 1);
    ADD_FAILURE() << "a cover of 0.62 was taken";
  } catch (const files::RequestError& e) {
    EXPECT_NE(std::string(e.what()).find("at least 11.78"), std::string::npos) << e.what();
  }
}

}  // namespace
