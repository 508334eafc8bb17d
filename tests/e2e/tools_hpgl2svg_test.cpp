// hpgl2svg: the SVG picture of a plot file draws exactly the pen strokes and labels that
// the HP-GL says, in the pen's colour, with labels in their direction and size.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "e2e/run_program.hpp"
#include "e2e/utf8_check.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;

struct Segment {
  int pen;
  long x1, y1, x2, y2;
  bool operator==(const Segment&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Segment& s) {
  return os << "pen " << s.pen << " (" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

// The pen-down segments of a plot file in the programs' own line format: "SPn;",
// "PU;PA x,y;" and "PD;PA x,y;" each on a line of its own; other lines move no pen.
std::vector<Segment> segments_of_plot(const std::string& hpgl) {
  std::vector<Segment> out;
  std::istringstream in(hpgl);
  std::string line;
  int pen = 1;
  long x = 0, y = 0;
  const std::regex move(R"(^(PU|PD);PA *(-?\d+), *(-?\d+);$)"), select(R"(^SP(\d);$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, select)) pen = std::stoi(m[1]);
    if (!std::regex_match(line, m, move)) continue;
    const long nx = std::stol(m[2]), ny = std::stol(m[3]);
    if (m[1] == "PD") out.push_back({pen, x, y, nx, ny});
    x = nx;
    y = ny;
  }
  return out;
}

// The segments of the SVG's polylines, y turned back upward.
std::vector<Segment> segments_of_svg(const std::string& svg) {
  std::vector<Segment> out;
  const std::regex polyline(R"re(<polyline class="pen(\d)" stroke="#[0-9a-f]{6}" points="([^"]*)"/>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline); it != std::sregex_iterator(); ++it) {
    const int pen = std::stoi((*it)[1]);
    std::istringstream pts((*it)[2].str());
    std::string p;
    std::vector<std::pair<long, long>> points;
    while (pts >> p) {
      const std::size_t comma = p.find(',');
      points.emplace_back(std::stol(p.substr(0, comma)), -std::stol(p.substr(comma + 1)));
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
      out.push_back({pen, points[i - 1].first, points[i - 1].second, points[i].first, points[i].second});
    }
  }
  return out;
}

struct Label {
  int pen;
  double x, y, font_size, length, rotation;
  std::string text;
};

std::vector<Label> labels_of_svg(const std::string& svg) {
  std::vector<Label> out;
  const std::regex text(
      R"re(<text class="pen(\d)" fill="#[0-9a-f]{6}" x="([^"]*)" y="([^"]*)" font-size="([^"]*)" textLength="([^"]*)" lengthAdjust="spacingAndGlyphs"(?: transform="rotate\(([^ ]*) [^)]*\)")? xml:space="preserve">([^<]*)</text>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    out.push_back({std::stoi(m[1]), std::stod(m[2]), -std::stod(m[3]), std::stod(m[4]), std::stod(m[5]),
                   m[6].matched ? std::stod(m[6]) : 0.0, m[7]});
  }
  return out;
}

// A plot file text with '~' standing for ETX, the label terminator (code 3).
std::string with_etx(std::string text) {
  for (char& c : text)
    if (c == '~') c = '\x03';
  return text;
}

TEST(Hpgl2svg, DrawsTheStrokesAndLabelsThePlotFileHolds) {
  const std::string plot = with_etx(
      "IN;\n"
      "SP1;\n"
      "PU;PA  1016,  1016;\n"
      "PD;PA  1524,  1219;\n"
      "PD;PA  9144,  6298;\n"
      "PU;PA     0,     0;\n"
      "SP3;\n"
      "PD;PA   100,     0;\n"
      "PU;PA   200,     0;\n"
      "PD;PA   300,     0;\n"
      "SI 0.190, 0.250;\n"
      "PU;PA  2000,  3000;\n"
      "LBTitle\n"
      " ~\n"
      "PU;PA  1000,  2000;\n"
      " DI0.,1.\n"
      "LB-30 \n"
      " ~\n"
      " DI1.,0.\n"
      " DI 0,-1;\n"
      "PU;PA  6000,  4000;\n"
      "LB15~;\n"
      "SP2;\n"
      "PU;PA  9753,  4285;\n"
      "DI0.,-1.,;LBLength:   0.900 cm ~;\n"
      "XT1;\n"
      "PD;PA******,  1016;\n");
  ScratchDir dir;
  test_support::write_text(dir.file("small.plt"), plot);
  const auto r = run_tool(dir.path().string(), "hpgl2svg", {"small.plt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = test_support::read_text(dir.file("small.svg"));

  const std::vector<Segment> expected = {{1, 1016, 1016, 1524, 1219}, {1, 1524, 1219, 9144, 6298},
                                         {3, 0, 0, 100, 0}, {3, 200, 0, 300, 0}};
  EXPECT_EQ(segments_of_svg(svg), expected);
  EXPECT_EQ(segments_of_plot(plot), expected);  // the reference reading agrees

  const std::vector<Label> labels = labels_of_svg(svg);
  ASSERT_EQ(labels.size(), 4u) << svg;
  // SI 0.19 x 0.25 cm is 76 x 100 plotter units; each character takes 1.5 widths.
  EXPECT_EQ(labels[0].text, "Title");  // the line end and blank before ETX draw nothing
  EXPECT_DOUBLE_EQ(labels[0].x, 2000);
  EXPECT_DOUBLE_EQ(labels[0].y, 3000);
  EXPECT_DOUBLE_EQ(labels[0].length, 5 * 1.5 * 76);
  EXPECT_EQ(labels[0].rotation, 0.0);
  EXPECT_EQ(labels[1].text, "-30");
  EXPECT_EQ(labels[1].rotation, -90.0);  // reads upward on the page
  EXPECT_EQ(labels[2].text, "15");
  EXPECT_EQ(labels[2].rotation, 90.0);  // reads downward
  EXPECT_DOUBLE_EQ(labels[2].x, 6000);
  EXPECT_EQ(labels[3].text, "Length:   0.900 cm");
  EXPECT_EQ(labels[3].pen, 2);
  EXPECT_EQ(labels[3].rotation, 90.0);
  for (const Label& l : labels) EXPECT_NEAR(l.font_size * 0.73, 100.0, 0.01);

  EXPECT_TRUE(contains(r.err, "XT (1 time) is not drawn")) << r.err;
  EXPECT_TRUE(contains(r.err, "line 27: PA has a parameter that is not a number: '******'")) << r.err;
  EXPECT_TRUE(contains(r.err, "line 27: PA has an odd number of coordinates")) << r.err;
}

// The picture is declared UTF-8: labels in Latin-1 or cut inside a character must not
// make it unreadable; each byte that is not well-formed UTF-8 shows as U+FFFD, and a
// well-formed character stays as it is.
TEST(Hpgl2svg, LabelsThatAreNotUtf8GiveAValidPicture) {
  const std::string plot = with_etx(
      "IN;\nSP1;\n"
      "PU;PA  1000,  1000;\nLBGain 3 \xB0 Latin-1 ~\n"     // a Latin-1 degree sign
      "PU;PA  1000,  2000;\nLBcut \xE2\x82 ~\n"           // a euro sign cut after two bytes
      "PU;PA  1000,  3000;\nLBwhole \xC2\xB0 ~\n"         // a degree sign in UTF-8
      "PU;PA  1000,  4000;\nPD;PA  2000,  4000;\n");
  ScratchDir dir;
  test_support::write_text(dir.file("l1.plt"), plot);
  const auto r = run_tool(dir.path().string(), "hpgl2svg", {"l1.plt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = test_support::read_text(dir.file("l1.svg"));
  EXPECT_TRUE(e2e::valid_utf8(svg));
  EXPECT_NE(svg.find("Gain 3 \xEF\xBF\xBD Latin-1"), std::string::npos) << svg;
  EXPECT_NE(svg.find("cut \xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << svg;
  EXPECT_NE(svg.find("whole \xC2\xB0"), std::string::npos) << svg;
}

TEST(Hpgl2svg, RendersPolarAndRectangularPlotsStrokeForStroke) {
  struct Case {
    const char* file;
    std::size_t labels;
    double rotation;  // of the labels, all but `horizontal` of them
    std::size_t horizontal;
  };
  // Polar: 13 angle numbers, 3 level numbers and 4 driver labels, all reading downward.
  // Rectangular: 7 x numbers, 2 trace labels, x title and two titles horizontal; 4 y
  // numbers and the y title reading upward.
  for (const Case& c : {Case{"polar.plt", 20, 90.0, 0}, Case{"rect.plt", 17, -90.0, 12}}) {
    ScratchDir dir;
    const std::string plot = test_support::read_text(std::string(PA_SOURCE_DIR) + "/tests/e2e/data/tools/" + c.file);
    test_support::write_text(dir.file(c.file), plot);
    const auto r = run_tool(dir.path().string(), "hpgl2svg", {c.file, "-o", "out.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << c.file;
    const std::string svg = test_support::read_text(dir.file("out.svg"));
    const std::vector<Segment> want = segments_of_plot(plot);
    EXPECT_GT(want.size(), 300u) << c.file;
    EXPECT_EQ(segments_of_svg(svg), want) << c.file;
    const std::vector<Label> labels = labels_of_svg(svg);
    EXPECT_EQ(labels.size(), c.labels) << c.file;
    std::size_t horizontal = 0;
    for (const Label& l : labels) {
      if (l.rotation == 0.0) ++horizontal;
      else EXPECT_EQ(l.rotation, c.rotation) << c.file << ": " << l.text;
    }
    EXPECT_EQ(horizontal, c.horizontal) << c.file;
  }
}

TEST(Hpgl2svg, DrawsThePlottingLibrarysGoldenPlotFilesWithoutComplaint) {
  const std::filesystem::path golden = std::filesystem::path(PA_SOURCE_DIR) / "tests/plot/golden";
  if (!std::filesystem::exists(golden)) GTEST_SKIP() << "no golden plot files";
  for (const auto& entry : std::filesystem::directory_iterator(golden)) {
    if (entry.path().extension() != ".hpgl") continue;
    ScratchDir dir;
    const std::string plot = test_support::read_text(entry.path().string());
    test_support::write_text(dir.file("g.hpgl"), plot);
    const auto r = run_tool(dir.path().string(), "hpgl2svg", {"g.hpgl"});
    ASSERT_EQ(r.status, 0) << entry.path() << r.err;
    EXPECT_EQ(r.err, "") << entry.path();
    const std::string svg = test_support::read_text(dir.file("g.svg"));
    EXPECT_EQ(segments_of_svg(svg), segments_of_plot(plot)) << entry.path();
  }
}

TEST(Hpgl2svg, TurnsThePageAndRefusesWhatIsNotAPlot) {
  ScratchDir dir;
  test_support::write_text(dir.file("p.plt"), with_etx("IN;\nSP1;\nPU;PA  1000,     0;\nPD;PA  2000,     0;\n DI 0,-1;\nLBA~;\n"));
  const auto turned = run_tool(dir.path().string(), "hpgl2svg", {"p.plt", "--turn", "1", "-o", "-"});
  ASSERT_EQ(turned.status, 0) << turned.err;
  // A quarter turn counterclockwise: (x, y) becomes (-y, x); downward text reads left to right.
  EXPECT_EQ(segments_of_svg(turned.out), (std::vector<Segment>{{1, 0, 1000, 0, 2000}}));
  ASSERT_EQ(labels_of_svg(turned.out).size(), 1u);
  EXPECT_EQ(labels_of_svg(turned.out)[0].rotation, 0.0);

  test_support::write_text(dir.file("text.txt"), "just some words\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"none.plt"}, 1, "cannot open the plot file 'none.plt'"},
      {{"text.txt"}, 1, "'text.txt' holds no HP-GL instruction that can be drawn"},
      {{"p.plt", "--width", "x"}, 2, "option --width: 'x' is not a number"},
      {{"p.plt", "--bogus"}, 2, "unknown option '--bogus'"},
      {{}, 2, "name the plot file to draw"},
  };
  for (const Case& c : cases) {
    const auto r = run_tool(dir.path().string(), "hpgl2svg", c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
}

TEST(Hpgl2svg, WritesAPngWhenTheConverterIsInstalled) {
  if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  ScratchDir dir;
  test_support::write_text(dir.file("p.plt"), "IN;\nSP2;\nPU;PA     0,     0;\nPD;PA  2000,  1000;\n");
  const auto r = run_tool(dir.path().string(), "hpgl2svg", {"p.plt", "--png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test_support::read_text(dir.file("p.png")).substr(1, 3), "PNG");
}

}  // namespace
