// Axes of a rectangular plot: minor divisions, ticks, the grid and its limit, the axis
// numbers (digits, decimals, pairs, centring) and the axis titles.
#include "plot/axes.hpp"

#include <gtest/gtest.h>

#include "plot_fixtures.hpp"

namespace {

using plot_test::lines_of;
using plot_test::PlotSession;
using plot_test::set_frame;

TEST(MinorDivisions, FollowTheLeadingDigitOfTheIncrement) {
  struct Case {
    float inc;
    int nsub;
  };
  const Case cases[] = {{1, 10},   {10, 10},  {100, 10}, {0.1f, 10}, {1.5f, 10}, {15, 10}, {12, 10},
                        {2, 4},    {20, 4},   {0.2f, 4}, {4, 4},     {45, 4},    {2.5f, 5}, {25, 5},
                        {0.25f, 5}, {5, 5},   {50, 5},   {0.5f, 5},  {0.05f, 5}, {3, 6},    {30, 6},
                        {6, 6},    {60, 6},   {7, 7},    {8, 8},     {9, 9},     {90, 9},   {-10, 10}};
  for (const Case& c : cases) EXPECT_EQ(plot::minor_divisions(c.inc), c.nsub) << c.inc;
}

// The label texts GRDLB writes for an axis: x numbers (before the upward direction) and
// y numbers (after it), given the same range and increment on both axes.
struct AxisNumbers {
  std::vector<std::string> x;
  std::vector<std::string> y;
};

AxisNumbers numbers_for(float start, float stop, float inc) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  set_frame(s.state, start, stop, start, stop);
  plot::GRDLB(s.state, s.console, inc, inc, start, start, stop, stop, 1.0f, 1.0f);
  AxisNumbers n;
  bool upward = false;
  for (const std::string& line : lines_of(s.plot_text(path))) {
    if (line == " DI0.,1.") upward = true;
    if (line.rfind("LB", 0) == 0) (upward ? n.y : n.x).push_back(line.substr(2));
  }
  EXPECT_EQ(s.transcript(), "");
  return n;
}

TEST(AxisNumbers, TextsOfTypicalAxes) {
  struct Case {
    float start, stop, inc;
    std::vector<std::string> x, y;
  };
  const Case cases[] = {
      // three places before the point, whole numbers: each one blank-filled to four
      {0, 100, 10,
       {"  0 ", " 10 ", " 20 ", " 30 ", " 40 ", " 50 ", " 60 ", " 70 ", " 80 ", " 90 ", "100 "},
       {" 10 ", " 20 ", " 30 ", " 40 ", " 50 ", " 60 ", " 70 ", " 80 ", " 90 ", "100 "}},
      // the sign stands in front of the places: negatives are one character wider
      {-40, 0, 10, {"-40 ", "-30 ", "-20 ", "-10 ", " 0"}, {"-30 ", "-20 ", "-10 ", " 0"}},
      {-90, 90, 30, {"-90 ", "-60 ", "-30 ", " 0", "30", "60", "90"}, {"-60 ", "-30 ", " 0", "30", "60", "90"}},
      // trailing decimal zeros are dropped, an odd length gets one blank
      {0, 1, 0.2f, {"0 ", "0.2 ", "0.4 ", "0.6 ", "0.8 ", "1 "}, {"0.2 ", "0.4 ", "0.6 ", "0.8 ", "1 "}},
      {0.5f, 1.5f, 0.25f, {"0.5 ", "0.75", "1 ", "1.25", "1.5 "}, {"0.75", "1 ", "1.25", "1.5 "}},
      // no place before the point (both ends below 0.1): a 0 stands for the integer part
      {0.01f, 0.05f, 0.01f, {"0.01", "0.02", "0.03", "0.04", "0.05"}, {"0.02", "0.03", "0.04", "0.05"}},
  };
  for (const Case& c : cases) {
    const AxisNumbers n = numbers_for(c.start, c.stop, c.inc);
    EXPECT_EQ(n.x, c.x) << c.start << ".." << c.stop << " by " << c.inc;
    EXPECT_EQ(n.y, c.y) << c.start << ".." << c.stop << " by " << c.inc;
  }
}

TEST(AxisNumbers, BeyondSixPlacesOrFiveDecimalsTheyTakeExponentForm) {
  const AxisNumbers big = numbers_for(0, 2e6f, 5e5f);
  EXPECT_EQ(big.x, (std::vector<std::string>{"0 ", "5E+05 ", "1E+06 ", "1.5E+06 ", "2E+06 "}));
  const AxisNumbers small = numbers_for(0, 1e-6f, 2e-7f);
  EXPECT_EQ(small.x, (std::vector<std::string>{"0 ", "2E-07 ", "4E-07 ", "6E-07 ", "8E-07 ", "1E-06 "}));
  std::vector<std::string> str;
  int np = 0;
  plot::NUMBH(-1234567.9f, str, 7, 0, np);
  EXPECT_EQ(str, (std::vector<std::string>{"-1", ".2", "34", "57", "E+", "06"}));  // six significant digits
  EXPECT_EQ(np, 6);
}

TEST(AxisNumbers, AreCentredOnTheirTicksAndFollowedByTheLabelEnd) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  set_frame(s.state, 0, 100, -40, 0);
  plot::GRDLB(s.state, s.console, 10, 10, 0, -40, 100, 0, 1.0f, 1.0f);
  const auto lines = lines_of(s.plot_text(path));
  // x number 0: two pairs, moved two character widths left of the tick, 1.1 character
  // heights below the axis: (1.5 - 0.228, 1.2 - 0.165) in.
  EXPECT_EQ(lines[2], "PU;PA  1291,  1051;");
  EXPECT_EQ(lines[3], "LB  0 ");
  EXPECT_EQ(lines[4], std::string(" ") + plot::kEtx);
  // y number -30 (the first, none at -40): 0.3 character heights left of the axis,
  // centred on the division reading upward: y = 1.2 + 1.25 - 2 * 0.114 + 0.057 = 2.279 in.
  const auto up = std::find(lines.begin(), lines.end(), " DI0.,1.");
  ASSERT_NE(up, lines.end());
  EXPECT_EQ(*(up + 1), "PU;PA  1478,  2315;");
  EXPECT_EQ(*(up + 2), "LB-30 ");
  // Afterwards text reads left to right again and the pen rests at the origin.
  EXPECT_EQ(lines[lines.size() - 2], " DI1.,0.");
  EXPECT_EQ(lines.back(), "PU;PA     0,     0;");
}

TEST(AxisNumbers, AWrongWayIncrementStopsAtTheLimitOfOneHundred) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  set_frame(s.state, 0, 100, 0, 100);
  plot::GRDLB(s.state, s.console, -10, 10, 0, 0, 100, 100, 1.0f, 1.0f);
  EXPECT_EQ(s.transcript(), "  Number of X-axis labels exceeds 100\n");
  const std::string text = s.plot_text(path);
  std::size_t labels = 0;
  for (const std::string& line : lines_of(text)) labels += line.rfind("LB", 0) == 0;
  EXPECT_EQ(labels, 101u);
  EXPECT_EQ(text.find("DI0.,1."), std::string::npos);  // no y numbers
}

TEST(Ticks, XAxisHasMajorAndMinorTicks) {
  PlotSession s;
  const std::string path = s.open_plot();
  set_frame(s.state, 0, 100, 0, 10);
  plot::XSCALE(s.state, 0, 10, 100);
  const auto lines = lines_of(s.plot_text(path));
  // The axis line, 11 major ticks 0.2 in. long, 90 minor ticks 0.1 in. long, a pen lift.
  ASSERT_EQ(lines.size(), 1u + 2u + 2u * 11u + 2u * 90u + 1u);
  EXPECT_EQ(lines[1], "PU;PA  1524,  1219;");
  EXPECT_EQ(lines[2], "PD;PA  9144,  1219;");
  EXPECT_EQ(lines[4], "PD;PA  1524,  1422;");  // major tick at the start: 1.4 in. -> 1422
  EXPECT_EQ(lines[24], "PD;PA  9144,  1422;");  // the 11th at the end
  EXPECT_EQ(lines[25], "PU;PA  1600,  1219;");  // first minor tick at 1 (0.075 in. along)
  EXPECT_EQ(lines[26], "PD;PA  1600,  1320;");
}

TEST(Ticks, YAxisHasTicksPointingIntoTheFrame) {
  PlotSession s;
  const std::string path = s.open_plot();
  set_frame(s.state, 0, 100, -40, 0);
  plot::YSCALE(s.state, -40, 10, 0);
  const auto lines = lines_of(s.plot_text(path));
  // 5 major ticks, 4 * 9 minor ticks (increment 10: 10 divisions).
  ASSERT_EQ(lines.size(), 1u + 2u + 2u * 5u + 2u * 36u + 1u);
  EXPECT_EQ(lines[2], "PD;PA  1524,  6298;");
  EXPECT_EQ(lines[4], "PD;PA  1727,  1219;");  // x = 1.7 in.
}

TEST(Grid, LinesEveryIncrementTheLastOnTheFarEdge) {
  PlotSession s;
  const std::string path = s.open_plot();
  set_frame(s.state, 0, 100, -40, 0);
  s.state.plotif.pinc = 0.0f;
  plot::GRIDL(s.state, s.console, 10, 10, 0, -40, 100, 0, 1);
  const auto lines = lines_of(s.plot_text(path));
  // Frame (5 moves), 10 vertical lines top to bottom, 4 horizontal lines right to left,
  // then the pen lifted at the last one.
  ASSERT_EQ(lines.size(), 1u + 5u + 2u * 10u + 2u * 4u + 1u);
  EXPECT_EQ(lines[6], "PU;PA  2286,  6298;");   // x = 10: 1.5 + 0.75 in.
  EXPECT_EQ(lines[7], "PD;PA  2286,  1219;");
  EXPECT_EQ(lines[24], "PU;PA  9144,  6298;");  // x = 100, on the right edge
  EXPECT_EQ(lines[26], "PU;PA  9144,  2489;");  // y = -30: 1.2 + 1.25 in.
  EXPECT_EQ(lines[27], "PD;PA  1524,  2489;");
  EXPECT_EQ(lines.back(), "PU;PA  9144,  6298;");
  EXPECT_EQ(s.transcript(), "");
}

TEST(Grid, AZeroIncrementEndsAtOneHundredLinesWithAMessage) {
  PlotSession s;
  const std::string path = s.open_plot();
  set_frame(s.state, 0, 100, 0, 100);
  s.state.plotif.pinc = 0.0f;
  plot::GRIDL(s.state, s.console, 0, 10, 0, 0, 100, 100, 1);
  EXPECT_EQ(s.transcript(), "  Grid Error: more than 100 lines\n");
  EXPECT_EQ(lines_of(s.plot_text(path)).size(), 1u + 5u + 2u * 100u);  // no horizontal lines
}

TEST(AxisTitles, CentredBelowAndLeftOfTheFrame) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  set_frame(s.state, 0, 100, 0, 100);
  plot::XNAME(s.state, "Theta (deg)", 11);
  plot::YNAME(s.state, "dB\x03SP5;", 7);
  plot::XNAME(s.state, "", 0);
  const std::string etx = std::string(" ") + plot::kEtx;
  // x: (5.25 - 11 * 0.057, 1.2 - 0.375) in.; y: (1.5 - 0.255, (7.4 - 7 * 0.114) / 2) in.
  const std::vector<std::string> want = {"IN;", "SP1;", "PU;PA  4697,   838;", "LBTheta (deg)", etx,
                                         "PU;PA  1265,  3353;", " DI0.,1.", "LBdB SP5;", etx, " DI1.,0.",
                                         "PU;PA  5334,   838;", "LB", etx};
  EXPECT_EQ(lines_of(s.plot_text(path)), want);
}

}  // namespace
