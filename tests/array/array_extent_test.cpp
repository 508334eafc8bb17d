// The array's extent (the largest distance between two elements) against every pair
// measured, to the bit, on layouts whose farthest pairs are many (a disc's rim, a ring of
// elements), few (a square's corners) or anywhere (random, with heights).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "array/beam_figures.hpp"

namespace {

double every_pair(const array::ArrayLayout& l) {
  double best = 0.0;
  for (std::size_t i = 0; i < l.x.size(); ++i)
    for (std::size_t j = i + 1; j < l.x.size(); ++j) {
      const double dx = l.x[i] - l.x[j], dy = l.y[i] - l.y[j], dz = l.z[i] - l.z[j];
      best = std::max(best, dx * dx + dy * dy + dz * dz);
    }
  return std::sqrt(best) * l.fnorm / (2.0 * 3.14159265358979323846);
}

TEST(ArrayExtent, SameAsEveryPair) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> d(-50.0f, 50.0f);
  for (int layout = 0; layout < 5; ++layout) {
    array::ArrayLayout l;
    l.fnorm = 1.1f;
    for (int i = -30; i <= 30; ++i)
      for (int j = -30; j <= 30; ++j) {
        float x = 3.1415927f * i, y = 3.1415927f * j, z = 0.0f;
        if (layout == 0 && i * i + j * j > 900) continue;  // a disc
        if (layout == 2) x = d(gen), y = d(gen), z = d(gen) * 0.1f;
        if (layout == 3 && (i + j) % 7 != 0) continue;     // a sparse set
        if (layout == 4) {                                  // a ring: every element on the rim
          const double a = 2.0 * 3.141592653589793 * ((i + 30) * 61 + (j + 30)) / 3721.0;
          x = static_cast<float>(90.0 * std::cos(a)), y = static_cast<float>(90.0 * std::sin(a));
        }
        l.x.push_back(x), l.y.push_back(y), l.z.push_back(z);
        l.coefficient.push_back({1.0f, 0.0f});
      }
    EXPECT_EQ(array::array_extent_wavelengths(l), every_pair(l)) << "layout " << layout;
  }
  array::ArrayLayout one;
  one.x = {1.0f}, one.y = {2.0f}, one.z = {0.0f}, one.coefficient = {{1.0f, 0.0f}};
  EXPECT_EQ(array::array_extent_wavelengths(one), 0.0);
}

}  // namespace
