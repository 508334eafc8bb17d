// runreport's section of a run over a frequency band: from band_reflection.csv and
// band_gain.csv it states where the VSWR stays at or below 2 (checked against a hand-made
// table whose crossings are known by hand), shows the band pictures (drawing them, whole,
// when the folder has none, and leaving the run's own alone) and says why a table that
// cannot be read is not shown; a band study asking for pictures writes them itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run_program.hpp"
#include "svg/canvas_check.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

void copy_fixture(const ScratchDir& dir) {
  const std::string folder = std::string(PA_SOURCE_DIR) + "/tests/svg/band_tables/";
  for (const char* name : {"band_reflection.csv", "band_gain.csv"}) write_text(dir.file(name), read_text(folder + name));
}

// The table's traces are straight in frequency either side of their minimum (its '#'
// lines): VSWR = 2 at 10 -+ 0.1 GHz for the isolated patch, 10 -+ 0.09 for the worst
// element at broadside, 10.05 -+ 0.08 for the worst at theta 30; the worst over both is
// the larger at each computed frequency, crossing 2 at 9.95 + 0.1 x 0.2 / 0.6 = 9.983 and
// at 10.05 + 0.1 x 0.4 / 1.0 = 10.09 GHz; the page gives the edges to 1 MHz, the widths to 1 MHz.
TEST(RunreportBand, StatesTheBandsWhereTheVswrIsAtMostTwoAndDrawsThePictures) {
  ScratchDir dir;
  copy_fixture(dir);
  const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("index.html"));
  for (const char* said :
       {"<h2>Across the band</h2>", "<a href=\"#band\">Across the band</a>",
        "The run at 8 frequencies from 9.65 to 10.35&nbsp;GHz, steered by phase shifters set at 10 GHz.",
        "<tr><td>isolated patch</td><td>9.9 to 10.1 GHz (200 MHz)</td></tr>",
        "<tr><td>worst element, scan theta = 0, phi = 0 deg</td><td>9.91 to 10.09 GHz (180 MHz)</td></tr>",
        "<tr><td>worst element, scan theta = 30, phi = 0 deg</td><td>9.97 to 10.13 GHz (160 MHz)</td></tr>",
        "<tr><td>worst element over every scan direction</td><td>9.983 to 10.09 GHz (107 MHz)</td></tr>",
        "<img src=\"band_vswr.svg\"", "<img src=\"band_gain.svg\"", "Drawn by runreport from the band tables"})
    EXPECT_TRUE(contains(page, said)) << said;
  // The VSWR picture before the gain's; neither among the other pictures.
  EXPECT_LT(page.find("<img src=\"band_vswr.svg\""), page.find("<img src=\"band_gain.svg\""));
  EXPECT_FALSE(contains(page, "<h2>Other pictures</h2>"));
  // The pictures drawn keep their text on the canvas and say the bands too.
  for (const char* name : {"band_vswr.svg", "band_gain.svg"}) {
    const std::string svg = read_text(dir.file(name));
    const svg_check::Rendered drawn = svg_check::render_with_margin(svg, dir.path().string());
    ASSERT_TRUE(drawn.ok) << name;
    EXPECT_EQ(svg_check::ink_outside_canvas(drawn), 0) << name;
  }
  EXPECT_TRUE(contains(read_text(dir.file("band_vswr.svg")), "isolated patch; VSWR &lt;= 2: 9.9 to 10.1 GHz (200 MHz)"));
  // A second run finds the pictures there and draws nothing.
  const std::string marked = read_text(dir.file("band_vswr.svg")) + "<!-- the run's own -->\n";
  write_text(dir.file("band_vswr.svg"), marked);
  ASSERT_EQ(run_tool(dir.path().string(), "runreport", {"."}).status, 0);
  EXPECT_EQ(read_text(dir.file("band_vswr.svg")), marked);
  EXPECT_FALSE(contains(read_text(dir.file("index.html")), "Drawn by runreport"));
}

TEST(RunreportBand, ATableThatCannotBeReadIsNamedAndNothingIsDrawn) {
  ScratchDir dir;
  write_text(dir.file("band_reflection.csv"), "# a table\nfrequency_ghz,element,element_index,theta_deg,phi_deg,gamma_abs,vswr,return_loss_db\n"
                                              "10,worst,1,0,0,0.2,one and a half,14\n");
  const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(read_text(dir.file("index.html")),
                       "<p class=\"warning\">band_reflection.csv line 3: column &#39;vswr&#39; = &#39;one and a half&#39; is not a number</p>"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("band_vswr.svg")));
}


// A band study of 2 x 2 textbook patches (the worked example's patch and steering, 41
// frequencies) asking for pictures: arraystudy writes band_vswr.svg and band_gain.svg,
// whose isolated patch has the band docs/analyses.md gives the lone patch (9.748 to 10.265
// GHz, from its own sweep), titled with the phase shifters; four directions are too few
// for a map; runreport shows them as they are.
const char* const kBandStudy = R"(
[array]
rows = 2
columns = 2
dx = 15.0
dy = 15.0
unit = "mm"
frequency_ghz = 10.0

[element]
model = "rect_patch"

[element.patch]
eps_r = 2.2
height_mm = 1.588
tan_delta = 0.0009
conductivity = 5.8e7
design_ghz = 10.0
feed_mm = 3.123

[frequency]
start_ghz = 9.5
stop_ghz = 10.5
points = 41

[steering]
device = "phase_shifters"

[scan]
directions = [[0, 0], [30, 0]]

[output]
folder = "band"
formats = ["csv", "svg"]
)";

TEST(RunreportBand, ABandStudyDrawsItsPicturesAndThePageShowsThem) {
  ScratchDir dir;
  write_text(dir.file("band.toml"), kBandStudy);
  const e2e::RunResult study = run_tool(dir.path().string(), "arraystudy", {"--quiet", "band.toml"});
  ASSERT_EQ(study.status, 0) << study.err;
  const std::string vswr = read_text(dir.file("band/band_vswr.svg"));
  EXPECT_TRUE(contains(vswr, "isolated patch; VSWR &lt;= 2: 9.748 to 10.265 GHz (517 MHz)"));
  EXPECT_TRUE(contains(vswr, "VSWR against frequency, phase shifters set at 10 GHz"));
  EXPECT_TRUE(contains(read_text(dir.file("band/band_gain.svg")), "Beam direction against frequency, phase shifters set at 10 GHz"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("band/band_active_vswr.svg")));
  for (const char* name : {"band/band_vswr.svg", "band/band_gain.svg"}) {
    const svg_check::Rendered drawn = svg_check::render_with_margin(read_text(dir.file(name)), dir.path().string());
    ASSERT_TRUE(drawn.ok) << name;
    EXPECT_EQ(svg_check::ink_outside_canvas(drawn), 0) << name;
  }
  ASSERT_EQ(run_tool(dir.file("band"), "runreport", {"."}).status, 0);
  const std::string page = read_text(dir.file("band/index.html"));
  EXPECT_TRUE(contains(page, "<tr><td>isolated patch</td><td>9.748 to 10.265 GHz (517 MHz)</td></tr>"));
  EXPECT_TRUE(contains(page, "<img src=\"band_vswr.svg\""));
  EXPECT_FALSE(contains(page, "Drawn by runreport"));
}

}  // namespace
