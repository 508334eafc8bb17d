// arraystudy: a study gives the same listings, byte for byte, as veskan on the same case
// (from the array file and from the same lattice built in memory); an array beyond the
// programs' 1024 elements runs, its uncoupled currents are the normalised excitation;
// a study that does not fit in memory is refused before anything is computed; its
// Touchstone file holds the matrix veskan saves for the same case.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

// The demonstration's case: veskan's element (0.9 cm, 4 points per edge), tapered
// efficiency, one scan direction with 4-bit phase shifters, a conical cut and a survey.
std::string demo_study(const std::string& array, const std::string& folder) {
  return array + R"(
[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4

[scan]
directions = [[30, 0]]
phase_bits = 4

[analyses]
currents = true
efficiency = "tapered"

[[analyses.cuts]]
type = "conical"
fixed = 30
range = [-90, 90, 1]
code = 1

[[analyses.surveys]]
kind = "conic"
inner = [0, 355, 5]
outer = [0, 90, 2]
code = 1

[output]
folder = ")" + folder + R"("
formats = ["report"]
)";
}

// The lines of `text` from the first that starts with `first` to the first after it that
// starts with `last`, both included.
std::string lines_between(const std::string& text, const std::string& first, const std::string& last) {
  const std::size_t a = text.find("\n" + first);
  if (a == std::string::npos) return "(no " + first + ")";
  const std::size_t b = text.find("\n" + last, a + 1);
  if (b == std::string::npos) return "(no " + last + ")";
  return text.substr(a + 1, text.find('\n', b + 1) - a);
}

TEST(ArrayStudy, ListingsAreVeskansByteForByteFromTheFileAndFromTheSameLattice) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray",
                     {"-o", "array8x8.znt", "--freq", "10", "--rows", "8", "--cols", "8", "--dx", "0.5", "--dy",
                      "0.5", "--taper", "cosine:-10"})
                .status,
            0);
  write_text(dir.file("demo.ans"), read_text(std::string(PA_SOURCE_DIR) + "/examples/demo.ans"));
  const e2e::RunResult veskan = e2e::run(folder, "veskan", {.input = "1\ndemo.ans\n"});
  ASSERT_EQ(veskan.status, 0) << veskan.err;
  const std::string report = read_text(dir.file("veskan.out"));

  write_text(dir.file("from_file.toml"), demo_study("[array]\nfile = \"array8x8.znt\"\n", "from_file"));
  write_text(dir.file("from_lattice.toml"),
             demo_study("[array]\nrows = 8\ncolumns = 8\ndx = 0.5\ndy = 0.5\nfrequency_ghz = 10\n"
                        "taper_x = \"cosine:-10\"\ntaper_y = \"cosine:-10\"\n",
                        "from_lattice"));
  for (const std::string study : {"from_file", "from_lattice"}) {
    const e2e::RunResult r = run_tool(folder, "arraystudy", {study + ".toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string listing = read_text(dir.file(study + "/study.txt"));
    EXPECT_EQ(lines_between(listing, " Scan (Theta", " Coupled Elements Efficiency"),
              lines_between(report, " Scan (Theta", " Coupled Elements Efficiency"))
        << study;
    EXPECT_EQ(lines_between(listing, " Theta =    30.00", "  90.00"), lines_between(report, " Theta =    30.00", "  90.00"))
        << study;
    EXPECT_EQ(read_text(dir.file(study + "/survey1_d1.txt")), read_text(dir.file("survey.pat"))) << study;
  }
}

// The matrix veskan saves, turned into Touchstone by arraydump with the array's frequency,
// is the study's admittance.s64p line for line after the first (which names the source),
// at a normalised frequency other than 1 so that the operating frequency is the product.
TEST(ArrayStudy, TouchstoneFileIsTheMatrixVeskanSavesAtTheOperatingFrequency) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray",
                     {"-o", "array8x8.znt", "--freq", "10", "--rows", "8", "--cols", "8", "--dx", "0.5", "--dy",
                      "0.5", "--taper", "cosine:-10"})
                .status,
            0);
  std::string answers = read_text(std::string(PA_SOURCE_DIR) + "/examples/demo.ans");
  const std::size_t fnorm = answers.find("\n1.0\n");  // the normalised frequency, after the ratio
  ASSERT_NE(fnorm, std::string::npos);
  answers.replace(fnorm, 5, "\n1.1\n");
  write_text(dir.file("demo.ans"), answers);
  const e2e::RunResult veskan = e2e::run(folder, "veskan", {.input = "1\ndemo.ans\n"});
  ASSERT_EQ(veskan.status, 0) << veskan.err;
  const e2e::RunResult dump =
      run_tool(folder, "arraydump", {"--touchstone", "array8x8.mat", "veskan.s64p", "--array", "array8x8.znt"});
  ASSERT_EQ(dump.status, 0) << dump.err;

  std::string study = demo_study("[array]\nfile = \"array8x8.znt\"\n", "out");
  study.replace(study.find("points_per_edge = 4\n"), 20, "points_per_edge = 4\nnormalised_frequency = 1.1\n");
  study.replace(study.find("formats = [\"report\"]"), 20, "formats = [\"touchstone\"]");
  write_text(dir.file("s.toml"), study);
  const e2e::RunResult r = run_tool(folder, "arraystudy", {"--quiet", "s.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string written = read_text(dir.file("out/admittance.s64p"));
  const std::string expected = read_text(dir.file("veskan.s64p"));
  const auto after_first_line = [](const std::string& t) { return t.substr(t.find('\n') + 1); };
  EXPECT_TRUE(contains(written.substr(0, written.find('\n')), "s.toml")) << written.substr(0, 200);
  EXPECT_EQ(after_first_line(written), after_first_line(expected));
  // The frequency column: 10 GHz times 1.1.
  const std::size_t option = written.find("# GHZ Y RI R 1\n");
  ASSERT_NE(option, std::string::npos);
  EXPECT_NEAR(std::stod(written.substr(option + 15)), 11.0, 1e-5);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/study.txt")));
}

TEST(ArrayStudy, ElevenHundredElementsRunAndTheirUncoupledCurrentsAreTheNormalisedExcitation) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  write_text(dir.file("big.toml"), R"([array]
rows = 25
columns = 44
dx = 0.6
dy = 0.6
frequency_ghz = 3.0

[element]
model = "edge_pair"
length = 0.04
points_per_edge = 1

[scan]
directions = [[0, 0], [20, 30]]
coupled = false

[analyses]
currents = true

[output]
folder = "out"
formats = ["csv", "npy"]
)");
  const e2e::RunResult r = run_tool(folder, "arraystudy", {"big.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "1100 elements")) << r.err;

  // Uniform feed: at broadside every current is 1/sqrt(N) with phase 0; scanned, the
  // amplitudes stay and the phases follow the positions.
  std::istringstream csv(read_text(dir.file("out/currents.csv")));
  std::string line;
  int rows = 0;
  while (std::getline(csv, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("direction", 0) == 0) continue;
    double values[8];
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    for (double& v : values) fields >> v;
    EXPECT_NEAR(std::hypot(values[4], values[5]), 1.0 / std::sqrt(1100.0), 1e-7) << line;
    if (values[0] == 1) {
      EXPECT_NEAR(values[7], 0.0, 1e-4) << line;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 2 * 1100);
  // The .npy file: its header gives the shape, then 2 x 1100 complex64 values.
  const std::string npy = read_text(dir.file("out/currents.npy"));
  ASSERT_GT(npy.size(), 10u);
  EXPECT_EQ(npy.substr(0, 6), "\x93NUMPY");
  const std::size_t header = 10 + static_cast<unsigned char>(npy[8]) + 256 * static_cast<unsigned char>(npy[9]);
  EXPECT_EQ(header % 64, 0u);
  EXPECT_TRUE(contains(npy.substr(10, header - 10), "'descr': '<c8', 'fortran_order': False, 'shape': (2, 1100)"));
  EXPECT_EQ(npy.size(), header + 2 * 1100 * 8);
}

TEST(ArrayStudy, StudyBeyondTheMemoryIsRefusedBeforeTheFillWithWhatItNeedsAndWhatThereIs) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  write_text(dir.file("s.toml"), demo_study("[array]\nrows = 40\ncolumns = 40\nfrequency_ghz = 10\n", "out"));
  const e2e::RunResult r = run_tool(folder, "arraystudy", {"--memory-limit", "40M", "s.toml"});
  EXPECT_EQ(r.status, 1);
  // 1600 elements: two matrices of 1600^2 complex entries are 41 MB alone.
  EXPECT_TRUE(contains(r.err, "An array of 1600 elements needs ")) << r.err;
  EXPECT_TRUE(contains(r.err, "41.0 MB for the admittance matrix and its factors")) << r.err;
  EXPECT_TRUE(contains(r.err, "40.0 MB is available")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

TEST(ArrayStudy, CommandLineMistakesAndHelp) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  const e2e::RunResult help = run_tool(folder, "arraystudy", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "Usage: arraystudy [options] STUDY.toml"));
  EXPECT_EQ(run_tool(folder, "arraystudy", {}).status, 2);
  EXPECT_EQ(run_tool(folder, "arraystudy", {"--memory-limit", "lots", "s.toml"}).status, 2);
  const e2e::RunResult missing = run_tool(folder, "arraystudy", {"nothing.toml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.err, "nothing.toml")) << missing.err;
}

}  // namespace
