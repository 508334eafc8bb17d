// The stratified sample of an array's elements: its strata counted by hand on small
// lattices, its draws, and its estimate of a mean against the mean over every element
// (the estimate inside its 95 % interval as often as it says, its standard error
// falling as one over the square root of the draws).
#include "array/element_sample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "analysis_fixtures.hpp"

namespace {

// The elements of each stratum.
std::map<int, int> stratum_counts(const std::vector<int>& strata) {
  std::map<int, int> counts;
  for (int h : strata) ++counts[h];
  return counts;
}

// A value per element that varies from the rim inwards and along the array, with a
// ripple from element to element: what a sample must average (positions in radians).
std::vector<double> values_of(const array::ArrayLayout& a) {
  std::vector<double> y;
  for (int i = 0; i < a.size(); ++i) {
    const double x = a.x[static_cast<std::size_t>(i)], v = a.y[static_cast<std::size_t>(i)];
    y.push_back(2.0 + std::sin(0.37 * x) * std::cos(0.23 * v) + 0.5 * std::cos(1.9 * i) + 1e-3 * (x * x + v * v));
  }
  return y;
}

std::vector<double> at_sample(const array::ElementSample& s, const std::vector<double>& y) {
  std::vector<double> out;
  for (int m : s.elements) out.push_back(y[static_cast<std::size_t>(m - 1)]);
  return out;
}

double mean_of(const std::vector<double>& y) { return std::accumulate(y.begin(), y.end(), 0.0) / y.size(); }

TEST(ElementSample, TheStrataOfASquareLatticeAreItsRingsFromTheRimSplitBySide) {
  // 10 x 10 at half a wavelength: the hull is 9 x 9 steps, the mean spacing 0.9 step, so
  // ring r (from 0 at the rim) lies 1.11 r spacings deep: rings 0, 1, 2 in bins 0, 1, 2,
  // rings 3 and 4 (3.3 and 4.4) in bin 3. Each bin within 8.5 spacings is split by side
  // into four strata, so the strata hold, four at a time, 36, 28, 20 and 16 elements.
  const array::ArrayLayout a = analysis_fixtures::lattice(10, 10, 0.5, 0.5);
  const std::map<int, int> counts = stratum_counts(array::element_strata(a, 0.0f));
  ASSERT_EQ(counts.size(), 16u);
  const int rings[] = {36, 28, 20, 16};
  for (int bin = 0; bin < 4; ++bin) {
    int sum = 0;
    for (int side = 0; side < 4; ++side) sum += counts.at(4 * bin + side);
    EXPECT_EQ(sum, rings[bin]) << "bin " << bin;
  }
  // Each side of the rim holds its 8 middle elements and shares the corners.
  for (int side = 0; side < 4; ++side) EXPECT_GE(counts.at(side), 8);
}

TEST(ElementSample, ALineIsStratifiedByTheDistanceFromItsNearerEnd) {
  // 17 elements on a line: spacing the length over 16; depths 0 .. 8 from the nearer end
  // fall in bins 0, 1, 2, 3 (3, 4), 4 (5 .. 8): two ends each, sided by the end they face.
  const array::ArrayLayout a = analysis_fixtures::lattice(1, 17, 0.5, 0.5);
  const std::vector<int> strata = array::element_strata(a, 0.0f);
  const std::map<int, int> counts = stratum_counts(strata);
  // Bins 0 to 3 have both ends (2 strata each); bin 4 holds depths 5..8 on both sides, the
  // middle element (depth 8) facing one of them.
  ASSERT_EQ(counts.size(), 10u);
  EXPECT_EQ(strata.front() / 2, strata.back() / 2);     // both ends in the rim's bin
  EXPECT_NE(strata.front(), strata.back());              // on opposite sides
  EXPECT_EQ(counts.at(strata.front()), 1);
  EXPECT_EQ(counts.at(strata[3]), 2);                    // depths 3 and 4 at one end
}

TEST(ElementSample, DrawsTheSizeAskedAtLeastTwoPerStratumTheRimMostDensely) {
  const array::ArrayLayout a = analysis_fixtures::lattice(20, 20, 0.5, 0.5);
  const array::ElementSample s = array::stratified_sample(a, 0.0f, 60);
  EXPECT_EQ(s.size(), 60);
  EXPECT_TRUE(std::is_sorted(s.elements.begin(), s.elements.end()));
  EXPECT_EQ(std::set<int>(s.elements.begin(), s.elements.end()).size(), s.elements.size());
  int drawn = 0;
  for (int h = 0; h < s.strata(); ++h) {
    EXPECT_GE(s.stratum_draws[h], std::min(2, s.stratum_size[h]));
    drawn += s.stratum_draws[h];
  }
  EXPECT_EQ(drawn, 60);
  // The rim's share of the draws is above its share of the elements (76 of 400).
  int rim = 0;
  for (int h : s.stratum) rim += h < 4;
  EXPECT_GT(rim / 60.0, 76.0 / 400.0);
  // The same seed draws the same; another seed another sample; asking N or more draws all.
  EXPECT_EQ(array::stratified_sample(a, 0.0f, 60).elements, s.elements);
  EXPECT_NE(array::stratified_sample(a, 0.0f, 60, 2).elements, s.elements);
  EXPECT_EQ(array::stratified_sample(a, 0.0f, 400).size(), 400);
  EXPECT_EQ(array::stratified_sample(a, 0.0f, 1000).size(), 400);
  // Fewer than two per stratum: two per stratum all the same.
  const array::ElementSample least = array::stratified_sample(a, 0.0f, 3);
  EXPECT_EQ(least.size(), 2 * least.strata());
}

TEST(ElementSample, EveryElementDrawnGivesTheMeanWithoutError) {
  const array::ArrayLayout a = analysis_fixtures::lattice(12, 9, 0.5, 0.7);
  const std::vector<double> y = values_of(a), x(y.size(), 0.25);
  const array::ElementSample s = array::stratified_sample(a, 30.0f, a.size());
  const array::SampleEstimate e = array::stratified_mean(s, at_sample(s, y));
  EXPECT_NEAR(e.mean, mean_of(y), 1e-12);
  EXPECT_EQ(e.standard_error, 0.0);
  const array::SampleEstimate r = array::stratified_ratio(s, at_sample(s, y), at_sample(s, x));
  EXPECT_NEAR(r.mean, mean_of(y) / 0.25, 1e-11);
  EXPECT_EQ(r.standard_error, 0.0);
}

// Over many samples of a 40 x 40 lattice: how often the mean over every element lies
// within 1.96 standard errors of the estimate, and the spread of the estimates against
// the standard error they state.
struct Coverage {
  double inside = 0.0, spread = 0.0, stated = 0.0;
};
Coverage coverage(const array::ArrayLayout& a, const std::vector<double>& y, const std::vector<double>* x, int size,
                  int samples) {
  const double truth = x ? mean_of(y) / mean_of(*x) : mean_of(y);
  Coverage c;
  double ss = 0.0;
  for (int k = 0; k < samples; ++k) {
    const array::ElementSample s = array::stratified_sample(a, 0.0f, size, 100 + static_cast<std::uint64_t>(k));
    const array::SampleEstimate e = x ? array::stratified_ratio(s, at_sample(s, y), at_sample(s, *x))
                                      : array::stratified_mean(s, at_sample(s, y));
    c.inside += std::fabs(e.mean - truth) <= array::kSampleConfidenceZ * e.standard_error;
    ss += (e.mean - truth) * (e.mean - truth);
    c.stated += e.standard_error;
  }
  c.inside /= samples;
  c.spread = std::sqrt(ss / samples);
  c.stated /= samples;
  return c;
}

TEST(ElementSample, TheMeanLiesInsideTheStatedIntervalAsOftenAsItSays) {
  // 400 samples: the share inside has a binomial spread of 0.011 about 0.95. With 64
  // draws over 22 strata most strata have two or three draws, whose variance has few
  // degrees of freedom: the normal interval is then a little short (measured 0.92 at 64,
  // 0.97 at 256). 0.90 takes that and two binomial spreads.
  const array::ArrayLayout a = analysis_fixtures::lattice(40, 40, 0.5, 0.5);
  const std::vector<double> y = values_of(a);
  std::vector<double> x;
  for (double v : y) x.push_back(0.8 + 0.05 * v);
  for (int size : {64, 256}) {
    const Coverage mean = coverage(a, y, nullptr, size, 400);
    EXPECT_GE(mean.inside, 0.90) << size;
    // The spread of the estimates and the standard error stated agree within 15 %
    // (400 samples estimate a spread to about 4 %).
    EXPECT_NEAR(mean.spread / mean.stated, 1.0, 0.15) << size;
    const Coverage ratio = coverage(a, y, &x, size, 400);
    EXPECT_GE(ratio.inside, 0.90) << size;
    EXPECT_NEAR(ratio.spread / ratio.stated, 1.0, 0.15) << size;
  }
}

TEST(ElementSample, TheStandardErrorFallsAsOneOverTheSquareRootOfTheDraws) {
  // sigma sqrt((1 - n/N) / n) for draws given out alike: quadrupling the draws halves the
  // error but for the finite population's factor. Averaged over 50 samples each, to 10 %.
  const array::ArrayLayout a = analysis_fixtures::lattice(64, 64, 0.5, 0.5);
  const std::vector<double> y = values_of(a);
  const double n = a.size();
  double previous = 0.0;
  for (int size : {64, 256, 1024}) {
    const double stated = coverage(a, y, nullptr, size, 50).stated;
    const double scaled = stated * std::sqrt(size / (1.0 - size / n));
    if (previous > 0.0) EXPECT_NEAR(scaled / previous, 1.0, 0.1) << size;
    previous = scaled;
  }
}

}  // namespace
