// pattern2svg: survey pattern files as colour maps in their own coordinates, cut
// listings as level plots; the pictures are checked through their SVG elements.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;

struct Cell {
  double x, y, w, h;
  std::string fill;
  bool operator==(const Cell&) const = default;
};

std::vector<Cell> cells_of(const std::string& svg) {
  std::vector<Cell> out;
  const std::size_t begin = svg.find("<g class=\"cells\"");
  const std::size_t end = svg.find("</g>", begin);
  const std::string part = svg.substr(begin, end - begin);
  const std::regex rect(R"re(<rect x="([^"]*)" y="([^"]*)" width="([^"]*)" height="([^"]*)" fill="([^"]*)"/>)re");
  for (auto it = std::sregex_iterator(part.begin(), part.end(), rect); it != std::sregex_iterator(); ++it) {
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  }
  std::sort(out.begin(), out.end(), [](const Cell& a, const Cell& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return out;
}

// A survey line as the programs write it: "(F8.2,F8.2,F9.2,F9.2)".
std::string line(double a, double b, double db, double phase) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.2f%8.2f%9.2f%9.2f\n", a, b, db, phase);
  return buf;
}

// A 3 x 2 grid over (x, y) = (phi 0..90, theta 0..30), or (az, el), with its peak at
// (45, 30) and one point without field; written with the columns in either order.
std::string survey(const std::string& header, bool x_first) {
  std::string text = header.empty() ? "" : header + "\n";
  const double level[2][3] = {{10.0, 12.5, -240.0}, {8.0, 16.99, 11.0}};
  if (x_first) {
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) text += line(45.0 * i, 30.0 * j, level[j][i], 90.0);
  } else {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) text += line(30.0 * j, 45.0 * i, level[j][i], 90.0);
  }
  return text;
}

TEST(Pattern2svg, SurveyMapPutsEachPointInItsCellWhateverTheColumnOrder) {
  ScratchDir dir;
  struct Pair {
    std::string header_a, header_b;  // the same survey in the two column orders
    std::string peak;
  };
  const Pair pairs[] = {
      {"   Phi    Theta   Amplitude  Phase", "  Theta    Phi    Amplitude  Phase",
       "Peak 16.99 dB (phase 90.00 deg) at Phi = 45.00, Theta = 30.00"},
      {" Azimuth Elevat.  Amplitude  Phase", " Elevat. Azimuth  Amplitude  Phase",
       "Peak 16.99 dB (phase 90.00 deg) at Az = 45.00, El = 30.00"},
  };
  for (const Pair& p : pairs) {
    test_support::write_text(dir.file("a.pat"), survey(p.header_a, true));
    test_support::write_text(dir.file("b.pat"), survey(p.header_b, false));
    const auto ra = run_tool(dir.path().string(), "pattern2svg", {"a.pat"});
    const auto rb = run_tool(dir.path().string(), "pattern2svg", {"b.pat"});
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    const std::string a = test_support::read_text(dir.file("a.svg")), b = test_support::read_text(dir.file("b.svg"));
    const std::vector<Cell> cells = cells_of(a);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells_of(b), cells) << p.header_b;
    EXPECT_TRUE(contains(a, p.peak)) << a;
    EXPECT_TRUE(contains(b, p.peak)) << b;

    // Cells side by side: three across, two up, the same size (sorted left to right,
    // top to bottom).
    EXPECT_DOUBLE_EQ(cells[0].x, cells[1].x);
    EXPECT_NEAR(cells[1].y - cells[0].y, cells[0].h - 0.3, 1e-6);
    EXPECT_NEAR(cells[2].x - cells[0].x, cells[0].w - 0.3, 1e-6);
    // The peak takes the top colour of the scale and is ringed; the point without
    // field and everything 40 dB or more below the peak the bottom colour.
    const std::regex ring(R"re(<circle cx="([^"]*)" cy="([^"]*)" r="9" stroke="white")re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(a, m, ring));
    const double cx = std::stod(m[1]), cy = std::stod(m[2]);
    int ringed = 0;
    for (const Cell& c : cells) {
      if (cx > c.x && cx < c.x + c.w && cy > c.y && cy < c.y + c.h) {
        ++ringed;
        EXPECT_EQ(c.fill, "#fde725");
        EXPECT_EQ(c.x, cells[2].x);  // the middle column, 45 degrees across
        EXPECT_EQ(c.y, cells[0].y);  // the top row, 30 degrees up
      }
    }
    EXPECT_EQ(ringed, 1);
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return c.fill == "#440154"; }), 1);
  }
}

TEST(Pattern2svg, DrawsEverySurveyTheSurveyTestsKeepAsGolden) {
  const std::filesystem::path golden = std::filesystem::path(PA_SOURCE_DIR) / "tests/driver/golden";
  ASSERT_TRUE(std::filesystem::exists(golden)) << "no golden pattern files in " << golden;
  for (const auto& entry : std::filesystem::directory_iterator(golden)) {
    if (entry.path().extension() != ".pat") continue;
    ScratchDir dir;
    const std::string text = test_support::read_text(entry.path().string());
    test_support::write_text(dir.file("g.pat"), text);
    const auto r = run_tool(dir.path().string(), "pattern2svg", {"g.pat", "--survey"});
    ASSERT_EQ(r.status, 0) << entry.path() << r.err;
    EXPECT_EQ(r.err, "") << entry.path();
    // One cell per data line: every line but a header is 34 characters of four numbers.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const bool header = text.find("Amplitude") != std::string::npos;
    EXPECT_EQ(cells_of(test_support::read_text(dir.file("g.svg"))).size(), lines - (header ? 1 : 0)) << entry.path();
  }
}

TEST(Pattern2svg, UvSurveyWithoutHeaderGreysTheInvisibleCorners) {
  ScratchDir dir;
  std::string text;
  for (int v = -1; v <= 1; ++v)
    for (int u = -1; u <= 1; ++u) text += line(u, v, (u * u + v * v > 1) ? -240.0 : 3.0 - u * u - v * v, 0.0);
  test_support::write_text(dir.file("uv.pat"), text);
  const auto r = run_tool(dir.path().string(), "pattern2svg", {"uv.pat", "--coords", "u-v", "-o", "uv.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = test_support::read_text(dir.file("uv.svg"));
  const std::vector<Cell> cells = cells_of(svg);
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const Cell& c) { return c.fill == "#d9d9d9"; }), 4);
  EXPECT_TRUE(contains(svg, "u (direction cosine)"));
  EXPECT_TRUE(contains(svg, "<ellipse"));  // the unit circle

  // Without a header nor --coords the axes are the file's columns.
  const auto plain = run_tool(dir.path().string(), "pattern2svg", {"uv.pat", "-o", "-"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(contains(plain.out, ">first column<"));
  EXPECT_FALSE(contains(plain.out, "#d9d9d9\"/>"));
}

TEST(Pattern2svg, CutListingsBecomeLevelCurvesOnePerCut) {
  ScratchDir dir;
  // A bare listing, as copied from the console.
  test_support::write_text(dir.file("cut.txt"), " -10.00    12.00    10.00\n   0.00    15.00     0.00\n  10.00  -240.00     0.00\n");
  const auto r = run_tool(dir.path().string(), "pattern2svg", {"cut.txt", "--range", "20"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = test_support::read_text(dir.file("cut.svg"));
  const std::regex poly(R"re(<polyline fill="none" stroke="[^"]*"(?: stroke-dasharray="[^"]*")? stroke-width="1.8" stroke-linejoin="round" points="([^"]*)"/>)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, poly)) << svg;
  // Scale 0 to 20 dB (the peak, 15 dB, rounded up to 5 dB with a 1 dB margin) over 420
  // pixels from y = 100, angles -10 to 10 over 760 pixels from x = 90; -240 dB sits on
  // the bottom edge.
  EXPECT_EQ(m[1].str(), "90,268 470,205 850,520");
  EXPECT_TRUE(contains(svg, "Peak 15.00 dB"));

  // A report with two cuts among other lines.
  test_support::write_text(dir.file("run.out"),
                           "\n Array: a.arr\n Number of elements:    4 File Frequency (GHz):   10.0000\n\n"
                           " Theta =    30.00\n\n   Phi   Amplitude  Phase\n   0.00    10.00     0.00\n"
                           "  90.00     9.00     0.00\n 180.00     8.00     0.00\n"
                           "\n Phi =     0.00\n\n  Theta  Amplitude  Phase\n -90.00     1.00     0.00\n   0.00    11.00     0.00\n"
                           " Coupled Elements Efficiency dB:   -0.12\n   5.00     1.00     1.00\n");
  const auto rep = run_tool(dir.path().string(), "pattern2svg", {"run.out", "-o", "-", "--phase"});
  ASSERT_EQ(rep.status, 0) << rep.err;
  EXPECT_EQ(std::distance(std::sregex_iterator(rep.out.begin(), rep.out.end(), poly), std::sregex_iterator()), 4);  // levels and phases
  EXPECT_TRUE(contains(rep.out, ">Theta = 30.00 (3 points)<"));
  EXPECT_TRUE(contains(rep.out, ">Phi = 0.00 (2 points)<"));  // the line after the efficiency is not a cut point
  EXPECT_TRUE(contains(rep.out, ">Angle (deg)<"));
}

TEST(Pattern2svg, NamesTheLineItCannotReadAndTheOptionItCannotTake) {
  ScratchDir dir;
  test_support::write_text(dir.file("over.pat"), "   Phi    Theta   Amplitude  Phase\n" + line(0, 0, 1, 0) +
                                                     "    5.00    0.00 ********     0.00\n" + line(10, 0, 2, 0));
  const auto over = run_tool(dir.path().string(), "pattern2svg", {"over.pat", "-o", "over.svg"});
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_TRUE(contains(over.err, "over.pat, line 3: a value overflowed its field (asterisks); the point is left out")) << over.err;
  EXPECT_EQ(cells_of(test_support::read_text(dir.file("over.svg"))).size(), 2u);

  test_support::write_text(dir.file("bad.pat"), "   Phi    Theta   Amplitude  Phase\n" + line(0, 0, 1, 0) + "    5.00    0.00     abc     0.00\n");
  test_support::write_text(dir.file("words.txt"), "nothing to see\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"bad.pat"}, 1, "bad.pat, line 3: not a survey line (four numbers: two coordinates, dB, phase)"},
      {{"words.txt"}, 1, "'words.txt' is neither a survey pattern file nor a cut listing"},
      {{"words.txt", "--cut"}, 1, "words.txt, line 1: not a cut line (three numbers: angle, dB, phase)"},
      {{"none.pat"}, 1, "cannot open 'none.pat'"},
      {{"bad.pat", "--coords", "x-y"}, 2, "--coords must be phi-theta, theta-phi, az-el, el-az or u-v"},
      {{"bad.pat", "--range", "0"}, 2, "--range must be above 0 dB"},
  };
  for (const Case& c : cases) {
    const auto r = run_tool(dir.path().string(), "pattern2svg", c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
}

}  // namespace
