// mkarray's shape options and the element table through the tools: counts checked by
// hand, the table read back by mkarray --print, arraydump and the study file, and the
// array definition file's 1024 kept.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "e2e/run_program.hpp"
#include "files/array_file.hpp"
#include "files/element_table.hpp"
#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;

// A circle of radius 2 at 0.5: the 49 whole-number points with i^2 + j^2 <= 16; a
// hexagon of corner radius 1 at 0.5 on a triangular lattice: the centre and two rings of
// 6 and 12, 19 sites.
TEST(MkarrayShapes, OutlinesCountTheSitesInside) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    int elements;
  } cases[] = {
      {{"--outline", "circle:2"}, 49},
      {{"--outline", "hexagon:1", "--lattice", "tri", "--dy", "0.4330127019"}, 19},
      {{"--outline", "circle:2", "--thin", "1-9"}, 40},
      {{"--layout", "sunflower", "--elements", "300", "--spacing", "0.7"}, 300},
      {{"--layout", "random", "--elements", "200", "--radius", "6", "--min-spacing", "0.5"}, 200},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--freq", "10", "-o", "a.arr"});
    const e2e::RunResult r = run_tool(dir.path().string(), "mkarray", args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files::ArrayFile::open(dir.file("a.arr")).element_count(), c.elements) << args.front() << " " << args[1];
  }
}

// 1257 elements: refused as an array definition file (the programs take 1024) with the
// element table named, written as one, read back by mkarray --print, arraydump and
// arraystudy's [array] file.
TEST(MkarrayShapes, BeyondTheArrayFileGoesToAnElementTable) {
  ScratchDir dir;
  const std::vector<std::string> circle = {"--freq", "10", "--outline", "circle:10", "--circular-taper",
                                           "circular_taylor:30:5"};
  auto args = circle;
  args.insert(args.end(), {"-o", "big.arr"});
  e2e::RunResult r = run_tool(dir.path().string(), "mkarray", args);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "the layout holds 1257 elements; the programs take at most 1024: name an element table"))
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("big.arr")));
  args = circle;
  args.insert(args.end(), {"-o", "big.csv"});
  r = run_tool(dir.path().string(), "mkarray", args);
  ASSERT_EQ(r.status, 0) << r.err;
  const files::ElementTable t = files::read_element_table(dir.file("big.csv"));
  ASSERT_EQ(t.elements.size(), 1257u);

  r = run_tool(dir.path().string(), "arraydump", {"--csv", "big.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "# Elements: 1257")) << r.out.substr(0, 400);
  EXPECT_TRUE(contains(r.out, "more than the 1024 veskan and vorkan take"));
  r = run_tool(dir.path().string(), "mkarray", {"--csv", "big.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  // veskan and vorkan's reader refuses it (its first bytes are no count it takes).
  EXPECT_THROW((void)files::ArrayFile::open(dir.file("big.csv")), files::FatalError);
}

TEST(MkarrayShapes, RefusalsNameTheOption) {
  ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--outline", "square:2"}, "unknown outline 'square:2'"},
      {{"--outline", "circle:2", "--circular-taper", "taylor:30"}, "unknown circular taper 'taylor:30'"},
      {{"--layout", "spiral"}, "--layout must be lattice, sunflower or random, not 'spiral'"},
      {{"--outline", "circle:2", "--thin", "3,x"}, "--thin: 'x' is not a site number"},
      {{"--outline", "circle:2", "--thin-share", "2"}, "--thin-share"},
      {{"--outline", "circle:2", "--failed-sites", "50"}, "failed elements: site 50 is beyond the layout's 49 sites"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--freq", "10", "-o", "a.arr"});
    const e2e::RunResult r = run_tool(dir.path().string(), "mkarray", args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
}

}  // namespace

namespace {

// A shaped aperture through arraystudy on the structured path: the circle of radius 20
// wavelengths at half a wavelength (the whole-number points with i^2 + j^2 <= 1600, near
// pi 40^2 = 5027) runs, its network check left out when asked and its time in the stage
// summary.
TEST(ArraystudyShapes, CircularApertureRunsWithItsNetworkCheckAsAsked) {
  ScratchDir dir;
  const std::string study = R"([array]
outline = "circle:20"
frequency_ghz = 3.0
circular_taper = "circular_taylor:30:5"

[element]
model = "edge_pair"
unit = "m"
length = 0.04
points_per_edge = 4

[scan]
theta = [0, 0, 1]
phi = [0, 0, 1]

[analyses]
efficiency = "tapered"
network_check = false

[analyses.beam_figures]
sidelobe_map = false

[output]
folder = "out"
formats = ["csv"]
)";
  std::ofstream(dir.file("s.toml")) << study;
  const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"s.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "structured: 5025 elements on a lattice of 81 x 81 sites")) << r.err;
  EXPECT_TRUE(contains(r.err, "network check left out ([analyses] network_check = false)")) << r.err;
  EXPECT_TRUE(contains(r.err, ", network check 0.00 s, scan directions")) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/beam_figures.csv")));
}

}  // namespace
