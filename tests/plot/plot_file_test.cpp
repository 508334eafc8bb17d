// The plot file and its primitives: initialisation, page positions in plotter units,
// pens, dash patterns, the character size, trace legends and clamping to an axis.
#include "plot/plot_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "plot_fixtures.hpp"

namespace {

using plot_test::lines_of;
using plot_test::PlotSession;

// The plotter position of a move line.
struct Position {
  int x = 0;
  int y = 0;
};

Position position_of(const std::string& line) {
  Position p;
  EXPECT_EQ(std::sscanf(line.c_str() + 5, "%d,%d", &p.x, &p.y), 2) << line;
  return p;
}

TEST(PlotFile, NewFileStartsWithInitialisationAndReplacesThePreviousOne) {
  PlotSession s;
  plot::MOVEAP(s.state, 1, 1.0f, 1.0f);  // no plot file yet: nothing to write to
  EXPECT_FALSE(s.state.file_open());
  const std::string first = s.open_plot("first.hpgl");
  plot::PPEN(s.state, 3);
  const std::string second = s.open_plot("second.hpgl");
  plot::MOVEAP(s.state, -1, 1.0f, 1.0f);
  EXPECT_EQ(test_support::read_text(first), "IN;\nSP3;\n");  // closed and kept
  EXPECT_EQ(s.plot_text(second), "IN;\nPU;PA  1016,  1016;\n");
  EXPECT_TRUE(s.state.file_open());
}

TEST(PlotFile, PagePositionsBecomePlotterUnits) {
  struct Case {
    int ipen;
    float x, y;
    const char* line;
  };
  // 9999 request units span 10160 plotter units; inches become request units by
  // X * 1000 truncated, then plotter units by the exact quotient truncated.
  const Case cases[] = {
      {-1, 1.0f, 1.0f, "PU;PA  1016,  1016;"},
      {1, 1.5f, 1.2f, "PD;PA  1524,  1219;"},
      {1, 9.0f, 6.2f, "PD;PA  9144,  6298;"},    // 6.2 in. is 6199 request units
      {1, 10.0f, 0.0f, "PD;PA 10161,     0;"},
      {-1, 5.1f, 4.0f, "PU;PA  5181,  4064;"},   // 5.1 in. is 5099 request units
      {-1, -1.0f, -0.5f, "PU;PA -1016,  -508;"},
  };
  for (const Case& c : cases) {
    PlotSession s;
    const std::string path = s.open_plot_with_pen();
    plot::MOVEAP(s.state, -1, 0.5f, 0.5f);  // a plot never begins with the pen down
    plot::MOVEAP(s.state, c.ipen, c.x, c.y);
    EXPECT_EQ(lines_of(s.plot_text(path)).back(), c.line) << c.x << ", " << c.y;
  }
  PlotSession s;
  const std::string path = s.open_plot();
  plot::SPLOT(s.state, 1, -1, 1, 0, 0);
  plot::SPLOT(s.state, 1, 1, 1, 9999, 1000);  // the whole window in request units
  plot::MOVEAP(s.state, 0, 2.0f, 2.0f);       // neither up nor down: nothing
  plot::SPLOT(s.state, 7, 1, 1, 0, 0);        // an unknown code: nothing
  EXPECT_EQ(s.plot_text(path), "IN;\nPU;PA     0,     0;\nPD;PA 10159,  1016;\n");
}

TEST(PlotFile, PenNumbersAreOneDigitZeroToNine) {
  PlotSession s;
  const std::string path = s.open_plot();
  for (int pen : {0, 1, 8, 9}) plot::PPEN(s.state, pen);
  EXPECT_THROW(plot::PPEN(s.state, 10), std::logic_error);  // the questions refuse it
  EXPECT_THROW(plot::PPEN(s.state, -1), std::logic_error);
  EXPECT_EQ(s.plot_text(path), "IN;\nSP0;\nSP1;\nSP8;\nSP9;\n");
}

TEST(PlotFile, EveryMoveIsWrittenThoseToWhereThePenStandsToo) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  plot::MOVEAP(s.state, -1, 1.0f, 1.0f);
  plot::MOVEAP(s.state, 1, 1.0f, 1.0f);     // to where the pen stands
  plot::MOVEAP(s.state, 1, 2.0f, 1.0f);
  plot::MOVEAP(s.state, 1, 2.0004f, 1.0f);  // less than one plotter unit further
  plot::MOVEAP(s.state, -1, 2.0f, 1.0f);
  plot::MOVEAP(s.state, 1, 3.0f, 1.0f);
  EXPECT_EQ(s.plot_text(path),
            "IN;\nSP1;\nPU;PA  1016,  1016;\nPD;PA  1016,  1016;\nPD;PA  2032,  1016;\nPD;PA  2032,  1016;\n"
            "PU;PA  2032,  1016;\nPD;PA  3048,  1016;\n");
  EXPECT_EQ(plot_test::hp2xx_problems(path), "");  // hp2xx skips the empty segments, with a warning
}

// The render check passes a plot file with empty segments and pen 9 (which hp2xx draws
// with pen 1), and still catches what would spoil a picture.
TEST(RenderCheck, AcceptsEmptySegmentsAndPenNineOnly) {
  struct Case {
    const char* what;
    const char* plot;
    bool renders;
  };
  const Case cases[] = {
      {"plain lines", "IN;\nSP1;\nPU;PA  1016,  1016;\nPD;PA  2032,  2032;\n", true},
      {"a segment of no length", "IN;\nSP1;\nPU;PA  1016,  1016;\nPD;PA  1016,  1016;\nPD;PA  2032,  2032;\n", true},
      {"pen 9, twice", "IN;\nSP9;\nPU;PA  1016,  1016;\nPD;PA  2032,  2032;\nSP9;\nPD;PA  3048,  2032;\n", true},
      {"a command hp2xx does not know", "IN;\nSP1;\nPU;PA  1016,  1016;\nZZ1;\nPD;PA  2032,  2032;\n", false},
      {"pen 9 and an unknown command", "IN;\nSP9;\nPU;PA  1016,  1016;\nZZ1;\nPD;PA  2032,  2032;\n", false},
  };
  test_support::ScratchDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("check.plt");
    test_support::write_text(path, c.plot);
    EXPECT_EQ(plot_test::hp2xx_problems(path).empty(), c.renders) << c.what << "\n" << plot_test::hp2xx_problems(path);
  }
}

TEST(DashPattern, PensOfOnePeriod) {
  const char* periods[] = {"d", "du", "ddu", "dddu", "ddudu", "ddudud", "ddududu", "ddddudud", "ddddududd"};
  for (int npat = 1; npat <= 9; ++npat) {
    std::string got;
    for (int c = 0; c < npat; ++c) got += plot::pattern_pen(c, npat) == 1 ? 'd' : 'u';
    EXPECT_EQ(got, periods[npat - 1]) << "pattern " << npat;
  }
}

TEST(DashPattern, StepsRunOnAlongAPolylineAndCarryTheRemainder) {
  PlotSession s;
  const std::string path = s.open_plot();
  s.state.plotif.pinc = 0.05f;
  plot::MOVEPP(s.state, -1, 1.0f, 1.0f, 2);
  plot::MOVEPP(s.state, 1, 2.02f, 1.0f, 2);  // 1.02 in.: 20 steps, 0.02 in. left over
  auto lines = lines_of(s.plot_text(path));
  ASSERT_EQ(lines.size(), 1u + 1u + 20u);
  EXPECT_EQ(lines[1], "PU;PA  1016,  1016;");
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(lines[2 + i].substr(0, 2), i % 2 == 0 ? "PD" : "PU") << i;
    // Step i + 1 ends (i + 1) * 0.05 in. from the start (two truncations: up to about two
    // plotter units short).
    EXPECT_NEAR(position_of(lines[2 + i]).x, (1.0 + 0.05 * static_cast<double>(i + 1)) * 1000.0 * 10160.0 / 9999.0,
                2.1);
  }
  // The next call measures from the last full step (2.00 in.), not from 2.02 in.: a
  // target 0.05 in. beyond that step is one more step, pen down again.
  plot::MOVEPP(s.state, 1, 2.05f, 1.0f, 2);
  lines = lines_of(s.plot_text(path));
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines.back().substr(0, 2), "PD");
  EXPECT_NEAR(position_of(lines.back()).x, 2050.0 * 10160.0 / 9999.0, 2.1);
  // A target at the pattern point itself writes nothing.
  plot::MOVEPP(s.state, 1, s.state.pattern.xlast, s.state.pattern.ylast, 2);
  EXPECT_EQ(lines_of(s.plot_text(path)).size(), 23u);
}

TEST(DashPattern, WithoutAStepLengthEachMoveIsOneStep) {
  PlotSession s;
  const std::string path = s.open_plot();
  s.state.plotif.pinc = 0.0f;
  plot::MOVEPP(s.state, -1, 1.0f, 1.0f, 1);
  plot::MOVEPP(s.state, 1, 2.0f, 1.0f, 1);
  plot::MOVEPP(s.state, 1, 2.0f, 2.0f, 1);
  plot::MOVEPP(s.state, 1, 3.0f, 2.0f, 0);  // a pattern below 1 is drawn solid
  EXPECT_EQ(s.plot_text(path),
            "IN;\nPU;PA  1016,  1016;\nPD;PA  2032,  1016;\nPD;PA  2032,  2032;\nPD;PA  3048,  2032;\n");
}

TEST(DashPattern, AStepTooSmallToShortenTheLineDrawsItInOneStep) {
  PlotSession s;
  const std::string path = s.open_plot();
  s.state.plotif.pinc = 1e-9f;
  plot::MOVEPP(s.state, -1, 1.0f, 1.0f, 1);
  plot::MOVEPP(s.state, 1, 6.0f, 1.0f, 1);
  EXPECT_EQ(s.plot_text(path), "IN;\nPU;PA  1016,  1016;\nPD;PA  6096,  1016;\n");
}

TEST(CharacterSize, CellInInchesBecomesTheSizeInCentimetres) {
  PlotSession s;
  const std::string path = s.open_plot();
  plot::LTSIZE(s.state, 0.076f, 0.1f);
  plot::LTSIZE(s.state, 0.114f, 0.15f);
  EXPECT_EQ(s.plot_text(path), "IN;\nSI 0.127, 0.167;\nSI 0.190, 0.250;\n");
  EXPECT_EQ(s.state.plotif.chw, 0.114f);
  EXPECT_EQ(s.state.plotif.chh, 0.15f);
}

TEST(TraceLegend, SampleAndLabelsStandRightOfTheFrame) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  s.state.plotif.xend = 8.7f;
  s.state.plotif.yend = 6.0f;
  s.state.plotif.pinc = 0.05f;
  plot::TRACEL(s.state, 2, 2, std::string(16, ' '), "uncoupled, 4 bits");
  const std::string etx(1, plot::kEtx);
  // Row 2: y = 6.0 - 3 * 0.1 - 0.15 = 5.55 in.; the sample in pattern 2 from
  // x = 8.7 + 1.5 * 0.076 = 8.814 in. towards 8.814 + 9 * 0.05 in. (in single precision
  // the ninth step falls a hair short and stays undrawn); an all-blank upper label is
  // one blank.
  const auto lines = lines_of(s.plot_text(path));
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[2], "SI 0.127, 0.167;");
  EXPECT_EQ(lines[3], "PU;PA  8955,  5638;");
  for (std::size_t i = 4; i <= 11; ++i) EXPECT_EQ(lines[i].substr(0, 2), i % 2 == 0 ? "PD" : "PU") << i;
  EXPECT_EQ(lines[11], "PU;PA  9362,  5638;");
  EXPECT_EQ(lines[12], "PU;PA  9451,  5587;");  // x = 8.814 + 0.45 + 0.038, y = 5.55 - 0.05
  EXPECT_EQ(lines[13], "DI1.,0.;LB ");
  EXPECT_EQ(lines[14], etx);
  EXPECT_EQ(lines[15], "PU;PA  8955,  5485;");  // y = 5.5 - 0.1
  EXPECT_EQ(lines[16], "DI1.,0.;LBuncoupled, 4 bits");
  EXPECT_EQ(lines[17], etx);
  EXPECT_EQ(lines[18], "PU;PA  8955,  5485;");
  EXPECT_EQ(lines[19], "SI 0.190, 0.250;");
  // A diagonal across the page gives the rendered picture the size of a real page.
  plot::MOVEAP(s.state, -1, 0.0f, 0.0f);
  plot::MOVEAP(s.state, 1, 10.0f, 7.5f);
  EXPECT_EQ(s.state.plotif.chw, 0.114f);
}

TEST(TraceLegend, ControlCharactersInALabelBecomeBlanks) {
  PlotSession s;
  const std::string path = s.open_plot_with_pen();
  s.state.plotif.pinc = 0.05f;
  plot::TRACEL(s.state, 1, 1, std::string("RHC\x03PD;") + std::string(9, ' '), "a\tb\x7f");
  const std::string text = s.plot_text(path);
  EXPECT_NE(text.find("DI1.,0.;LBRHC PD;\n"), std::string::npos);
  EXPECT_NE(text.find("DI1.,0.;LBa b \n"), std::string::npos);
  EXPECT_EQ(plot::label_text(std::string("x\x01y\x1fz\x7f~")), "x y z ~");
}

TEST(AxisLimit, ValuesAreHeldInsideTheAxisRange) {
  EXPECT_EQ(plot::PLIMIT(7.0f, 0.0f, 5.0f, 1.0f), 5.0f);
  EXPECT_EQ(plot::PLIMIT(-1.0f, 0.0f, 5.0f, 1.0f), 0.0f);
  EXPECT_EQ(plot::PLIMIT(3.0f, 0.0f, 5.0f, 1.0f), 3.0f);
  EXPECT_EQ(plot::PLIMIT(7.0f, 5.0f, 0.0f, -1.0f), 5.0f);  // a reversed axis
  EXPECT_EQ(plot::PLIMIT(-1.0f, 5.0f, 0.0f, -1.0f), 0.0f);
  EXPECT_EQ(plot::PLIMIT(3.0f, 5.0f, 0.0f, -1.0f), 3.0f);
}

TEST(WholeNumbers, TruncationNeverLeavesTheIntegerRange) {
  EXPECT_EQ(plot::truncate_to_int(6199.9998), 6199);
  EXPECT_EQ(plot::truncate_to_int(-2.7), -2);
  EXPECT_EQ(plot::truncate_to_int(1e30), 2147483647);
  EXPECT_EQ(plot::truncate_to_int(-1e30), -2147483647 - 1);
  EXPECT_EQ(plot::truncate_to_int(std::nan("")), 0);
}

}  // namespace
