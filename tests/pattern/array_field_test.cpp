// The array field: array factor physics of line arrays, and the many-direction
// evaluation against the one-direction path, bit for bit, on any number of threads.
#include "pattern/array_field.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pattern/pattern_fixtures.hpp"
#include "pattern/polarisation.hpp"

namespace {

using numeric::Complex;
using pattern::Direction;
using namespace pattern_fixtures;

// The E theta level (dB) of the array along a cut in the yz plane, theta from -90 to
// 90 degrees in steps of `step` (negative theta: towards -y).
struct Cut {
  std::vector<float> theta, db;
};

Cut yz_cut(const files::CurrentModel& model, const ArrayData& a, float step) {
  Cut c;
  std::vector<Direction> dirs;
  const int n = static_cast<int>(std::lround(180.0f / step)) + 1;
  for (int i = 0; i < n; ++i) {
    const float t = -90.0f + static_cast<float>(i) * step;
    c.theta.push_back(t);
    dirs.push_back(pattern::direction_from_angles(t * kDeg, 90.0f * kDeg));
  }
  c.db.resize(dirs.size());
  std::vector<float> deg(dirs.size());
  pattern::evaluate_directions(model, a.view(), pattern::kETheta, dirs, c.db, deg);
  return c;
}

std::size_t peak_index(const Cut& c) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < c.db.size(); ++i)
    if (c.db[i] > c.db[best]) best = i;
  return best;
}

// The local maxima of the cut, by index.
std::vector<std::size_t> lobes(const Cut& c) {
  std::vector<std::size_t> out;
  for (std::size_t i = 1; i + 1 < c.db.size(); ++i)
    if (c.db[i] > c.db[i - 1] && c.db[i] >= c.db[i + 1]) out.push_back(i);
  return out;
}

// An isotropic-looking element (one x-directed magnetic current, seen in the yz plane)
// with k chosen so the element field times the array scale is about 1.
const files::CurrentModel kElement = x_magnetic_point(12.566371f / 0.182637f);

TEST(ArrayFactor, UniformSixteenElementLineHasItsFirstSidelobe13Point15dBDown) {
  const ArrayData a = line_array_y(16, kPi, 0.0f);
  const Cut c = yz_cut(kElement, a, 0.01f);
  const std::size_t peak = peak_index(c);
  EXPECT_NEAR(c.theta[peak], 0.0f, 0.006f);
  // Peak level: 16 elements in phase, element field 1.
  EXPECT_NEAR(c.db[peak], 20.0f * std::log10(16.0f), 0.001f);
  // The first sidelobe on either side.
  const std::vector<std::size_t> max = lobes(c);
  std::size_t right = 0;
  for (std::size_t i : max)
    if (i > peak) {
      right = i;
      break;
    }
  ASSERT_GT(right, peak);
  EXPECT_NEAR(c.db[peak] - c.db[right], 13.15f, 0.05f);
  // The first sidelobe of a uniform line lies where N psi / 2 = 1.43 pi, psi = pi sin(theta).
  EXPECT_NEAR(c.theta[right], std::asin(2.86f / 16.0f) / kDeg, 0.1f);
  // Nulls at sin(theta) = m/(N d/lambda) = m/8: the first at 7.18 degrees.
  std::size_t null = peak;
  for (std::size_t i = peak; i < right; ++i)
    if (c.db[i] < c.db[null]) null = i;
  EXPECT_NEAR(c.theta[null], std::asin(1.0f / 8.0f) / kDeg, 0.02f);
  EXPECT_LT(c.db[null], c.db[peak] - 40.0f);
}

TEST(ArrayFactor, ScanningMovesThePeak) {
  const ArrayData a = line_array_y(16, kPi, 30.0f);
  const Cut c = yz_cut(kElement, a, 0.01f);
  const std::size_t peak = peak_index(c);
  EXPECT_NEAR(c.theta[peak], 30.0f, 0.006f);
  EXPECT_NEAR(c.db[peak], 20.0f * std::log10(16.0f), 0.001f);
}

// One wavelength apart and steered to 30 degrees, the array radiates a second beam of
// the same height where sin(theta) = 0.5 - 1: at -30 degrees.
TEST(ArrayFactor, WavelengthSpacingShowsGratingLobe) {
  const ArrayData a = line_array_y(8, 2.0f * kPi, 30.0f);
  const Cut c = yz_cut(kElement, a, 0.01f);
  const std::size_t peak = peak_index(c);
  std::vector<std::size_t> big;
  for (std::size_t i : lobes(c))
    if (c.db[i] > c.db[peak] - 0.01f) big.push_back(i);
  ASSERT_EQ(big.size(), 2u);
  EXPECT_NEAR(c.theta[big[0]], -30.0f, 0.006f);
  EXPECT_NEAR(c.theta[big[1]], 30.0f, 0.006f);

  // At half a wavelength the same steering leaves no second beam.
  const Cut half = yz_cut(kElement, line_array_y(8, kPi, 30.0f), 0.01f);
  const std::size_t half_peak = peak_index(half);
  for (std::size_t i : lobes(half)) {
    if (i != half_peak) {
      EXPECT_LT(half.db[i], half.db[half_peak] - 10.0f) << half.theta[i];
    }
  }
}

// FNORM scales the electrical spacing: a half-wavelength array run at twice its
// frequency has the grating lobe of a one-wavelength array.
TEST(ArrayFactor, NormalisedFrequencyScalesTheSpacing) {
  ArrayData a = line_array_y(8, kPi, 0.0f);
  a.fnorm = 2.0f;
  const Cut c = yz_cut(kElement, a, 0.05f);
  EXPECT_NEAR(c.db.front(), c.db[peak_index(c)], 0.01f);  // endfire grating lobes at +-90
  EXPECT_NEAR(c.db.back(), c.db[peak_index(c)], 0.01f);
}

TEST(ArrayField, SingleElementAtOriginIsTheScaledElementField) {
  const auto model = random_model(6, 0, 21);
  ArrayData one;
  one.xcur = {{1.0f, 0.0f}};
  one.x = {0.0f};
  one.y = {0.0f};
  one.z = {0.0f};
  for (float fnorm : {0.5f, 1.0f, 1.7f}) {
    one.fnorm = fnorm;
    for (float theta : {0.0f, 0.4f, 2.0f}) {
      for (float phi : {-1.0f, 0.3f}) {
        const Direction d = pattern::direction_from_angles(theta, phi);
        const pattern::FarField a = pattern::array_field(model, one.view(), d.u, d.v, d.w, theta, phi);
        const pattern::FarField e = pattern::FFPATR(model, {0.0f, 0.0f, 0.0f}, numeric::BLOCKN, 0.0f, theta, phi);
        EXPECT_FLOAT_EQ(a.eth.re, e.eth.re * 0.182637f);
        EXPECT_FLOAT_EQ(a.eth.im, e.eth.im * 0.182637f);
        EXPECT_FLOAT_EQ(a.eph.re, e.eph.re * 0.182637f);
        EXPECT_FLOAT_EQ(a.eph.im, e.eph.im * 0.182637f);
      }
    }
  }
}

TEST(ArrayField, NoElementsGiveTheFloorForEveryOutput) {
  const auto model = random_model(6, 0, 2);
  const ArrayData none;
  std::vector<Direction> dirs{pattern::direction_from_angles(0.3f, 0.2f), pattern::direction_from_angles(1.0f, -2.0f)};
  for (int code = 1; code <= 9; ++code) {
    std::vector<float> db(2, 1.0f), deg(2, 1.0f);
    pattern::evaluate_directions(model, none.view(), code, dirs, db, deg);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(db[i], -240.0f);
      EXPECT_EQ(deg[i], 0.0f);
    }
  }
}

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Directions spread over the sphere and beyond (theta past pi, negative angles), a few
// on the axes and some without a field, in a count that leaves a partial lane group.
std::vector<Direction> mixed_directions(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> t(-0.5f, 3.8f), p(-3.5f, 6.5f);
  std::vector<Direction> dirs;
  dirs.push_back(pattern::direction_from_angles(0.0f, 0.0f));
  dirs.push_back(pattern::direction_from_cosines(0.0f, 0.0f, -1.0f));
  dirs.push_back(pattern::direction_from_cosines(1.0f, 0.0f, 0.0f));
  while (dirs.size() < n) {
    Direction d = pattern::direction_from_angles(t(gen), p(gen));
    if (dirs.size() % 7 == 3) d.visible = false;
    dirs.push_back(d);
  }
  return dirs;
}

// Thread counts, and every instruction-set build this processor runs.
struct Build {
  int threads;
  pattern::VectorUnits units;
};

std::vector<Build> builds() {
  std::vector<Build> out{{1, pattern::VectorUnits::best}, {2, pattern::VectorUnits::best}, {3, pattern::VectorUnits::best}};
  for (auto units : {pattern::VectorUnits::avx512, pattern::VectorUnits::avx2, pattern::VectorUnits::baseline})
    if (pattern::vector_units_available(units)) out.push_back({2, units});
  return out;
}

TEST(ManyDirections, IdenticalToOneDirectionAtATimeOnAnyThreadCountAndBuild) {
  const std::vector<Direction> dirs = mixed_directions(1003, 99);
  const ArrayData array = random_array(37, 5);
  for (int mode : {0, 1, 2}) {
    const files::CurrentModel model = random_model(13, mode, 40u + static_cast<std::uint32_t>(mode));
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
      // Reference: one direction at a time, the field of array_field.
      std::vector<float> ref_db(dirs.size()), ref_deg(dirs.size());
      for (std::size_t i = 0; i < dirs.size(); ++i) {
        const Direction& d = dirs[i];
        pattern::FarField e{};
        if (d.visible) e = pattern::array_field(model, array.view(), d.u, d.v, d.w, d.theta, d.phi);
        pattern::PMAGC(pattern::OUTCC(code, e.eth, e.eph), ref_db[i], ref_deg[i]);
      }
      for (const Build& build : builds()) {
        std::vector<float> db(dirs.size()), deg(dirs.size());
        pattern::evaluate_directions(model, array.view(), code, dirs, db, deg, build.threads, build.units);
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < dirs.size(); ++i)
          if (bits(db[i]) != bits(ref_db[i]) || bits(deg[i]) != bits(ref_deg[i])) ++mismatches;
        EXPECT_EQ(mismatches, 0u) << "mode " << mode << " code " << code << " threads " << build.threads
                                  << " units " << static_cast<int>(build.units);
      }
    }
  }
}

// The batched array sums: the same bits as array_sum direction by direction (invisible
// directions included), on any thread count and build; and, independently, a uniform
// line's sum against the closed form |sin(N psi/2) / sin(psi/2)|.
TEST(ManyDirections, ArraySumsIdenticalToOneDirectionAndToTheLineArrayFactor) {
  const std::vector<Direction> dirs = mixed_directions(1003, 7);
  for (int n : {0, 1, 37, 300}) {
    const ArrayData array = random_array(n, 11u + static_cast<std::uint32_t>(n));
    for (const Build& build : builds()) {
      std::vector<Complex> sums(dirs.size());
      pattern::array_sums(array.view(), dirs, sums, build.threads, build.units);
      std::size_t mismatches = 0;
      for (std::size_t i = 0; i < dirs.size(); ++i) {
        const Complex want = pattern::array_sum(array.view(), dirs[i].u, dirs[i].v, dirs[i].w);
        if (bits(sums[i].re) != bits(want.re) || bits(sums[i].im) != bits(want.im)) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0u) << "n " << n << " threads " << build.threads << " units "
                                << static_cast<int>(build.units);
    }
  }
  // 16 elements half a wavelength apart along y, unphased: psi = pi sin theta at phi 90.
  const ArrayData line = line_array_y(16, 3.1415927f, 0.0f);
  std::vector<Direction> cut;
  for (int i = 1; i < 90; ++i) cut.push_back(pattern::direction_from_angles(static_cast<float>(i) * kDeg, 90.0f * kDeg));
  std::vector<Complex> sums(cut.size());
  pattern::array_sums(line.view(), cut, sums);
  for (std::size_t i = 0; i < cut.size(); ++i) {
    const double psi = 3.141592653589793 * std::sin(static_cast<double>(i + 1) * 3.141592653589793 / 180.0);
    const double want = std::fabs(std::sin(8.0 * psi) / std::sin(psi / 2.0));
    // Single-precision phases of up to 24 radians: 1e-4 of the peak (16) covers their rounding.
    EXPECT_NEAR(std::hypot(sums[i].re, sums[i].im), want, 16e-4) << "theta " << i + 1;
  }
}

}  // namespace
