// Every picture the tools write, rendered as a reader sees it (rsvg-convert): nothing it
// draws, no legend and no label, runs off its canvas.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"
#include "svg/canvas_check.hpp"
#include "test_support.hpp"

namespace {

using e2e::run_tool;
using test_support::ScratchDir;

// A 5 x 5 array, so element numbers run from 1 to 25. "svg" must stay among the formats, or the
// study gives this test no picture to check; the pictures go under "out", which is why the folder
// is walked recursively below.
const char* const kStudy = R"(
[array]
rows = 5
columns = 5
dx = 0.6
dy = 0.6
frequency_ghz = 10.0
taper_x = "taylor:30:4"
taper_y = "taylor:30:4"

[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 3

[scan]
theta = [0, 60, 15]
phi = [0, 90, 90]

[analyses.active_reflection]
elements = [1, 3, 7, 13]

[analyses.embedded_patterns]
elements = [1, 13]
theta = [-90, 90, 3]

[analyses.beam_figures]

[analyses.infinite_array]

[output]
folder = "out"
formats = ["csv", "svg"]
)";

// One command line of the test. `args` must not be empty: args[0] is printed when the run fails.
struct ToolRun {
  std::string tool;
  std::vector<std::string> args;
};

TEST(Pictures, EveryPictureOfTheToolsKeepsItsTextOnTheCanvas) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  test_support::write_text(dir.file("study.toml"), kStudy);
  const std::vector<std::string> model = {"--model", "veskan", "--units", "3", "--length", "0.9", "--points", "3"};
  // Puts the element model after the first three arguments, so {"reflection", "--array", "a.znt",
  // "--cut", "45"} becomes reflection --array a.znt --model veskan ... --cut 45. A list of fewer
  // than three would make the insert position invalid.
  const auto with_model = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 3, model.begin(), model.end());
    return args;
  };
  // The order matters: mkarray writes the a.znt that the arrayscan runs read. Each --svg name
  // differs, so no picture replaces another before it is checked.
  const std::vector<ToolRun> runs = {
      {"mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "5", "--cols", "5", "--dx", "0.6", "--dy", "0.6"}},
      {"arrayscan", with_model({"reflection", "--array", "a.znt", "--cut", "45", "--elements", "1,3,7,13,25",
                                "--svg", "cut.svg"})},
      {"arrayscan", with_model({"reflection", "--array", "a.znt", "--map", "15", "--scan-limit", "50", "--svg", "map.svg"})},
      {"arrayscan", with_model({"embedded", "--array", "a.znt", "--elements", "1,13,25", "--svg", "emb.svg"})},
      {"arrayscan", with_model({"infinite", "--array", "a.znt", "--map", "15", "--svg", "inf_map.svg"})},
      {"arrayscan", with_model({"infinite", "--array", "a.znt", "--cut", "0", "--finite", "--svg", "inf_cut.svg"})},
      {"arrayscan", with_model({"montecarlo", "--array", "a.znt", "--trials", "5", "--phase-sd", "5", "--svg", "mc.svg"})},
      {"arraystudy", {"--quiet", "study.toml"}},
  };
  for (const ToolRun& r : runs) {
    const e2e::RunResult result = run_tool(folder, r.tool, r.args);
    // Stops at the first failure, since later runs may need its file.
    ASSERT_EQ(result.status, 0) << r.tool << " " << r.args[0] << ": " << result.err;
  }
  int pictures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    // No run above is asked for a page.svg. The renderer is handed this same folder during the
    // walk, so a file of that name is not counted as a tool's picture.
    if (entry.path().extension() != ".svg" || entry.path().filename() == "page.svg") continue;
    ++pictures;
    const svg_check::Rendered page =
        svg_check::render_with_margin(test_support::read_text(entry.path().string()), folder);
    ASSERT_TRUE(page.ok) << entry.path();
    EXPECT_EQ(svg_check::ink_outside_canvas(page), 0) << entry.path().filename() << " draws beyond its canvas";
  }
  // Six arrayscan runs name one --svg file each; pictures of the study come on top. Without this
  // floor, a walk that found nothing would pass.
  EXPECT_GE(pictures, 6) << "the runs wrote fewer pictures than they were asked for";
  // The scan limit the user gives is a ring on the maps, named under them.
  EXPECT_NE(test_support::read_text(dir.file("map.svg")).find("the scan limit, 50 deg"), std::string::npos);
  // The array file exists by now, so the limit of 95 is what gets refused.
  const e2e::RunResult beyond = run_tool(folder, "arrayscan", with_model({"reflection", "--array", "a.znt", "--map", "15",
                                                                         "--scan-limit", "95"}));
  EXPECT_EQ(beyond.status, 2);
  EXPECT_NE(beyond.err.find("--scan-limit 95: must be above 0 and at most 90 degrees"), std::string::npos) << beyond.err;
}

}  // namespace
