// arraystudy under mpirun: the study of a few hundred elements run on 1, 2 and 4 processes
// gives the currents and patterns of the one-machine run; a process that fails ends the
// job with its message and a non-zero status, never a hang; a study whose matrix does not
// fit the processes' memory, or that asks for what only the whole matrix gives, is refused
// before anything is computed.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

// A jittered 15 x 20 lattice with a taper, five scan directions, the currents and a cut.
constexpr const char* kStudy = R"([array]
rows = 15
columns = 20
dx = 0.5
dy = 0.55
unit = "lambda"
frequency_ghz = 10.0
taper_x = "cosine:-10"
taper_y = "taylor:-25:4"
jitter = 0.1
seed = 7

[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4

[scan]
directions = [[30, 0], [0, 0], [45, 90], [20, 45], [50, 180]]
phase_bits = 4

[analyses]
currents = true

[[analyses.cuts]]
type = "great_circle"
fixed = 0
range = [-90, 90, 5]
code = 9

[output]
folder = "out"
formats = ["csv"]
)";

struct Outcome {
  int status = -1;  // 124: still running when the time ran out
  std::string err;
};

// Runs `command` in `folder` (holding study.toml), for at most a minute.
Outcome run_in(const std::string& folder, const std::string& command, const std::string& study = kStudy) {
  test_support::write_text(folder + "/study.toml", study);
  const std::string line = "cd '" + folder + "' && timeout 60 " + command + " study.toml >console.txt 2>errors.txt";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::read_text(folder + "/errors.txt")};
}

std::string arraystudy() { return std::string(PA_BUILD_DIR) + "/arraystudy --quiet"; }
std::string mpirun(int processes, const std::string& env = "") {
  return std::string(PA_MPIRUN) + " --allow-run-as-root --oversubscribe " + env + " -np " + std::to_string(processes) +
         " " + arraystudy();
}

// The data rows of a CSV output, split at the commas.
std::vector<std::vector<std::string>> rows(const std::string& file) {
  std::istringstream in(test_support::read_text(file));
  std::vector<std::vector<std::string>> out;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string cell; std::getline(l, cell, ',');) cells.push_back(cell);
    out.push_back(cells);
  }
  return out;
}

TEST(ArraystudyMpi, OneTwoAndFourProcessesGiveTheOneMachineResults) {
  test_support::ScratchDir one;
  ASSERT_EQ(run_in(one.path().string(), arraystudy()).status, 0);
  const auto currents = rows(one.file("out/currents.csv"));
  const auto cut = rows(one.file("out/cut1.csv"));
  ASSERT_EQ(currents.size(), 5u * 300u);
  double largest = 0;
  for (const auto& r : currents) largest = std::max(largest, std::hypot(std::stod(r[4]), std::stod(r[5])));

  for (int processes : {1, 2, 4}) {
    test_support::ScratchDir dir;
    const Outcome run = run_in(dir.path().string(), mpirun(processes));
    ASSERT_EQ(run.status, 0) << processes << " processes: " << run.err;
    if (processes == 1) {
      // One process is the one-machine runner itself.
      EXPECT_EQ(test_support::read_text(dir.file("out/currents.csv")), test_support::read_text(one.file("out/currents.csv")));
      continue;
    }
    // The factorisations differ in order: currents within 8 units in the last place of
    // single precision at the largest current (they are written to 8 digits), the pattern
    // within 0.001 dB where it is above -60 dB.
    const auto got = rows(dir.file("out/currents.csv"));
    ASSERT_EQ(got.size(), currents.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      const double d = std::hypot(std::stod(got[k][4]) - std::stod(currents[k][4]),
                                  std::stod(got[k][5]) - std::stod(currents[k][5]));
      ASSERT_LE(d, 1e-6 * largest) << processes << " processes, direction " << got[k][0] << ", element " << got[k][3];
    }
    const auto got_cut = rows(dir.file("out/cut1.csv"));
    ASSERT_EQ(got_cut.size(), cut.size());
    for (std::size_t k = 0; k < cut.size(); ++k) {
      const double db = std::stod(cut[k][4]);
      if (db > -60.0) {
        ASSERT_NEAR(std::stod(got_cut[k][4]), db, 1e-3) << processes << " processes, cut row " << k;
      }
    }
  }
}

TEST(ArraystudyMpi, AProcessThatCannotAllocateItsShareEndsTheJobWithItsMessage) {
  const struct {
    int processes, failing;
  } cases[] = {{2, 1}, {2, 0}, {4, 3}};
  for (const auto& c : cases) {
    test_support::ScratchDir dir;
    const Outcome run = run_in(dir.path().string(), mpirun(c.processes, "-x PA_TEST_FAIL_RANK=" + std::to_string(c.failing)));
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_NE(run.status, 124) << "the job hung";
    EXPECT_NE(run.err.find("process " + std::to_string(c.failing) + " of " + std::to_string(c.processes) +
                           ": cannot allocate its share of the admittance matrix and its factors: "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" kB ("), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/currents.csv")));
  }
}

TEST(ArraystudyMpi, AStudyThatDoesNotFitTheProcessesIsRefusedBeforeTheFill) {
  test_support::ScratchDir refused;
  const Outcome run = run_in(refused.path().string(), mpirun(2) + " --memory-limit 1M");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("An array of 300 elements needs "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" over 2 processes; process 0 needs "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("is given 1.0 MB. Nothing was computed."), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(refused.file("out/currents.csv")));

  test_support::ScratchDir fits;
  EXPECT_EQ(run_in(fits.path().string(), mpirun(2) + " --memory-limit 500M").status, 0);
}

TEST(ArraystudyMpi, AnalysesAndFormatsOfTheWholeMatrixAreRefusedBeforeTheFill) {
  struct Change {
    const char* at;    // a piece of the study
    const char* with;  // what replaces it
  };
  const Change changes[] = {
      {"\n[[analyses.cuts]]", "\nefficiency = \"uniform\"\n\n[[analyses.cuts]]"},
      {"\n[[analyses.cuts]]", "\n[analyses.admittance_sweep]\nelement = 3\ntheta = [0, 60, 30]\n\n[[analyses.cuts]]"},
      {"formats = [\"csv\"]", "formats = [\"csv\", \"touchstone\"]"},
      {"\n[[analyses.cuts]]", "\n[analyses.active_reflection]\nsummary = true\n\n[[analyses.cuts]]"},
      {"\n[[analyses.cuts]]", "\n[analyses.monte_carlo]\ntrials = 2\n\n[[analyses.cuts]]"},
  };
  for (const Change& c : changes) {
    std::string study = kStudy;
    study.replace(study.find(c.at), std::string(c.at).size(), c.with);
    test_support::ScratchDir dir;
    const Outcome run = run_in(dir.path().string(), mpirun(2), study);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the whole matrix, which a distributed run does not hold"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/currents.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/network.s300p")));
  }
}

}  // namespace
