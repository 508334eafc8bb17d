// The touching and overlapping patch checks: the cell-sorted search gives the pair of
// the comparison of every pair, on lattices whose spacing is the patch size itself (every
// neighbour touches, to the rounding), scattered arrays and arrays whose patches pile up.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "coupling/element_array.hpp"

namespace {

using coupling::ElementPositions;
using Pair = std::optional<std::pair<int, int>>;

Pair every_pair(const ElementPositions& p, bool touching, float length, float width) {
  const double l = length * (1.0 + 1e-5), w = width * (1.0 + 1e-5);
  for (std::size_t i = 0; i < p.x.size(); ++i)
    for (std::size_t j = i + 1; j < p.x.size(); ++j) {
      const bool near = touching ? std::fabs(static_cast<double>(p.x[i]) - p.x[j]) <= l &&
                                       std::fabs(static_cast<double>(p.y[i]) - p.y[j]) <= w
                                 : std::fabs(p.x[i] - p.x[j]) < length && std::fabs(p.y[i] - p.y[j]) < width;
      if (near) return std::pair(static_cast<int>(i + 1), static_cast<int>(j + 1));
    }
  return std::nullopt;
}

struct Case {
  const char* what;
  int elements;
  float spread_m;   // positions uniform over a square of this side (0: a lattice)
  float spacing_m;  // the lattice's spacing
  float length_m;
  float width_m;
};

TEST(PatchChecks, FirstPairIsThatOfComparingEveryPair) {
  const Case cases[] = {
      {"lattice at the patch size: neighbours touch", 400, 0.0f, 0.05f, 0.05f, 0.04f},
      {"lattice wider than the patch: none touch", 400, 0.0f, 0.05f, 0.03f, 0.03f},
      {"lattice, patch of two spacings", 300, 0.0f, 0.05f, 0.1f, 0.02f},
      {"scattered, sparse", 500, 10.0f, 0.0f, 0.03f, 0.04f},
      {"scattered, a few touch", 500, 1.5f, 0.0f, 0.03f, 0.04f},
      {"scattered, piled up", 300, 0.05f, 0.0f, 0.03f, 0.04f},
      {"far from the origin", 300, 1.0f, 0.0f, 0.02f, 0.02f},
      {"two elements", 2, 0.05f, 0.0f, 0.03f, 0.04f},
  };
  std::mt19937 gen(5);
  for (const Case& c : cases) {
    for (int trial = 0; trial < 4; ++trial) {
      ElementPositions p;
      std::uniform_real_distribution<float> at(0.0f, c.spread_m);
      std::uniform_int_distribution<int> order(0, c.elements - 1);
      const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(c.elements))));
      const float offset = std::string_view(c.what) == "far from the origin" ? 1000.0f : -0.3f;
      for (int i = 0; i < c.elements; ++i) {
        if (c.spread_m == 0.0f) {
          p.x.push_back(offset + c.spacing_m * static_cast<float>(i % side));
          p.y.push_back(offset + c.spacing_m * static_cast<float>(i / side));
        } else {
          p.x.push_back(offset + at(gen));
          p.y.push_back(offset + at(gen));
        }
      }
      // Element numbers in no spatial order, so that the first pair is not the first found.
      for (int i = 0; i < c.elements; ++i) {
        const int k = order(gen);
        std::swap(p.x[static_cast<std::size_t>(i)], p.x[static_cast<std::size_t>(k)]);
        std::swap(p.y[static_cast<std::size_t>(i)], p.y[static_cast<std::size_t>(k)]);
      }
      EXPECT_EQ(coupling::find_touching_patches(p, c.length_m, c.width_m), every_pair(p, true, c.length_m, c.width_m))
          << c.what << ", trial " << trial;
      EXPECT_EQ(coupling::find_overlapping_patches(p, c.length_m, c.width_m),
                every_pair(p, false, c.length_m, c.width_m))
          << c.what << ", trial " << trial;
    }
  }
}

}  // namespace
