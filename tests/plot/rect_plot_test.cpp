// Rectangular plots: the whole page of a dB cut (grid, ticks, numbers, axis titles,
// titles and legends, a second trace on the same page), the dialogue that asks for it,
// the spline through the data, and the refusals of data that cannot make a curve.
#include "plot/rect_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "numeric/trig.hpp"
#include "plot/spline.hpp"
#include "plot_fixtures.hpp"

namespace {

using plot_test::lines_of;
using plot_test::PlotSession;

// An echoed answer: the text blank-padded to its field width and the line end.
std::string echo(const std::string& text, std::size_t width) {
  std::string field = text;
  field.resize(width, ' ');
  return field + "\n";
}

// A dB cut from -90 to 90 degrees in 5 degree steps: a beam at `centre` degrees,
// 20 log10 of |sin x / x| + 0.01 with x = pi (angle - centre) / 40, shifted by `offset` dB.
struct Cut {
  std::vector<float> angle;
  std::vector<float> level;
};

Cut beam_cut(float centre, float offset) {
  Cut c;
  for (int i = 0; i <= 36; ++i) {
    const float a = -90.0f + 5.0f * static_cast<float>(i);
    const float x = 3.1415927f * (a - centre) / 40.0f;
    const float v = x == 0.0f ? 1.0f : std::fabs(numeric::sin_f(x) / x);
    c.angle.push_back(a);
    c.level.push_back(20.0f * std::log10(v + 0.01f) + offset);
  }
  return c;
}

const std::string kFirstTraceAnswers =
    "-90 90 30\n"
    "-40 0 10\n"
    "rect.hpgl\n"
    "Angle (deg)\n"
    "Level (dB)\n"
    "y\n"
    "Conical cut, theta 30\n"
    "yes\n"
    "Array pattern\n"
    "2 1\n"
    "2\n"
    "y\n"
    "RHC\n"
    "coupled\n";

const std::string kSecondTraceAnswers =
    "y\n"
    "0, 2\n"
    "3\n"
    "y\n"
    "LHC\n"
    "uncoupled\n";

TEST(RectangularPlot, DecibelCutWithGridNumbersTitlesLegendAndASecondTrace) {
  const std::string answers = kFirstTraceAnswers + kSecondTraceAnswers;
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const Cut first = beam_cut(0.0f, 0.0f);
  plot::RCPLT(s.state, s.dialogue, first.angle, first.level, 37);
  const std::string path = s.dir.file("rect.hpgl");
  const std::size_t after_first = s.plot_text(path).size();
  const Cut second = beam_cut(20.0f, -6.0f);
  plot::RCPLT(s.state, s.dialogue, second.angle, second.level, 37);
  const std::string text = s.plot_text(path);

  // The second trace only adds its curve and its legend in row 2: no grid, axes or titles.
  const auto added = lines_of(text.substr(after_first));
  ASSERT_FALSE(added.empty());
  EXPECT_EQ(added.front(), "SP3;");
  std::size_t labels = 0;
  for (const std::string& line : added) labels += line.find("LB") != std::string::npos;
  EXPECT_EQ(labels, 2u);
  EXPECT_NE(text.substr(after_first).find("DI1.,0.;LBLHC\n"), std::string::npos);
  EXPECT_NE(text.substr(after_first).find("DI1.,0.;LBuncoupled\n"), std::string::npos);

  plot_test::expect_golden(path, "rect_two_traces.hpgl");
  EXPECT_EQ(plot_test::hp2xx_problems(path), "");
}

TEST(RectangularPlot, DialogueFromAnAnswerFileShowsPromptsAndEchoes) {
  PlotSession s("", &kFirstTraceAnswers);
  s.work_in_scratch_dir();
  const Cut cut = beam_cut(0.0f, 0.0f);
  plot::RCPLT(s.state, s.dialogue, cut.angle, cut.level, 37);
  EXPECT_EQ(s.transcript(),
            " X axis limits:   -9.0000E+01   9.0000E+01\n"
            " Enter X axis: start,stop,label increment  -90.0 90.0 30.0\n"
            " Y axis limits:   -4.0000E+01   8.6427E-02\n"
            " Enter Y axis: start,stop,label increment  -40.0 0.0 10.0\n"
            " Enter Plot File Name " + echo("rect.hpgl", 40) +
            " Enter X axis title\n" + echo("Angle (deg)", 76) +
            " Enter Y axis title\n" + echo("Level (dB)", 76) +
            " Add Title? " + echo("y", 20) +
            " Enter Lower Title\n" + echo("Conical cut, theta 30", 76) +
            " Add Upper Title? " + echo("yes", 20) +
            " Enter Upper Title\n" + echo("Array pattern", 76) +
            " Enter # of steps between data, Plot Pattern  2 1\n"
            " Enter Pen Number  2\n"
            " Label trace? " + echo("y", 20) +
            " Enter upper trace label\n" + echo("RHC", 76) +
            " Enter lower trace label\n" + echo("coupled", 76));
}

TEST(RectangularPlot, SameLayoutAsksForANewFileAndOffersToChangeTheTitles) {
  const std::string answers = kFirstTraceAnswers +
                              "n\n"                 // Plot on Same Page?
                              "y\n"                 // Use same plot layout?
                              "again.hpgl\n"        // file
                              "n\n"                 // Change lower title?
                              "y\n"                 // Change or add upper title?
                              "Second pattern\n"    // upper title
                              "0 1\n"               // steps, pattern
                              "1\n"                 // pen
                              "n\n";                // Label trace?
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const Cut cut = beam_cut(0.0f, 0.0f);
  plot::RCPLT(s.state, s.dialogue, cut.angle, cut.level, 37);
  const std::size_t before = s.transcript().size();
  plot::RCPLT(s.state, s.dialogue, cut.angle, cut.level, 37);
  EXPECT_EQ(s.transcript().substr(before),
            " Plot on Same Page? " + echo("n", 20) +
            " Use same plot layout? " + echo("y", 20) +
            " Enter Plot File Name " + echo("again.hpgl", 40) +
            " Change lower title? " + echo("n", 20) +
            " Change or add upper title? " + echo("y", 20) +
            " Enter upper title \n" + echo("Second pattern", 76) +
            " Enter # of steps between data, Plot Pattern  0 1\n"
            " Enter Pen Number  1\n"
            " Label trace? " + echo("n", 20));
  // The new file holds a full plot with the kept axes and both titles; unlabelled, the
  // frame runs to 9.0 x 6.2 in.; NSTEP 0 and pattern 1: one pen-down line per point.
  const std::string path = s.dir.file("again.hpgl");
  const std::string text = s.plot_text(path);
  const auto lines = lines_of(text);
  EXPECT_EQ(lines[0], "IN;");
  EXPECT_EQ(lines[1], "SP1;");
  // (-90 deg, -19.169 dB): x = 1.5 in. -> 1524, y = 1.2 + 20.831 * 5 / 40 = 3.8039 in. -> 3864.
  EXPECT_EQ(lines[2], "PU;PA  1524,  3864;");
  for (std::size_t i = 3; i < 3 + 36; ++i) EXPECT_EQ(lines[i].rfind("PD;PA", 0), 0u) << i;
  EXPECT_NE(text.find("LBConical cut, theta 30\n"), std::string::npos);
  EXPECT_NE(text.find("LBSecond pattern\n"), std::string::npos);
  EXPECT_NE(text.find("PU;PA  9144,"), std::string::npos);  // x = 9.0 in. is the right edge
  EXPECT_EQ(plot_test::hp2xx_problems(path), "");
}

TEST(RectangularPlot, ZeroAxisRangeAndOutOfRangePenAreAskedAgain) {
  const std::string answers =
      "0 0 10\n-90 90 30\n"   // X: zero range refused
      "-40 0 0\n-40 0 10\n"   // Y: zero increment refused
      "z.hpgl\nX\nY\nn\nn\n"
      "0 0\n"                 // pattern 0: drawn solid
      "10\n9\n"               // pen 10 refused, pen 9 taken
      "n\n";
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const Cut cut = beam_cut(0.0f, 0.0f);
  plot::RCPLT(s.state, s.dialogue, cut.angle, cut.level, 37);
  const std::string t = s.transcript();
  EXPECT_NE(t.find(" Enter X axis: start,stop,label increment  0.0 0.0 10.0\n"
                   " Start and stop must differ and the increment must not be 0\n"
                   " X axis limits: "),
            std::string::npos);
  EXPECT_NE(t.find(" Enter Y axis: start,stop,label increment  -40.0 0.0 0.0\n"
                   " Start and stop must differ and the increment must not be 0\n"
                   " Y axis limits: "),
            std::string::npos);
  EXPECT_NE(t.find(" Enter # of steps between data, Plot Pattern  0 0\n"
                   " Plot pattern below 1: the trace is drawn solid\n"),
            std::string::npos);
  EXPECT_NE(t.find(" Enter Pen Number  10\n Pen number must be 0 to 9\n Enter Pen Number  9\n"), std::string::npos);
  EXPECT_EQ(s.state.plotif.pinc, 0.0f);
  const std::string path = s.dir.file("z.hpgl");
  EXPECT_EQ(s.plot_text(path).find('*'), std::string::npos);
  EXPECT_NE(s.plot_text(path).find("\nSP9;\n"), std::string::npos);
  EXPECT_EQ(plot_test::hp2xx_problems(path), "");
}

// An increment leading away from stop, or a range wider than the REAL range, would write
// coordinates no HP-GL command holds: both are refused at the question.
TEST(RectangularPlot, AxesThatCannotGivePlotterCoordinatesAreAskedAgain) {
  const std::string answers =
      "90 -90 30\n"          // X: increment leading away from stop
      "-3e38 3e38 1e37\n"    // X: stop - start beyond the REAL range
      "-90 90 30\n"
      "-40 0 -10\n-40 0 10\n"
      "w.hpgl\nX\nY\nn\nn\n1 1\n1\nn\n";
  PlotSession s("", &answers);
  s.work_in_scratch_dir();
  const Cut cut = beam_cut(0.0f, 0.0f);
  plot::RCPLT(s.state, s.dialogue, cut.angle, cut.level, 37);
  const std::string t = s.transcript();
  EXPECT_NE(t.find("  90.0 -90.0 30.0\n The increment must lead from start to stop\n X axis limits: "), std::string::npos)
      << t;
  EXPECT_NE(t.find("\n The axis range is too large to plot\n X axis limits: "), std::string::npos) << t;
  EXPECT_NE(t.find("  -40.0 0.0 -10.0\n The increment must lead from start to stop\n Y axis limits: "),
            std::string::npos) << t;
  const std::string path = s.dir.file("w.hpgl");
  EXPECT_EQ(s.plot_text(path).find('*'), std::string::npos);
  EXPECT_EQ(plot_test::hp2xx_problems(path), "");
}

TEST(RectangularPlot, DataThatCannotMakeACurveIsRefusedWithoutQuestions) {
  struct Case {
    std::vector<float> x, y;
    int n;
    const char* message;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {{1.0f}, {0.0f}, 1, " A rectangular plot needs at least 2 points: not plotted\n"},
      {{}, {}, 0, " A rectangular plot needs at least 2 points: not plotted\n"},
      {{0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 2.0f}, 3, " Abscissae must increase from point to point: not plotted\n"},
      {{0.0f, 2.0f, 1.0f}, {0.0f, 1.0f, 2.0f}, 3, " Abscissae must increase from point to point: not plotted\n"},
      {{0.0f, nan, 2.0f}, {0.0f, 1.0f, 2.0f}, 3, " Abscissae must increase from point to point: not plotted\n"},
      {{0.0f, 1.0f, 2.0f}, {0.0f, nan, 2.0f}, 3, " Ordinates must be finite numbers: not plotted\n"},
  };
  for (const Case& c : cases) {
    PlotSession s;
    plot::RCPLT(s.state, s.dialogue, c.x, c.y, c.n);
    EXPECT_EQ(s.transcript(), c.message) << c.n;
    EXPECT_EQ(s.state.rect.itrace, 0);  // the next plot is still the first of the run
    EXPECT_FALSE(s.state.file_open());
  }
}

TEST(Spline, NaturalSplineFollowsStraightLinesAndKnownCurves) {
  // Through points of a straight line the natural spline is that line.
  const std::vector<float> x = {0.0f, 1.0f, 3.0f, 4.0f, 7.0f};
  std::vector<float> y;
  for (float v : x) y.push_back(2.0f * v - 1.0f);
  std::vector<float> b(5), c(5), d(5);
  plot::SPLINP(x, y, 5, b, c, d);
  for (float u : {-1.0f, 0.0f, 0.5f, 2.0f, 3.0f, 6.9f, 8.0f}) {
    float s = 0.0f, ds = 0.0f;
    plot::SPEVP(x, y, b, c, d, 5, u, s, ds);
    EXPECT_NEAR(s, 2.0f * u - 1.0f, 1e-5f) << u;
    EXPECT_NEAR(ds, 2.0f, 1e-5f) << u;
  }
  // Three points (0,0), (1,1), (2,0): the natural spline has slopes 1.5, 0, -1.5 and
  // value 0.6875 at 0.5.
  const std::vector<float> x3 = {0.0f, 1.0f, 2.0f};
  const std::vector<float> y3 = {0.0f, 1.0f, 0.0f};
  std::vector<float> b3(3), c3(3), d3(3);
  plot::SPLINP(x3, y3, 3, b3, c3, d3);
  EXPECT_FLOAT_EQ(b3[0], 1.5f);
  EXPECT_FLOAT_EQ(b3[1], 0.0f);
  EXPECT_FLOAT_EQ(b3[2], -1.5f);
  float s = 0.0f, ds = 0.0f;
  plot::SPEVP(x3, y3, b3, c3, d3, 3, 0.5f, s, ds);
  EXPECT_FLOAT_EQ(s, 0.6875f);
  plot::SPEVP(x3, y3, b3, c3, d3, 3, 1.0f, s, ds);  // on a knot
  EXPECT_FLOAT_EQ(s, 1.0f);
}

TEST(Curve, LongDataAreResampledAndPointsBeyondTheAxesDrawnOnTheFrame) {
  // 2401 points with 4 steps between: 12005 > 7001, so 1401 resampled points, 5 moves each.
  PlotSession s;
  const std::string path = s.open_plot();
  std::vector<float> x(2401), y(2401);
  for (int i = 0; i < 2401; ++i) {
    x[static_cast<std::size_t>(i)] = -120.0f + 0.1f * static_cast<float>(i);
    y[static_cast<std::size_t>(i)] = 0.0f;
  }
  y[1200] = 50.0f;  // far above the axis: drawn on the top edge
  s.state.plotif.xorg = 1.5f;
  s.state.plotif.yorg = 1.2f;
  s.state.plotif.xend = 9.0f;
  s.state.plotif.yend = 6.2f;
  plot::RAPLC(s.state, x, y, 2401, -120.0f, -10.0f, 120.0f, 10.0f, 4, 1);
  const auto lines = lines_of(s.plot_text(path));
  ASSERT_EQ(lines.size(), 1u + 1u + 1400u * 5u);
  EXPECT_EQ(lines[1], "PU;PA  1524,  3759;");  // (-120, 0): left edge, mid-height (3.7 in.)
  std::size_t on_top = 0;
  for (const std::string& line : lines) on_top += line.find(",  6298;") != std::string::npos;
  EXPECT_GT(on_top, 0u);  // 6.2 in. -> 6199 request units -> 6298
  for (const std::string& line : lines) {
    int px = 0, py = 0;
    if (std::sscanf(line.c_str(), "P%*c;PA%d,%d", &px, &py) == 2) {
      EXPECT_GE(px, 1524);
      EXPECT_LE(px, 9144);
      EXPECT_LE(py, 6298);
    }
  }
}

}  // namespace
