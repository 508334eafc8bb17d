// Pattern surveys: ranges, the direction of a grid point in each coordinate system, the
// questions on the console, and the pattern files they write.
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

// --- Whole surveys, driven by an answer file.

using SurveyRoutine = void (*)(driver::Dialogue&, files::TextOut&, const files::CurrentModel&,
                               const pattern::ArrayExcitation&, int, int);

// The survey fixture: an element whose scaled field is E theta = 10j sin(phi),
// E phi = 10j cos(theta) cos(phi) (one x-directed magnetic current), in an array of two
// elements half a wavelength apart on the y axis with currents 0.5 each, whose array
// factor is cos(pi v / 2). E theta in dB is 20 + 20 log10(|sin phi| cos(pi v / 2)).
struct SurveyRun {
  std::string console;
  std::string pattern_file;
  bool closed = false;
};

SurveyRun run_survey(SurveyRoutine routine, int code, const std::string& answers, bool from_file = true,
                     int nel = 2, int threads = 0) {
  test_support::ScratchDir dir;
  const files::CurrentModel model = x_magnetic_point(10.0f * 12.566371f / 0.182637f);
  ArrayData array;
  array.xcur = {{0.5f, 0.0f}, {0.5f, 0.0f}};
  array.x = {0.0f, 0.0f};
  array.y = {-kPi / 2.0f, kPi / 2.0f};
  array.z = {0.0f, 0.0f};
  pattern::ArrayExcitation view = array.view();
  view.nel = nel;

  SurveyRun run;
  {
    files::TextOut console = files::TextOut::create(dir.file("console.txt"));
    test_support::StringInput keyboard(from_file ? "" : answers);
    driver::Dialogue dialogue(keyboard.get(), console);
    if (from_file) {
      test_support::write_text(dir.file("answers.txt"), answers);
      dialogue.use_answer_file(driver::file_name_answer(dir.file("answers.txt")));
    }
    files::TextOut pattern_file = files::TextOut::create(dir.file("survey.pat"));
    routine(dialogue, pattern_file, model, view, code, threads);
    run.closed = !pattern_file.is_open();
    console.close();
  }
  run.console = test_support::read_text(dir.file("console.txt"));
  run.pattern_file = test_support::read_text(dir.file("survey.pat"));
  return run;
}

std::string golden(const std::string& name) {
  return test_support::read_text(std::string(PA_SOURCE_DIR) + "/tests/pattern/golden/" + name);
}

struct GoldenCase {
  const char* golden;
  SurveyRoutine routine;
  int code;
  const char* answers;
  const char* console;
};

TEST(Survey, WritesTheGoldenPatternFileAndAsksOnTheConsole) {
  const GoldenCase cases[] = {
      {"conic_etheta.pat", pattern::RDPCON, 1, "1\n0,90,45\n0,60,30\nyes\n",
       " Theta Phi Contour: Enter 1 Conic, 2 Great Circle  1\n"
       " Enter Phi: start,stop,step     0.00   90.00   45.00\n"
       " Enter Theta: start,stop,step     0.00   60.00   30.00\n"
       " Label columns? yes                 \n"},
      {"great_circle_ephi.pat", pattern::RDPCON, 2, "2\n0 60 30\n0 60 60\nno\n",
       " Theta Phi Contour: Enter 1 Conic, 2 Great Circle  2\n"
       " Enter Theta: start,stop,step     0.00   60.00   30.00\n"
       " Enter Phi: start,stop,step     0.00   60.00   60.00\n"
       " Label columns? no                  \n"},
      {"az_over_el_power.pat", pattern::AOECON, 9, "0,60,30\n0,30,30\ny\n",
       " Enter Azimuth: start,stop,step     0.00   60.00   30.00\n"
       " Enter Elevation: start,stop,step     0.00   30.00   30.00\n"
       " Label columns? y                   \n"},
      {"el_over_az_rhc.pat", pattern::EOACON, 3, "0,60,30\n0,-30,-30\nyes\n",
       " Enter Elevation: start,stop,step     0.00   60.00   30.00\n"
       " Enter Azimuth: start,stop,step     0.00  -30.00  -30.00\n"
       " Label columns? yes                 \n"},
      {"az_and_el_etheta.pat", pattern::AAECON, 1, "0,10,10\n-10,10,10\nyes\n",
       " Enter Azimuth: start,stop,step     0.00   10.00   10.00\n"
       " Enter Elevation: start,stop,step   -10.00   10.00   10.00\n"
       " Label columns? yes                 \n"},
      {"uv_power.pat", pattern::UVCON, 9, "-.5,1,.5\n.5\n0.8 .3\nyes\n",
       " Enter U-space: start,stop,step    -0.50    1.00    0.50\n"
       " Enter V-space: start,stop,step     0.50    0.80    0.30\n"
       " Label columns? yes                 \n"},
  };
  for (const GoldenCase& c : cases) {
    const SurveyRun run = run_survey(c.routine, c.code, c.answers);
    EXPECT_TRUE(run.closed) << c.golden;
    EXPECT_EQ(run.console, c.console) << c.golden;
    const std::string expected = golden(c.golden);
    EXPECT_EQ(run.pattern_file, expected) << c.golden;
    if (run.pattern_file != expected) {
      const std::filesystem::path out = std::filesystem::path(PA_BUILD_DIR) / "pattern_golden_actual";
      std::filesystem::create_directories(out);
      test_support::write_text((out / c.golden).string(), run.pattern_file);
    }
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The conic order: one block per theta, phi increasing within it, each line led by phi.
TEST(Survey, ConicOrderWritesOneBlockPerTheta) {
  const SurveyRun run = run_survey(pattern::RDPCON, 1, "1\n0,350,10\n0,90,30\nno\n");
  const std::vector<std::string> lines = lines_of(run.pattern_file);
  ASSERT_EQ(lines.size(), 4u * 36u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 34u) << i;
    EXPECT_EQ(std::stof(lines[i].substr(0, 8)), static_cast<float>(10 * (i % 36))) << i;
    EXPECT_EQ(std::stof(lines[i].substr(8, 8)), static_cast<float>(30 * (i / 36))) << i;
  }
}

// Questions from the keyboard are not echoed; the prompts stay open for the answers.
TEST(Survey, KeyboardAnswersAreNotEchoed) {
  const SurveyRun run = run_survey(pattern::UVCON, 1, "0,0,1\n0,0,1\nn\n", false);
  EXPECT_EQ(run.console,
            " Enter U-space: start,stop,step  Enter V-space: start,stop,step  Label columns? ");
  EXPECT_EQ(run.pattern_file, "    0.00    0.00  -240.00     0.00\n");  // E theta vanishes at phi = 0
}

TEST(Survey, OtherContourChoicesAskOnlyForLabelsAndLeaveTheFileEmpty) {
  for (const char* answers : {"3\nyes\n", "0\nno\n", "-1\nyes\n"}) {
    const SurveyRun run = run_survey(pattern::RDPCON, 1, answers);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.pattern_file, "");
    EXPECT_NE(run.console.find("Great Circle  " + std::string(1, answers[0] == '-' ? '-' : answers[0])), std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find(" Label columns? "), std::string::npos);
  }
}

// Empty ranges: at most the header line, and the file still closed.
TEST(Survey, RangesWithoutPointsLeaveAtMostTheHeader) {
  const SurveyRun backwards = run_survey(pattern::AOECON, 1, "0,90,-5\n0,10,5\nyes\n");
  EXPECT_TRUE(backwards.closed);
  EXPECT_EQ(backwards.pattern_file, " Azimuth Elevat.  Amplitude  Phase\n");
  const SurveyRun zero_step = run_survey(pattern::EOACON, 1, "0,10,5\n0,90,0\nno\n");
  EXPECT_TRUE(zero_step.closed);
  EXPECT_EQ(zero_step.pattern_file, "");
}

TEST(Survey, NoElementsGiveTheFloorOnEveryLine) {
  const SurveyRun run = run_survey(pattern::AAECON, 3, "0,20,10\n0,10,10\nno\n", true, 0);
  const std::vector<std::string> lines = lines_of(run.pattern_file);
  ASSERT_EQ(lines.size(), 6u);
  for (const std::string& line : lines) EXPECT_EQ(line.substr(16), "  -240.00     0.00") << line;
}

TEST(Survey, SameFileOnOneThreadAndOnAll) {
  const std::string answers = "-1,1,0.05\n-1,1,0.05\nyes\n";
  const SurveyRun one = run_survey(pattern::UVCON, 3, answers, true, 2, 1);
  const SurveyRun all = run_survey(pattern::UVCON, 3, answers, true, 2, 2);
  EXPECT_EQ(lines_of(one.pattern_file).size(), 1u + 41u * 41u);
  EXPECT_EQ(one.pattern_file, all.pattern_file);
}

}  // namespace
