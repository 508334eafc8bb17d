// The plotting library at the edges of the REAL range: axis ranges, increments, cut
// steps and plotter increments that a user can type but that no plot can show. Each
// call must end promptly with a bounded plot file that renders, instead of running for
// thousands of millions of steps or overflowing an INTEGER. (Found by fuzzing.)
#include <gtest/gtest.h>

#include <vector>

#include "plot/axes.hpp"
#include "plot/plot_file.hpp"
#include "plot/polar_plot.hpp"
#include "plot_fixtures.hpp"

namespace {

using plot_test::lines_of;
using plot_test::PlotSession;
using plot_test::set_frame;

// The lines of the plot file the session wrote, after the pen selection.
std::vector<std::string> drawn(PlotSession& s, const std::string& path) {
  std::vector<std::string> lines = lines_of(s.plot_text(path));
  lines.erase(lines.begin(), lines.begin() + 2);  // IN; and SP1;
  return lines;
}

// Ticks that would stand closer than a thousandth of an inch are not drawn: the axis
// keeps its line alone. Ticks one thousandth apart or more are all drawn.
TEST(PlotExtremes, AxisTicksCloserThanThePlotterCanDrawAreLeftOut) {
  struct Case {
    float start, inc, stop;
    float scale;     // inches per unit
    bool ticks;      // drawn or left out
  };
  for (const Case& c : {Case{-90.0f, 30.0f, 1.0e38f, 7.5f / 1.0e38f, false},  // 3E+36 ticks on one spot
                        Case{0.0f, 1.0e-30f, 1.0f, 7.5f, false},               // 7.5E-30 in. apart
                        Case{0.0f, 0.001f, 0.0075f, 1.0f, true}}) {            // 0.001 in. apart
    SCOPED_TRACE(c.inc);
    PlotSession s;
    const std::string path = s.open_plot_with_pen();
    set_frame(s.state, c.start, c.stop, 0.0f, 1.0f);
    s.state.plotif.xscl = c.scale;
    plot::XSCALE(s.state, c.start, c.inc, c.stop);
    // The axis line (two moves) and the closing pen-up move, and the ticks if any: 8
    // major and 63 minor ticks of two moves each.
    EXPECT_EQ(drawn(s, path).size(), c.ticks ? 3u + 2u * (8u + 63u) : 3u);
  }
}

// An increment below 1E-38 (whose power of ten leaves the REAL range) has the minor
// divisions of its leading digit, as larger ones do, instead of two thousand million.
TEST(PlotExtremes, MinorDivisionsOfIncrementsBelowTheRealRange) {
  EXPECT_EQ(plot::minor_divisions(6.0e-39f), 6);
  EXPECT_EQ(plot::minor_divisions(2.5e-40f), 5);
  EXPECT_EQ(plot::minor_divisions(1.0e-45f), 10);
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  set_frame(s.state, 0.0f, 1.0f, 0.0f, 6.0e-37f);  // about 100 major divisions of 0.05 in.
  plot::YSCALE(s.state, 0.0f, 6.0e-39f, 6.0e-37f);
  const std::size_t lines = drawn(s, path).size();
  EXPECT_GT(lines, 2u * 100u * 6u);   // 5 minor ticks in each of 100 divisions, 2 moves each
  EXPECT_LT(lines, 2u * 102u * 6u + 3u);
}

// Points of a cut stepped by more than a turn are joined directly, one move each; a cut
// of microscopic steps (2001 points) is thinned to every second point.
TEST(PlotExtremes, PolarTracesOfHugeAndMicroscopicStepsEnd) {
  {
    PlotSession s;
    const std::string path = s.open_plot_with_pen();
    const std::vector<float> pat = {-3.0f, 0.0f, -6.0f, -1.0f};
    plot::APPLP(s.state, s.console, 0.0f, 3.0e30f, 1.0e30f, pat, 1, 0.0f, 1, 3.75f, 5.1f, 4.0f, 0.0f);
    const std::size_t moves = drawn(s, path).size();  // to the first point, three moves, the closing pen-up
    EXPECT_GE(moves, 3u);
    EXPECT_LE(moves, 5u);
    EXPECT_EQ(plot_test::hp2xx_problems(path), "");
  }
  {
    PlotSession s;
    const std::string path = s.open_plot_with_pen();
    const std::vector<float> pat(2001, -10.0f);
    // A dashed trace asks for whole-degree table steps, of which this cut has one; the
    // table falls back to every point and is then thinned.
    plot::APPLP(s.state, s.console, 0.0f, 2.0e-6f, 1.0e-9f, pat, 1, 0.0f, 3, 3.75f, 5.1f, 4.0f, 0.0f);
    EXPECT_NE(s.transcript().find("Cut thinned to 1001 points"), std::string::npos) << s.transcript();
    // Every point of this trace lies on one spot; a diagonal across the page gives the
    // rendered picture the size of a real page (hp2xx takes minutes over a picture of no size).
    plot::MOVEAP(s.state, -1, 0.0f, 0.0f);
    plot::MOVEAP(s.state, 1, 10.0f, 7.5f);
  }
}

// A plotter increment below the resolution of a page position draws each line in one
// step, as a step too small to shorten the line does: a 7.5-inch line is one move, not
// 75 million.
TEST(PlotExtremes, DashStepsBelowAThousandthOfAnInchDrawTheLineInOneStep) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  s.state.plotif.pinc = 1.0e-7f;
  plot::MOVEPP(s.state, -1, 1.5f, 1.2f, 2);
  plot::MOVEPP(s.state, 1, 9.0f, 1.2f, 2);
  EXPECT_EQ(drawn(s, path), (std::vector<std::string>{"PU;PA  1524,  1219;", "PD;PA  9144,  1219;"}));
}

}  // namespace
