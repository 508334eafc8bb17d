// Pattern surveys: ranges, the direction of a grid point in each coordinate system, and
// the lines of a grid in their order.
#include "pattern/surveys.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pattern/pattern_fixtures.hpp"
#include "test_support.hpp"

namespace {

using pattern::Direction;
using pattern::SurveyKind;
using pattern::SurveyRange;
using namespace pattern_fixtures;

struct RangeCase {
  SurveyRange range;
  std::int64_t count;
  float last;
};

TEST(SurveyRange, CountsTruncateAfterAddingOnePointFour) {
  const RangeCase cases[] = {
      {{0.0f, 90.0f, 5.0f}, 19, 90.0f},  {{0.0f, 89.0f, 5.0f}, 19, 90.0f}, {{0.0f, 87.0f, 5.0f}, 18, 85.0f},
      {{90.0f, 0.0f, -5.0f}, 19, 0.0f},  {{0.0f, 90.0f, -5.0f}, 0, 0.0f},  {{45.0f, 45.0f, 1.0f}, 1, 45.0f},
      {{0.0f, 5.0f, 10.0f}, 1, 0.0f},    {{0.0f, 360.0f, 1.0f}, 361, 360.0f},
      {{-1.0f, 1.0f, 0.1f}, 21, 1.0f},
      // A step of exactly zero: no points (the quotient has no meaning), also when
      // start equals stop.
      {{0.0f, 90.0f, 0.0f}, 0, 0.0f},    {{10.0f, 10.0f, 0.0f}, 0, 0.0f},
  };
  for (const RangeCase& c : cases) {
    const SurveyRange& r = c.range;
    EXPECT_EQ(pattern::range_count(r), c.count) << r.start << "," << r.stop << "," << r.step;
    if (c.count > 0) {
      EXPECT_NEAR(pattern::range_value(r, c.count), c.last, 1e-5f);
    }
  }
  // Values are computed afresh from the start: the 21st of -1 by 0.1 is exactly
  // -1 + 20 * 0.1, not a running sum.
  EXPECT_EQ(pattern::range_value({-1.0f, 1.0f, 0.1f}, 21), -1.0f + 20.0f * 0.1f);
}

struct DirectionCase {
  const char* what;
  SurveyKind kind;
  float inner, outer;
  float u, v, w;
  float theta_deg, phi_deg;
};

TEST(SurveyDirection, EachCoordinateSystemPointsWhereItsAxesSay) {
  const DirectionCase cases[] = {
      {"conic phi 90 theta 90: +y", SurveyKind::conic, 90.0f, 90.0f, 0.0f, 1.0f, 0.0f, 90.0f, 90.0f},
      {"great circle theta 30 phi 0", SurveyKind::great_circle, 30.0f, 0.0f, 0.5f, 0.0f, 0.8660254f, 30.0f, 0.0f},
      {"az/el 0,0: +z", SurveyKind::az_over_el, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      {"az/el az 90: -x", SurveyKind::az_over_el, 90.0f, 0.0f, -1.0f, 0.0f, 0.0f, 90.0f, 180.0f},
      {"az/el el 90: +y", SurveyKind::az_over_el, 0.0f, 90.0f, 0.0f, 1.0f, 0.0f, 90.0f, 90.0f},
      {"el/az el 90: +y", SurveyKind::el_over_az, 90.0f, 0.0f, 0.0f, 1.0f, 0.0f, 90.0f, 90.0f},
      {"el/az az 90: -x", SurveyKind::el_over_az, 0.0f, 90.0f, -1.0f, 0.0f, 0.0f, 90.0f, 180.0f},
      {"az and el az 10", SurveyKind::az_and_el, 10.0f, 0.0f, 0.17364818f, 0.0f, 0.98480775f, 10.0f, 0.0f},
      {"az and el el 10", SurveyKind::az_and_el, 0.0f, 10.0f, 0.0f, -0.17364818f, 0.98480775f, 10.0f, -90.0f},
      {"u-v origin: +z", SurveyKind::uv, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
      // 0.6^2 + 0.8^2 rounds to 1 but 1 - 0.6^2 - 0.8^2 to a hair below 0: on the horizon.
      {"u-v on the horizon", SurveyKind::uv, 0.6f, 0.8f, 0.6f, 0.8f, 0.0f, 90.0f, 53.130102f},
  };
  for (const DirectionCase& c : cases) {
    const Direction d = pattern::survey_direction(c.kind, c.inner, c.outer);
    EXPECT_TRUE(d.visible) << c.what;
    EXPECT_NEAR(d.u, c.u, 1e-6f) << c.what;
    EXPECT_NEAR(d.v, c.v, 1e-6f) << c.what;
    EXPECT_NEAR(d.w, c.w, 1e-6f) << c.what;
    EXPECT_NEAR(d.theta / kDeg, c.theta_deg, 1e-4f) << c.what;
    // -180 and 180 degrees are the same azimuth.
    EXPECT_NEAR(std::remainder(d.phi / kDeg - c.phi_deg, 360.0f), 0.0f, 1e-4f) << c.what;
  }
  EXPECT_FALSE(pattern::survey_direction(SurveyKind::uv, 1.0f, 0.5f).visible);
  EXPECT_FALSE(pattern::survey_direction(SurveyKind::uv, -0.8f, -0.7f).visible);
}

// --- The grid itself, without questions.

std::string grid_text(SurveyKind kind, int code, SurveyRange inner, SurveyRange outer, int nel = 2, int threads = 0) {
  const files::CurrentModel model = survey_element();
  const ArrayData array = survey_pair();
  pattern::ArrayExcitation view = array.view();
  view.nel = nel;
  std::string text;
  pattern::survey_grid(model, view, code, kind, inner, outer, [&text](std::string_view lines) { text += lines; },
                       threads);
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The conic order: one block per theta, phi increasing within it, each line led by phi.
TEST(SurveyGrid, ConicOrderGivesOneBlockPerTheta) {
  const std::vector<std::string> lines = lines_of(grid_text(SurveyKind::conic, 1, {0, 350, 10}, {0, 90, 30}));
  ASSERT_EQ(lines.size(), 4u * 36u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 34u) << i;
    EXPECT_EQ(std::stof(lines[i].substr(0, 8)), static_cast<float>(10 * (i % 36))) << i;
    EXPECT_EQ(std::stof(lines[i].substr(8, 8)), static_cast<float>(30 * (i / 36))) << i;
  }
}

TEST(SurveyGrid, ARangeWithoutValuesGivesNoLines) {
  EXPECT_EQ(grid_text(SurveyKind::az_over_el, 1, {0, 90, -5}, {0, 10, 5}), "");
  EXPECT_EQ(grid_text(SurveyKind::el_over_az, 1, {0, 10, 5}, {0, 90, 0}), "");
}

TEST(SurveyGrid, NoElementsGiveTheFloorOnEveryLine) {
  const std::vector<std::string> lines = lines_of(grid_text(SurveyKind::az_and_el, 3, {0, 20, 10}, {0, 10, 10}, 0));
  ASSERT_EQ(lines.size(), 6u);
  for (const std::string& line : lines) EXPECT_EQ(line.substr(16), "  -240.00     0.00") << line;
}

TEST(SurveyGrid, SameLinesOnOneThreadAndOnAll) {
  const std::string one = grid_text(SurveyKind::uv, 3, {-1, 1, 0.05f}, {-1, 1, 0.05f}, 2, 1);
  const std::string all = grid_text(SurveyKind::uv, 3, {-1, 1, 0.05f}, {-1, 1, 0.05f}, 2, 2);
  EXPECT_EQ(lines_of(one).size(), 41u * 41u);
  EXPECT_EQ(one, all);
}

// A survey of several batches tells its progress after each: growing, ending at 1, with
// the same lines as without listening.
TEST(SurveyGrid, ProgressGrowsToOneBatchByBatch) {
  const files::CurrentModel model = survey_element();
  const ArrayData array = survey_pair();
  std::string text;
  std::vector<double> shares;
  pattern::survey_grid(model, array.view(), 3, SurveyKind::uv, {-1, 1, 0.01f}, {-1, 1, 0.01f},
                       [&text](std::string_view lines) { text += lines; }, 2,
                       [&shares](double share) { shares.push_back(share); });
  EXPECT_EQ(text, grid_text(SurveyKind::uv, 3, {-1, 1, 0.01f}, {-1, 1, 0.01f}));
  ASSERT_EQ(shares.size(), 5u);  // 201 x 201 points in batches of 8192
  EXPECT_EQ(shares.back(), 1.0);
  for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_GT(shares[i], shares[i - 1]);
}

}  // namespace
