// Polar pattern plots: the half-circle chart, its numbers, the traces (open and closed),
// the interpolation and angle helpers, and the refusals of cuts that cannot be drawn.
#include "plot/polar_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <regex>

#include "numeric/trig.hpp"
#include "plot_fixtures.hpp"

namespace {

using plot_test::lines_of;
using plot_test::PlotSession;

// A pattern with a main beam at 0 degrees and sidelobes, in dB: 20 log10 (|sin x / x| + fill)
// with x = pi * angle / 40 (nulls at +-40 and +-80 degrees, at 20 log10(fill) dB).
std::vector<float> beam_cut(float start, float step, int n, float fill = 1e-3f) {
  std::vector<float> pat(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float angle = start + static_cast<float>(i) * step;
    const float x = 3.1415927f * angle / 40.0f;
    const float a = x == 0.0f ? 1.0f : std::fabs(numeric::sin_f(x) / x);
    pat[static_cast<std::size_t>(i)] = 20.0f * std::log10(a + fill);
  }
  return pat;
}

// Lines added to a text after its first `before` characters.
std::vector<std::string> lines_after(const std::string& text, std::size_t before) {
  return lines_of(text.substr(before));
}

TEST(PolarPlot, OpenCutFromMinus90To90DrawsTheChartAndAHalfDegreePolyline) {
  const std::string answers = "polar_open.hpgl\n1, 0\n2\n";
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const std::vector<float> pat = beam_cut(-90.0f, 1.0f, 181);
  plot::PPATH(s.state, s.dialogue, -90.0f, 90.0f, 1.0f, pat, 0.0f);
  EXPECT_TRUE(s.state.chart_drawn);
  const std::string path = s.dir.file("polar_open.hpgl");
  const std::string text = s.plot_text(path);
  const auto lines = lines_of(text);

  // Chart with pen 1, then the trace with pen 2: a pen-up move to -89.5 degrees and 359
  // pen-down moves of half a degree ending at +90, and the pen lifted where it stopped.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "IN;");
  EXPECT_EQ(lines[1], "SP1;");
  const auto sp2 = std::find(lines.begin(), lines.end(), "SP2;");
  ASSERT_NE(sp2, lines.end());
  const std::vector<std::string> trace(sp2 + 1, lines.end());
  ASSERT_EQ(trace.size(), 1u + 359u + 1u);
  EXPECT_EQ(trace.front().rfind("PU;PA", 0), 0u);
  for (std::size_t i = 1; i + 1 < trace.size(); ++i) EXPECT_EQ(trace[i].rfind("PD;PA", 0), 0u) << i;
  // The reference level (0 dB at 0 degrees) lies on the rim: 5.1 + 3.75 in. -> 8850
  // request units -> 8992 plotter units, at y = 4.0 in. -> 4064.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "PD;PA  8992,  4064;"), trace.end());
  // The last point, +90 degrees at -19.91 dB: radius 0.50225 R = 1.8834 in. above the
  // centre, y = 5.8834 in. -> 5883 request units -> 5977.
  EXPECT_EQ(trace.back(), "PU;PA  5181,  5977;");
  EXPECT_EQ(s.transcript(),
            " Enter Plot File Name polar_open.hpgl                         \n"
            " Enter Plot Pattern, Plotter Incr (in.)  1 0.0\n"
            " Enter pen number  2\n");
  plot_test::expect_golden(path, "polar_open.hpgl");
  EXPECT_EQ(plot_test::hp2xx_problems(path), "");
}

TEST(PolarPlot, FullCircleCutIsClosedAndASecondTraceJoinsTheSameChart) {
  const std::string answers = "polar_two.hpgl\n1, 0\n2\n1\n2 3\n";
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const std::vector<float> open = beam_cut(-90.0f, 1.0f, 181);
  plot::PPATH(s.state, s.dialogue, -90.0f, 90.0f, 1.0f, open, 0.0f);
  const std::string path = s.dir.file("polar_two.hpgl");
  const std::size_t before = s.plot_text(path).size();

  // 0..359 degrees: RELA(359, 0) = -1, so the trace is closed through 360 and 361 degrees
  // (the values of 0 and 1 degree) and ends with a move back to its 0 degree point.
  std::vector<float> full(360);
  for (int i = 0; i < 360; ++i) full[static_cast<std::size_t>(i)] = -20.0f + 10.0f * numeric::cos_f(0.0174532925f * i);
  plot::PPATH(s.state, s.dialogue, 0.0f, 359.0f, 1.0f, full, 0.0f);
  const std::string text = s.plot_text(path);
  const auto added = lines_after(text, before);
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(added.front(), "SP3;");
  EXPECT_NE(s.transcript().find(" Enter 1 for Same Coordinates  1\n Enter Plot Pattern, Pen Number  2 3\n"),
            std::string::npos);
  // Pattern 2 at 1 degree steps: the pen-up start at 1 degree, 359 steps alternating down
  // and up to 360 degrees (the value of 0 degrees), the closing step to the 0 degree point
  // (-10 dB: radius 0.75 R, x = 7.9125 in. -> 7912 -> 8039) and the final pen lift.
  ASSERT_EQ(added.size(), 1u + 1u + 359u + 1u + 1u);
  EXPECT_EQ(added[1].substr(0, 5), "PU;PA");
  EXPECT_EQ(added[2].substr(0, 5), "PD;PA");
  EXPECT_EQ(added[3].substr(0, 5), "PU;PA");
  EXPECT_EQ(added[added.size() - 3], "PD;PA  8039,  4064;");  // 360 degrees, 359th step: down
  EXPECT_EQ(added[added.size() - 2], "PU;PA  8039,  4064;");  // closing step: up
  EXPECT_EQ(added.back(), "PU;PA  8039,  4064;");
  test_support::write_text(s.dir.file("closed_trace.txt"), text.substr(before));
  plot_test::expect_golden(s.dir.file("closed_trace.txt"), "polar_closed_trace.hpgl");
  EXPECT_EQ(plot_test::hp2xx_problems(path), "");
}

TEST(PolarPlot, AnswerOtherThanOneStartsANewChartInANewFile) {
  const std::string answers = "first.hpgl\n1 0\n2\n2\nsecond.hpgl\n1 0\n3\n";
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const std::vector<float> pat = beam_cut(-90.0f, 1.0f, 181);
  plot::PPATH(s.state, s.dialogue, -90.0f, 90.0f, 1.0f, pat, 0.0f);
  plot::PPATH(s.state, s.dialogue, -90.0f, 90.0f, 1.0f, pat, 0.0f);
  EXPECT_NE(s.transcript().find(" Enter 1 for Same Coordinates  2\n Enter Plot File Name second.hpgl"),
            std::string::npos);
  const std::string first = test_support::read_text(s.dir.file("first.hpgl"));
  const std::string second = s.plot_text(s.dir.file("second.hpgl"));
  EXPECT_EQ(second.rfind("IN;\nSP1;\n", 0), 0u);
  EXPECT_NE(second.find("\nSP3;\n"), std::string::npos);
  EXPECT_EQ(first.find("SP3;"), std::string::npos);  // the first file was closed as it was
}

TEST(PolarTrace, ZeroTo360IsClosedThroughTheRepeatedStart) {
  // RELA(360, 0) = 0: closed, with the closing points at 361 and 362 degrees; the curve
  // runs to 361 degrees (the value of 0 degrees) and a chord returns to the 0 degree point.
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  std::vector<float> pat(361);
  for (int i = 0; i <= 360; ++i) pat[static_cast<std::size_t>(i)] = -10.0f * static_cast<float>(i % 2);
  s.state.plotif.pinc = 0.0f;
  plot::APPLP(s.state, s.console, 0.0f, 360.0f, 1.0f, pat, 1, 0.0f, 1, 3.75f, 5.1f, 4.0f, 0.0f);
  const auto lines = lines_of(s.plot_text(path));
  // 361 intervals of two half-degree sub-steps: the pen-up start and 721 moves, the
  // closing chord and the final lift.
  ASSERT_EQ(lines.size(), 2u + 1u + 721u + 1u + 1u);
  EXPECT_EQ(lines[lines.size() - 2], "PD;PA  8992,  4064;");  // back to 0 degrees on the rim
  EXPECT_NE(lines[lines.size() - 3], lines[lines.size() - 2]);  // from 361 degrees
}

TEST(PolarChart, NumbersAreTheThirteenAnglesAndThreeLevels) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  plot::POCLAH(s.state, 3.75f, 5.1f, 4.0f, 15.0f);
  const auto lines = lines_of(s.plot_text(path));
  std::vector<std::string> labels;
  for (const std::string& line : lines)
    if (line.rfind("LB", 0) == 0) labels.push_back(line);
  const std::string etx = "\x03;";
  const std::vector<std::string> want = {"LB-90" + etx, "LB-75" + etx, "LB-60" + etx, "LB-45" + etx, "LB-30" + etx,
                                         "LB-15" + etx, "LB 0" + etx,  "LB15" + etx,  "LB30" + etx,  "LB45" + etx,
                                         "LB60" + etx,  "LB75" + etx,  "LB90" + etx,  "LB10" + etx,  "LB20" + etx,
                                         "LB30" + etx};
  EXPECT_EQ(labels, want);
  // Label cell 0.114 x 0.15 in., downward text, the caller's cell restored.
  EXPECT_EQ(lines[2], "SI 0.190, 0.250;");
  EXPECT_EQ(lines[3], " DI 0,-1;");
  EXPECT_EQ(lines.back(), "SI 0.190, 0.250;");
  // The 0 degree number stands just outside the rim on the +x axis:
  // x = 3.75 + 0.68 * 0.15 + 5.1 - 0.25 * 0.15 = 8.9145 in. -> 9057,
  // y = 4 + (1.18 - 0.18) * 0.114 = 4.11399 in. (in single precision) -> 4113 -> 4179.
  const auto zero = std::find(lines.begin(), lines.end(), "LB 0" + etx);
  EXPECT_EQ(*(zero - 1), "PU;PA  9057,  4179;");
}

TEST(PolarChart, HasRadialsRingsTheDashedRingAndSpokes) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  plot::SACHARH(s.state, 5.1f, 4.0f, 3.75f);
  const auto lines = lines_of(s.plot_text(path));
  std::size_t up = 0, down = 0;
  for (const std::string& line : lines) {
    up += line.rfind("PU;PA", 0) == 0;
    down += line.rfind("PD;PA", 0) == 0;
  }
  // 13 radials (up + down), 8 rings (1 up + 750 chords), the dashed ring (1 up + 90 down
  // + 90 up), 3 spokes, and 16 number positions.
  EXPECT_EQ(down, 13u + 750u + 90u + 3u);
  EXPECT_EQ(up, 13u + 8u + 1u + 90u + 3u + 16u);
  // The first radial at -90 degrees runs from R/8 to R straight down from the centre
  // (the chart's degree factor is a little below pi/180, so cos(-90) is a hair above 0:
  // at R/8 that vanishes, x = 5.1 in. -> 5099 request units -> 5181, while at R it lifts
  // x to 5.1000004 in. -> 5100 -> 5182).
  EXPECT_EQ(lines[2], "PU;PA  5181,  3587;");
  EXPECT_EQ(lines[3], "PD;PA  5182,   254;");
}

TEST(PolarTrace, LevelsMapToRadiiOfTheFortyDecibelScale) {
  // Three points at the reference, 3 dB and 50 dB below it, 10 degrees apart, drawn solid
  // with sub-steps of 0.5 degree: the table points fall on sub-steps.
  PlotSession s;
  const std::string path = s.open_plot();
  const std::vector<float> pat = {-3.0f, 0.0f, -50.0f};
  plot::APPLP(s.state, s.console, -10.0f, 10.0f, 10.0f, pat, 1, 0.0f, 1, 3.75f, 5.1f, 4.0f, 0.0f);
  const auto lines = lines_of(s.plot_text(path));
  // Step 10 degrees: 20 sub-steps per interval, 40 moves and the final lift.
  ASSERT_EQ(lines.size(), 1u + 40u + 1u);
  EXPECT_EQ(lines[20], "PD;PA  8992,  4064;");   // 0 degrees, on the rim
  EXPECT_EQ(lines[40], "PD;PA  5181,  4064;");   // 10 degrees, at the centre
  EXPECT_EQ(lines[41], "PU;PA  5181,  4064;");
}

TEST(PolarTrace, DashedTraceAtQuarterDegreeStepsUsesEveryFourthValue) {
  // STEP 0.25 with pattern 3: whole-degree table, every fourth value, 1 degree sub-steps.
  PlotSession s;
  const std::string path = s.open_plot();
  std::vector<float> pat(41, -40.0f);
  for (int i = 0; i < 41; i += 4) pat[static_cast<std::size_t>(i)] = 0.0f;  // only every fourth is at the rim
  s.state.plotif.pinc = 0.0f;
  plot::APPLP(s.state, s.console, 0.0f, 10.0f, 0.25f, pat, 1, 0.0f, 3, 3.75f, 5.1f, 4.0f, 0.0f);
  const auto lines = lines_of(s.plot_text(path));
  ASSERT_EQ(lines.size(), 1u + 10u + 1u);
  // Every drawn point lies on the rim: distance 3.75 in. from the centre.
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str() + 5, "%d,%d", &x, &y), 2) << lines[i];
    EXPECT_NEAR(std::hypot(x - 5181.0, y - 4064.0), 3810.0, 2.0) << lines[i];
  }
  // After the pen-up start, pattern 3 steps: down, down, up, down, down, up ...
  const char* pens[] = {"PU", "PD", "PD", "PU", "PD", "PD", "PU"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i + 1].substr(0, 2), pens[i]) << i;
}

TEST(PolarTrace, LongFineCutIsThinnedAndTheNoteGivesThePointsDrawn) {
  // A trace holds 1441 points: a longer cut keeps every second (third ...) point, and the
  // note counts the points kept: (stop - start) / (kept spacing) + 1.
  struct Case {
    float start, stop, step;
    int points;         // data points of the cut
    const char* note;   // console note, empty when the cut fits
    std::size_t moves;  // one per table interval (sub-steps are as long as the spacing),
                        // the closing chord of a full circle, the final lift
  };
  const Case cases[] = {
      {-90.0f, 90.0f, 0.1f, 1801, " Cut thinned to 901 points for a polar trace: one point every    0.200 degrees\n",
       900 + 1},
      {0.0f, 360.0f, 0.15f, 2401, " Cut thinned to 1201 points for a polar trace: one point every    0.300 degrees\n",
       1201 + 1 + 1},
      {-90.0f, 90.0f, 0.125f, 1441, "", 1440 + 1},  // exactly a trace: not thinned
  };
  for (const Case& c : cases) {
    PlotSession s;
    const std::string path = s.open_plot_with_pen();
    const std::vector<float> pat = beam_cut(c.start, c.step, c.points, 0.05f);
    s.state.plotif.pinc = 0.0f;
    plot::APPLP(s.state, s.console, c.start, c.stop, c.step, pat, 1, 0.0f, 1, 3.75f, 5.1f, 4.0f, 0.0f);
    EXPECT_EQ(s.transcript(), c.note) << c.stop << " by " << c.step;
    const auto lines = lines_of(s.plot_text(path));
    ASSERT_EQ(lines.size(), 2u + c.moves) << c.stop << " by " << c.step;
    // The open cuts still end at +90 degrees, straight above the centre.
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str() + 5, "%d,%d", &x, &y), 2);
    if (c.stop == 90.0f) {
      EXPECT_NEAR(x, 5181, 1);
    }
  }
}

TEST(PolarPlot, CutsThatCannotBeDrawnAreRefusedWithoutQuestions) {
  struct Case {
    float start, stop, step;
    std::size_t held;
    const char* message;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, 2, " A polar plot needs at least 3 points: not plotted\n"},
      {0.0f, 10.0f, 1.0f, 2, " A polar plot needs at least 3 points: not plotted\n"},  // only 2 values held
      {0.0f, 10.0f, 0.0f, 11, " A polar plot needs a non-zero angle step: not plotted\n"},
      {10.0f, 0.0f, 1.0f, 11, " A polar plot needs at least 3 points: not plotted\n"},
  };
  for (const Case& c : cases) {
    PlotSession s;
    const std::vector<float> pat(c.held, 0.0f);
      plot::PPATH(s.state, s.dialogue, c.start, c.stop, c.step, pat, 0.0f);
    EXPECT_EQ(s.transcript(), c.message) << c.start << " " << c.stop << " " << c.step;
    EXPECT_FALSE(s.state.chart_drawn);
    EXPECT_FALSE(s.state.file_open());
  }
}

TEST(PolarPlot, PenOutsideOneDigitIsAskedAgain) {
  const std::string answers = "pen.hpgl\n1 0\n12\n-1\n9\n";
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const std::vector<float> pat = beam_cut(-90.0f, 1.0f, 181);
  plot::PPATH(s.state, s.dialogue, -90.0f, 90.0f, 1.0f, pat, 0.0f);
  EXPECT_EQ(s.transcript(),
            " Enter Plot File Name pen.hpgl                                \n"
            " Enter Plot Pattern, Plotter Incr (in.)  1 0.0\n"
            " Enter pen number  12\n Pen number must be 0 to 9\n"
            " Enter pen number  -1\n Pen number must be 0 to 9\n"
            " Enter pen number  9\n");
  const std::string text = s.plot_text(s.dir.file("pen.hpgl"));
  EXPECT_NE(text.find("\nSP9;\n"), std::string::npos);
  EXPECT_EQ(text.find("SP*"), std::string::npos);
}

TEST(PolarLabels, StandBesideTheChartReadingDownward) {
  // Positions: 9.2 in. -> 9200 request units -> 9347 plotter units (10160/9999 per unit),
  // 8.9 -> 9042, 8.6 -> 8738, 9.6 -> 9754; 7.5 -> 7620, 2.5 -> 2540. The free label is
  // centred on y = 4 in.: 10 characters of 0.114 in. put its start at 4.57 in. -> 4643.
  const std::string etx(1, plot::kEtx);
  const std::string top = "SP1;\nPU;PA  9347,  7620;\nDI0.,-1.;LBFreq:  10.500" + etx +
                          ";\nPU;PA  9042,  7620;\nDI0.,-1.,;LBLength:   0.350 in." + etx + ";\n";
  const std::string bottom = "PU;PA  9347,  2540;\nDI0.,-1.;LBMaximum:  -3.2" + etx + ";\nPU;PA  9042,  2540;\n";
  struct Case {
    const char* what;
    std::optional<float> width;
    std::string_view label;
    std::string plot;
  };
  const Case cases[] = {
      {"a rectangular patch", 0.4f, "ABCDEFGHIJ",
       top + "PU;PA  8738,  7620;\nDI0.,-1.;LBWidth:   0.400" + etx + ";\n" + bottom +
           "PU;PA  9754,  4643;\nLBABCDEFGHIJ\n" + etx + ";\n"},
      {"no width, an empty label", std::nullopt, "", top + bottom + "PU;PA  9754,  4064;\nLB\n" + etx + ";\n"},
  };
  for (const Case& c : cases) {
    PlotSession s;
    const std::string path = s.open_plot();
    plot::PolarChartLabels labels;
    labels.frequency_ghz = 10.5f;
    labels.length = 0.35f;
    labels.length_unit = " in.";
    labels.width = c.width;
    labels.maximum_db = -3.2f;
    labels.label = c.label;
    plot::write_polar_labels(s.state, labels);
    EXPECT_EQ(s.plot_text(path), "IN;\n" + c.plot) << c.what;
  }
  PlotSession s;  // without a plot file there is nowhere to write them
  plot::write_polar_labels(s.state, plot::PolarChartLabels{});
  EXPECT_FALSE(s.state.file_open());
}

TEST(Rela, ReducesTheAngleBetweenTwoDirections) {
  EXPECT_EQ(plot::RELA(90.0f, -90.0f), -180.0f);  // half a turn stays -180
  EXPECT_EQ(plot::RELA(359.0f, 0.0f), -1.0f);
  EXPECT_EQ(plot::RELA(360.0f, 0.0f), 0.0f);
  EXPECT_EQ(plot::RELA(10.0f, -10.0f), 20.0f);
  EXPECT_EQ(plot::RELA(-170.0f, 170.0f), 20.0f);
  EXPECT_EQ(plot::RELA(30.0f, 200.0f), -170.0f);
}

TEST(Algip, PassesThroughItsPointsAndReproducesACubic) {
  const std::vector<float> xs = {-1.0f, 0.0f, 1.0f, 2.0f};
  std::vector<float> ys;
  for (float x : xs) ys.push_back(x * x * x - 2.0f * x + 1.0f);
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_FLOAT_EQ(plot::ALGIP(xs[i], xs, ys, 4), ys[i]);
  EXPECT_NEAR(plot::ALGIP(0.5f, xs, ys, 4), 0.125f - 1.0f + 1.0f, 1e-6f);
  EXPECT_NEAR(plot::ALGIP(0.5f, xs, ys, 3), 0.125f, 0.6f);  // three points: a parabola
}

}  // namespace
