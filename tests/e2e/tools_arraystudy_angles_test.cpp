// arraystudy: cuts and surveys name their scan directions by (theta, phi) as well as by
// number, and a pair selects exactly the direction that number does (the same bytes); a
// pair that is no scan direction is refused naming the key and the value. The active
// reflection of a study scanned in several planes is drawn against scan theta with one
// trace per plane.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

// A 2 x 2 lattice of veskan's patch scanned to theta 0, 15, 30 in the planes phi 0 and
// 90: the directions are numbered theta fastest, so (15, 0) is 2 and (30, 90) is 6.
std::string two_plane_study(const std::string& analyses, const std::string& formats) {
  return R"([array]
rows = 2
columns = 2
dx = 0.5
dy = 0.5
frequency_ghz = 10.0

[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 2

[scan]
theta = [0, 30, 15]
phi = [0, 90, 90]

[analyses]
)" + analyses + R"(

[output]
folder = "out"
formats = )" + formats + "\n";
}

std::set<std::string> files_starting(const std::filesystem::path& folder, const std::string& prefix) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.insert(e.path().filename().string());
  return names;
}

TEST(ArrayStudyAngles, ADirectionByAngleSelectsWhatItsNumberSelects) {
  const std::string cut = "[[analyses.cuts]]\ntype = \"great_circle\"\nfixed = 0\nrange = [-90, 90, 5]\ncode = 1\n";
  const std::string survey = "[[analyses.surveys]]\nkind = \"conic\"\ninner = [0, 350, 10]\nouter = [0, 90, 10]\n";
  std::string by_number, by_angle;
  for (const auto& [directions, text] : {std::pair<std::string, std::string*>{"[6, 2]", &by_number},
                                         std::pair<std::string, std::string*>{"[[30, 90], [15.0, 0]]", &by_angle}}) {
    ScratchDir dir;
    write_text(dir.file("s.toml"), two_plane_study(cut + "directions = " + directions + "\n" + survey +
                                                       "directions = " + directions + "\n",
                                                   "[\"csv\", \"report\", \"svg\"]"));
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    ASSERT_EQ(r.status, 0) << directions << ": " << r.err;
    EXPECT_EQ(files_starting(dir.file("out"), "cut1_d"), (std::set<std::string>{"cut1_d2.svg", "cut1_d6.svg"}))
        << directions;
    EXPECT_EQ(files_starting(dir.file("out"), "survey1_d"),
              (std::set<std::string>{"survey1_d2.svg", "survey1_d2.txt", "survey1_d6.svg", "survey1_d6.txt"}))
        << directions;
    *text = read_text(dir.file("out/cut1.csv")) + read_text(dir.file("out/survey1_d6.txt"));
  }
  // The header names the study file alike in both; the numbers must be the same bytes.
  EXPECT_FALSE(by_number.empty());
  EXPECT_EQ(by_angle, by_number);
}

TEST(ArrayStudyAngles, APairThatIsNoScanDirectionIsRefusedNamingKeyAndValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"[[31, 0]]", "is not one of the scan directions of [scan]"},
      {"[[15, 45]]", "is not one of the scan directions of [scan]"},
      {"[[30]]", "a direction by angle is [theta, phi] in degrees"},
      {"[[30, \"0\"]]", "a direction by angle is [theta, phi] in degrees"},
  };
  for (const auto& [directions, said] : cases) {
    ScratchDir dir;
    write_text(dir.file("s.toml"),
               two_plane_study("[[analyses.surveys]]\nkind = \"conic\"\ninner = [0, 350, 10]\nouter = [0, 90, 10]\n"
                               "directions = " + directions + "\n",
                               "[\"csv\"]"));
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    EXPECT_EQ(r.status, 1) << directions;
    EXPECT_TRUE(contains(r.err, "s.toml: [[analyses.surveys]] directions = ")) << r.err;
    EXPECT_TRUE(contains(r.err, said)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << directions;
  }
}

TEST(ArrayStudyAngles, ReflectionOfTwoPlanesIsDrawnAgainstThetaWithATracePerPlane) {
  ScratchDir dir;
  write_text(dir.file("s.toml"),
             two_plane_study("[analyses.active_reflection]\nelements = [1]\n", "[\"csv\", \"svg\"]"));
  const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_text(dir.file("out/active_reflection.svg"));
  EXPECT_TRUE(contains(svg, "scan theta (deg)"));
  EXPECT_FALSE(contains(svg, "scan direction (number in the study)"));
  for (const char* trace : {"worst element, phi = 0.0 deg", "worst element, phi = 90.0 deg", "average, phi = 0.0 deg",
                            "average, phi = 90.0 deg", "element 1, phi = 0.0 deg", "element 1, phi = 90.0 deg"})
    EXPECT_TRUE(contains(svg, trace)) << trace;
}

}  // namespace
