// ALINP: 3-point Lagrange interpolation in monotonic tables, with the window choice
// that decides which three points a value uses.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "numeric/interpolation.hpp"

namespace {

// y = x^3 - 2x: no quadratic reproduces it, so each window gives a different value.
float cubic(float x) { return x * x * x - 2.0f * x; }

std::vector<float> ordinates(const std::vector<float>& xs) {
  std::vector<float> ys;
  for (float x : xs) ys.push_back(cubic(x));
  return ys;
}

// Lagrange value through three table points, in double.
double through(double x, double x0, double x1, double x2, double y0, double y1, double y2) {
  return y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2)) + y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2)) +
         y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
}

struct WindowCase {
  const char* what;
  float x;
  std::array<float, 3> window;  // abscissas of the points the value must use
};

TEST(ALINP, ReturnsTheOrdinateOnEveryTablePointOfIncreasingAndDecreasingTables) {
  const std::vector<float> up = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  const std::vector<float> down = {5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f};
  for (const auto* xs : {&up, &down}) {
    const std::vector<float> ys = ordinates(*xs);
    for (std::size_t i = 0; i < xs->size(); ++i)
      EXPECT_FLOAT_EQ(numeric::ALINP((*xs)[i], *xs, ys, 3), ys[i]) << "x = " << (*xs)[i];
  }
}

TEST(ALINP, ChoosesTheWindowByTheIndexRuleInBothTableDirections) {
  const std::vector<float> up = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  const std::vector<float> down = {5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f};
  const WindowCase increasing[] = {
      {"before the second point", 0.5f, {0.0f, 1.0f, 2.0f}},
      {"between points 2 and 3", 1.5f, {1.0f, 2.0f, 3.0f}},
      {"between points 4 and 5", 3.5f, {3.0f, 4.0f, 5.0f}},
      {"beyond the last but one point", 4.5f, {3.0f, 4.0f, 5.0f}},
      {"extrapolated below the table", -1.0f, {0.0f, 1.0f, 2.0f}},
      {"extrapolated above the table", 7.0f, {3.0f, 4.0f, 5.0f}},
  };
  // Decreasing: the same rule with the comparisons reversed, which is not the mirror
  // image of the increasing choice (1.5 uses 2, 1, 0 here but 1, 2, 3 above).
  const WindowCase decreasing[] = {
      {"before the second point", 4.5f, {5.0f, 4.0f, 3.0f}},
      {"between points 2 and 3", 3.5f, {4.0f, 3.0f, 2.0f}},
      {"between points 4 and 5", 1.5f, {2.0f, 1.0f, 0.0f}},
      {"beyond the last but one point", 0.5f, {2.0f, 1.0f, 0.0f}},
      {"extrapolated below the table", 7.0f, {5.0f, 4.0f, 3.0f}},
      {"extrapolated above the table", -1.0f, {2.0f, 1.0f, 0.0f}},
  };
  for (const auto& [table, cases] : {std::pair{&up, std::span<const WindowCase>(increasing)},
                                     std::pair{&down, std::span<const WindowCase>(decreasing)}}) {
    const std::vector<float> ys = ordinates(*table);
    for (const WindowCase& c : cases) {
      const auto& w = c.window;
      const double expected = through(c.x, w[0], w[1], w[2], cubic(w[0]), cubic(w[1]), cubic(w[2]));
      EXPECT_NEAR(numeric::ALINP(c.x, *table, ys, 3), expected, 1e-5 * (1.0 + std::abs(expected)))
          << (table == &up ? "increasing, " : "decreasing, ") << c.what;
    }
  }
}

TEST(ALINP, RefusesWindowsItCannotHold) {
  const std::vector<float> xs = {0.0f, 1.0f, 2.0f};
  const std::vector<float> ys = {1.0f, 2.0f, 3.0f};
  EXPECT_THROW(numeric::ALINP(0.5f, xs, ys, 1), std::invalid_argument);
  EXPECT_THROW(numeric::ALINP(0.5f, xs, ys, 6), std::invalid_argument);
  EXPECT_THROW(numeric::ALINP(0.5f, xs, ys, 4), std::invalid_argument);  // longer than the table
}

}  // namespace
