// The average embedded pattern from a stratified sample of the elements against the
// average over every element of a 32 x 32 array of coupled patches (1024 solves): the
// full average inside the stated 95 % interval as often as it says, the interval's
// standard error falling as one over the square root of the draws, and the driven
// elements' own patterns unchanged.
#include <gtest/gtest.h>

#include <cmath>

#include "array/element_sample.hpp"
#include "array/embedded_pattern.hpp"
#include "patch_array_fixtures.hpp"

namespace {

double power_of_db(float db) { return std::pow(10.0, db / 10.0); }

struct Fixture {
  patch_array_fixtures::PatchArray array{32, 32, 0.5, 0.5, patch_array_fixtures::square_patch(2)};
  array::PatternCut cut = array::great_circle_cut(0.0f, -80.0f, 80.0f, 5.0f);
  array::ElementPattern element = array::ElementPattern::of_model(array.currents);
  std::vector<int> driven{528};
  array::EmbeddedPatterns exact =
      array::embedded_patterns(array.layout, *array.network, element, cut.directions, driven, 9);

  array::EmbeddedPatterns sampled(int size, std::uint64_t seed) const {
    const array::ElementSample s = array::stratified_sample(array.layout, 0.0f, size, seed);
    return array::embedded_patterns(array.layout, *array.network, element, cut.directions, driven, 9, 0, {}, &s);
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

TEST(SampledEmbeddedPattern, TheFullAverageLiesInsideTheStatedIntervalAtItsConfidence) {
  // 8 samples of each size, 33 angles each (neighbouring angles are not independent, so
  // the share inside scatters more than a binomial of 264): at least 85 % inside the 95 %
  // interval, on the absolute scale, as gain and as realized gain.
  const Fixture& f = fixture();
  const std::size_t nd = f.cut.angle_deg.size();
  for (int size : {64, 256}) {
    int inside = 0, inside_gain = 0, inside_realized = 0, count = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      const array::EmbeddedPatterns p = f.sampled(size, seed);
      ASSERT_TRUE(p.sampled);
      EXPECT_EQ(p.sampled->population, 1024);
      EXPECT_EQ(p.sampled->drawn, size);
      for (std::size_t d = 0; d < nd; ++d, ++count) {
        const double truth = power_of_db(f.exact.average_db[d]), estimate = power_of_db(p.average_db[d]);
        const double se = p.sampled->relative_error[d] * estimate;
        inside += std::fabs(truth - estimate) <= array::kSampleConfidenceZ * se;
        EXPECT_LE(p.sampled->low_db[d], p.average_db[d]);
        EXPECT_GE(p.sampled->high_db[d], p.average_db[d]);
        inside_gain += f.exact.average_dbi[d] >= p.sampled->low_dbi[d] && f.exact.average_dbi[d] <= p.sampled->high_dbi[d];
        inside_realized += f.exact.average_realized_dbi[d] >= p.sampled->low_realized_dbi[d] &&
                           f.exact.average_realized_dbi[d] <= p.sampled->high_realized_dbi[d];
      }
    }
    EXPECT_GE(inside, 0.85 * count) << size;
    EXPECT_GE(inside_gain, 0.85 * count) << size;
    EXPECT_GE(inside_realized, 0.85 * count) << size;
  }
}

TEST(SampledEmbeddedPattern, TheStatedErrorFallsAsOneOverTheSquareRootOfTheDraws) {
  // From 64 to 256 of 1024 draws the standard error falls by
  // sqrt(64/256) sqrt((1 - 256/1024)/(1 - 64/1024)) = 0.447; over the cut and 8 samples
  // each, within 15 % (the draws are not given out quite alike at the two sizes).
  const Fixture& f = fixture();
  double small = 0.0, large = 0.0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const array::EmbeddedPatterns p64 = f.sampled(64, seed), p256 = f.sampled(256, seed);
    for (std::size_t d = 0; d < f.cut.angle_deg.size(); ++d) {
      small += p64.sampled->relative_error[d];
      large += p256.sampled->relative_error[d];
    }
  }
  EXPECT_NEAR(large / small, 0.447, 0.447 * 0.15);
}

TEST(SampledEmbeddedPattern, DrivenElementsAndTheIsolatedOneKeepTheirBitsAndEveryElementDrawnIsTheExactAverage) {
  // The driven element's solve does not depend on which other columns share its block.
  const Fixture& f = fixture();
  const array::EmbeddedPatterns p = f.sampled(100, 3);
  EXPECT_EQ(p.element_db, f.exact.element_db);
  EXPECT_EQ(p.element_dbi, f.exact.element_dbi);
  EXPECT_EQ(p.isolated_db, f.exact.isolated_db);
  // Without a sample the result has no sampled part; with every element drawn the
  // stratified mean is the plain mean, in another order of the sums: to 1e-4 dB.
  EXPECT_FALSE(f.exact.sampled);
  const array::EmbeddedPatterns all = f.sampled(1024, 1);
  for (std::size_t d = 0; d < f.cut.angle_deg.size(); ++d) {
    EXPECT_NEAR(all.average_db[d], f.exact.average_db[d], 1e-4);
    EXPECT_NEAR(all.average_dbi[d], f.exact.average_dbi[d], 1e-4);
    EXPECT_EQ(all.sampled->relative_error[d], 0.0f);
  }
}

}  // namespace
