// The study file's [array] keys of shaped arrays: what they build, counted independently,
// and each refusal naming the file, the key and the value.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "files/element_table.hpp"
#include "study/study.hpp"
#include "study/study_array.hpp"
#include "test_support.hpp"

namespace {

const std::string kElement = R"(
[element]
model = "edge_pair"
unit = "cm"
length = 1.5

[scan]
theta = [0, 20, 10]
phi = [0, 90, 90]
)";

files::ArrayFile built(const std::string& array_table) {
  const study::Study s = study::read_study_text("[array]\n" + array_table + kElement, "s.toml");
  return study::build_array(s.array, "s.toml");
}

// A circle of radius 2 on a square lattice of 0.5: the whole-number points i, j with
// i^2 + j^2 <= 16, 49 of them (Gauss's circle problem, counted by hand); on a lattice of
// 0.25, those with i^2 + j^2 <= 64: 197.
TEST(ArrayShapeKeys, CircleCountsTheLatticePointsInside) {
  EXPECT_EQ(built("frequency_ghz = 10\noutline = \"circle:2\"\n").element_count(), 49);
  EXPECT_EQ(built("frequency_ghz = 10\noutline = \"circle:2\"\ndx = 0.25\ndy = 0.25\n").element_count(), 197);
  // Thinning 9 sites of the 49 and failing 4 of the 40 left.
  const files::ArrayFile f = built(
      "frequency_ghz = 10\noutline = \"circle:2\"\nthinning = \"1-9\"\nfailed = [1, 2]\nfailed_share = 0.0527\n"
      "circular_taper = \"circular_taylor:30:4\"\n");
  ASSERT_EQ(f.element_count(), 40);
  int unfed = 0;
  for (int i = 1; i <= 40; ++i) unfed += f.element(i).coefficient.re == 0.0f && f.element(i).coefficient.im == 0.0f;
  EXPECT_EQ(unfed, 4);  // 2 listed and round(0.0527 x 38) = 2 drawn
}

// A sunflower of n elements at mean spacing s fills a disc of radius s sqrt(n / pi).
TEST(ArrayShapeKeys, SunflowerAndRandomLayouts) {
  const files::ArrayFile f = built("frequency_ghz = 10\nlayout = \"sunflower\"\nelements = 5000\nspacing = 0.6\n");
  ASSERT_EQ(f.element_count(), 5000);
  double largest = 0;
  for (int i = 1; i <= 5000; ++i) largest = std::max(largest, static_cast<double>(std::hypot(f.element(i).x, f.element(i).y)));
  EXPECT_NEAR(largest / (2.0 * M_PI), 0.6 * std::sqrt(5000 / M_PI), 0.01);
  const files::ArrayFile r =
      built("frequency_ghz = 10\nlayout = \"random\"\nelements = 300\nradius = 8\nmin_spacing = 0.5\nseed = 3\n");
  EXPECT_EQ(r.element_count(), 300);
}

TEST(ArrayShapeKeys, PositionsFileRelativeToTheStudyFile) {
  test_support::ScratchDir dir;
  {
    std::ofstream p(dir.file("pos.csv"));
    p << "0,0\n1,0\n0,1.5\n";
  }
  {
    std::ofstream s(dir.file("s.toml"));
    s << "[array]\nfrequency_ghz = 3\nunit = \"cm\"\npositions_file = \"pos.csv\"\n" << kElement;
  }
  const study::Study s = study::read_study(dir.file("s.toml"));
  const files::ArrayFile f = study::build_array(s.array, dir.file("s.toml"));
  ASSERT_EQ(f.element_count(), 3);
  EXPECT_NEAR(f.element(3).y, 1.5 * 2.0 * M_PI / 9.99308333, 1e-6);
}

// An element table named by [array] file holds any number of elements: 2000 here, back
// bit for bit.
TEST(ArrayShapeKeys, FileMayBeAnElementTable) {
  test_support::ScratchDir dir;
  std::vector<files::ArrayElement> e(2000);
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = {static_cast<float>(i) * 3.1415927f, 0.5f, 0.0f, {1.0f, -0.25f}};
  files::write_element_table(dir.file("big.csv"), 10.0f, e);
  {
    std::ofstream s(dir.file("s.toml"));
    s << "[array]\nfile = \"big.csv\"\n" << kElement;
  }
  const study::Study s = study::read_study(dir.file("s.toml"));
  const files::ArrayFile f = study::build_array(s.array, dir.file("s.toml"));
  ASSERT_EQ(f.element_count(), 2000);
  EXPECT_EQ(f.element(2000).x, e.back().x);
  EXPECT_EQ(f.element(7).coefficient.im, -0.25f);
}

TEST(ArrayShapeKeys, RefusalsNameTheKeyAndValue) {
  struct Case {
    const char* table;
    const char* expected;
  } cases[] = {
      {"frequency_ghz = 10\noutline = \"square:3\"\n", "s.toml: [array] outline = 'square:3': unknown outline"},
      {"frequency_ghz = 10\noutline = \"circle:3\"\nrows = 4\n", "[array] rows = 4: the outline decides"},
      {"frequency_ghz = 10\nlayout = \"spiral\"\n", "[array] layout = 'spiral': must be lattice, sunflower, random or positions"},
      {"frequency_ghz = 10\nlayout = \"sunflower\"\nelements = 10\n", "[array] spacing: is missing"},
      {"frequency_ghz = 10\nlayout = \"sunflower\"\nelements = 10\nspacing = 0.5\ndx = 0.5\n",
       "[array] dx = 0.5: belongs to a lattice; this layout is sunflower"},
      {"frequency_ghz = 10\nrows = 3\ncolumns = 3\ncircular_taper = \"circular_taylor:30\"\n",
       "[array] circular_taper = 'circular_taylor:30': runs over an outline"},
      {"frequency_ghz = 10\noutline = \"circle:3\"\ncircular_taper = \"taylor:30\"\n",
       "[array] circular_taper = 'taylor:30': unknown circular taper"},
      {"frequency_ghz = 10\noutline = \"circle:3\"\nthinning_share = 1.5\n", "[array] thinning_share = 1.5: must be 0 to 1"},
      {"frequency_ghz = 10\noutline = \"circle:3\"\nfailed = \"3,x\"\n", "[array] failed = '3,x': must list site numbers"},
      {"frequency_ghz = 10\noutline = \"circle:3\"\njitter = 0.25\n", "[array] jitter = 0.25: goes with a plain lattice"},
      {"file = \"a.dat\"\noutline = \"circle:3\"\n", "[array] file = 'a.dat': an array is a file or a layout"},
      {"frequency_ghz = 10\noutline = \"circle:3\"\nshape = 1\n", "[array] shape = 1: is not a key of [array]"},
      {"frequency_ghz = 10\nlayout = \"random\"\nelements = 1000\nradius = 5\nmin_spacing = 0.5\n",
       "s.toml: [array]: 1000 elements 0.5 apart cover"},
  };
  for (const Case& c : cases) {
    try {
      (void)built(c.table);
      ADD_FAILURE() << c.table << " was taken";
    } catch (const study::StudyError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
