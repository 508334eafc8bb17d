// arraystudy under mpirun: the study of a few hundred elements run on 1, 2 and 4 processes
// gives the currents and patterns of the one-machine run; a process that fails ends the
// job with its message and a non-zero status, never a hang; a study whose matrix does not
// fit the processes' memory, or that asks for what only the whole matrix gives, is refused
// before anything is computed.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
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

// The text of a file after its first line (which names the study file).
std::string after_first_line(const std::string& file) {
  const std::string text = test_support::read_text(file);
  return text.substr(std::min(text.size(), text.find('\n') + 1));
}

// The bytes of a factors file before its fourth NumPy array (YLU): the description, the
// positions and YMUT, which the fill gives bit for bit on any number of processes.
std::string before_factors(const std::string& file) {
  const std::string text = test_support::read_text(file);
  std::size_t at = 0;
  for (int k = 0; k < 4 && at != std::string::npos; ++k) at = text.find("\x93NUMPY", k == 0 ? 0 : at + 1);
  return text.substr(0, at);
}

TEST(ArraystudyMpi, FactorsSavedOnTwoProcessesServeOneAndFourAndOneMachineReusesItsOwnBitForBit) {
  const std::string save = std::string(kStudy) + "\n[matrix]\nsave = \"saved.yfac\"\n";
  test_support::ScratchDir one, two;
  ASSERT_EQ(run_in(one.path().string(), arraystudy(), save).status, 0);
  const Outcome saved = run_in(two.path().string(), mpirun(2), save);
  ASSERT_EQ(saved.status, 0) << saved.err;
  // Every process wrote its own blocks of YMUT where the one-machine file has them.
  const std::string whole = before_factors(one.file("saved.yfac"));
  EXPECT_GT(whole.size(), 8u * 300u * 300u);
  EXPECT_EQ(before_factors(two.file("saved.yfac")), whole);
  EXPECT_EQ(std::filesystem::file_size(two.file("saved.yfac")), std::filesystem::file_size(one.file("saved.yfac")));

  const auto reference = rows(one.file("out/currents.csv"));
  double largest = 0;
  for (const auto& r : reference) largest = std::max(largest, std::hypot(std::stod(r[4]), std::stod(r[5])));
  const struct {
    const char* from;  // the folder of the saved file
    std::string run;
  } loads[] = {{"one", arraystudy()}, {"two", arraystudy()}, {"two", mpirun(4)}};
  for (const auto& l : loads) {
    const std::string file = (std::string(l.from) == "one" ? one : two).file("saved.yfac");
    test_support::ScratchDir dir;
    const Outcome run = run_in(dir.path().string(), l.run, std::string(kStudy) + "\n[matrix]\nload = \"" + file + "\"\n");
    ASSERT_EQ(run.status, 0) << l.run << ": " << run.err;
    if (std::string(l.from) == "one" && l.run == arraystudy()) {
      // The one-machine factors reused on one machine: the same bytes as the run that made them.
      EXPECT_EQ(after_first_line(dir.file("out/currents.csv")), after_first_line(one.file("out/currents.csv")));
      continue;
    }
    // The distributed factors (another order of sums, the same pivots): the currents
    // within the agreement of a distributed run (first test), 1e-6 of the largest.
    const auto got = rows(dir.file("out/currents.csv"));
    ASSERT_EQ(got.size(), reference.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      const double d = std::hypot(std::stod(got[k][4]) - std::stod(reference[k][4]),
                                  std::stod(got[k][5]) - std::stod(reference[k][5]));
      ASSERT_LE(d, 1e-6 * largest) << l.run << ", direction " << got[k][0] << ", element " << got[k][3];
    }
  }
}

TEST(ArraystudyMpi, FactorsOfAnotherElementOrArrayAreRefusedNamingTheDifference) {
  test_support::ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_in(folder, arraystudy(), std::string(kStudy) + "\n[matrix]\nsave = \"saved.yfac\"\n").status, 0);
  const struct {
    const char* at;
    const char* with;
    const char* says;
  } changes[] = {
      {"length = 0.9", "length = 1.0", "the element length: saved 0.899999976, the study has 1"},
      {"columns = 20", "columns = 21", "the number of elements: saved 300, the study has 315"},
      {"seed = 7", "seed = 8", "the position of element 1 (radians)"},
      // Saved with the default, the power-consistent element; asked for the programs'.
      {"points_per_edge = 4", "points_per_edge = 4\nself_conductance = \"programs\"",
       "the self conductance: saved radiated, the study has closed_form"},
  };
  for (const auto& c : changes) {
    std::string study = std::string(kStudy) + "\n[matrix]\nload = \"saved.yfac\"\n";
    study.replace(study.find(c.at), std::string(c.at).size(), c.with);
    for (const std::string& run : {arraystudy(), mpirun(2)}) {
      std::filesystem::remove_all(dir.file("out"));
      const Outcome refused = run_in(folder, run, study);
      EXPECT_EQ(refused.status, 1) << run << ": " << refused.err;
      EXPECT_NE(refused.err.find("saved.yfac: saved for another array or element: " + std::string(c.says)),
                std::string::npos)
          << run << ": " << refused.err;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out/currents.csv"))) << run;
    }
  }
}

// A saved file damaged afterwards (one bit of YLU, one of YMUT(1,1), a NaN over an LU
// entry) is refused on one machine and on two processes, naming the file and the block,
// before any output is written.
TEST(ArraystudyMpi, ADamagedFactorsFileIsRefusedNamingTheBlock) {
  test_support::ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_in(folder, arraystudy(), std::string(kStudy) + "\n[matrix]\nsave = \"saved.yfac\"\n").status, 0);
  const std::string good = test_support::read_text(dir.file("saved.yfac"));
  // The places of YMUT's and YLU's values: after the third and fourth .npy headers.
  const auto values_of = [&](int array) {
    std::size_t at = 0;
    for (int k = 0; k < array; ++k) at = good.find("\x93NUMPY", k == 0 ? 0 : at + 1);
    return at + 10 + static_cast<unsigned char>(good[at + 8]) + 256 * static_cast<unsigned char>(good[at + 9]);
  };
  const struct {
    const char* what;
    std::size_t at;
    bool nan;
    const char* says;
  } cases[] = {{"a bit of YLU", values_of(4) + 8 * 301 + 2, false, "the YLU block is damaged"},
               {"a bit of YMUT(1,1)", values_of(3) + 2, false, "the YMUT block is damaged"},
               {"NaN in YLU", values_of(4) + 8 * 7000, true, "the YLU block is damaged"}};
  for (const auto& c : cases) {
    std::string bad = good;
    if (c.nan) {
      const float nan = NAN;
      bad.replace(c.at, 4, reinterpret_cast<const char*>(&nan), 4);
    } else {
      bad[c.at] = static_cast<char>(bad[c.at] ^ 1);
    }
    test_support::write_text(dir.file("damaged.yfac"), bad);
    for (const std::string& run : {arraystudy(), mpirun(2)}) {
      std::filesystem::remove_all(dir.file("out"));
      const Outcome refused = run_in(folder, run, std::string(kStudy) + "\n[matrix]\nload = \"damaged.yfac\"\n");
      EXPECT_EQ(refused.status, 1) << c.what << ", " << run << ": " << refused.err;
      EXPECT_NE(refused.err.find("damaged.yfac: " + std::string(c.says)), std::string::npos)
          << c.what << ", " << run << ": " << refused.err;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out/currents.csv"))) << run;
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

TEST(ArraystudyMpi, TheTouchstoneMatrixIsRefusedBeforeTheFill) {
  std::string study = kStudy;
  study.replace(study.find("formats = [\"csv\"]"), 17, "formats = [\"csv\", \"touchstone\"]");
  test_support::ScratchDir dir;
  const Outcome run = run_in(dir.path().string(), mpirun(2), study);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the whole matrix, which a distributed run does not hold"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/currents.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/network.s300p")));
}

// Every array analysis of the study, run on the processes together.
constexpr const char* kAnalyses = R"(efficiency = "tapered"

[analyses.admittance_sweep]
element = 150
phi = 0
theta = [0, 60, 10]

[analyses.embedded_patterns]
elements = [1, 150]
theta = [-90, 90, 10]

[analyses.beam_figures]
sidelobe_map = false

[analyses.monte_carlo]
trials = 3
failed = [8]
failed_share = 0.05
amplitude_sd_db = 0.5
phase_sd_deg = 5
sidelobe_map = false
directions = [2]
)";

// How far a distributed run's figures may lie from the one-machine run's, per output.
// The currents agree within 1e-6 of the largest (first test). The active admittance
// divides the product of Y with the currents by the element's own current, which the
// tapers make down to about a twentieth of the largest: 1e-5 (of admittances near 1,
// and of Gamma, which is below 1); the VSWR, 2 / (1 - |Gamma|)^2 times that, 1e-4 of
// itself. The one-machine efficiency is a running single-precision sum of N^2 = 90 000
// terms (the distributed one sums in double): its rounding is within about N units of
// 5.96e-8 of the sum, 2e-5; allowed 7e-5, and 3e-4 dB. Patterns (the cut, embedded
// patterns, the Monte-Carlo's gain and sidelobes in dB) within 1e-3 dB above -60 dB, as
// the currents' patterns. The beam figures: directivity and gains within 1e-3 dB as the
// patterns; the realized gain's accepted share sums |a|^2 and |b|^2 of the ports from the
// product of Y with the currents in double on both sides: the currents' 1e-6 of the
// largest moves it by about 1e-6, allowed 1e-5 (1e-4 of the linear figures).
struct Tolerance {
  const char* file;
  double absolute, relative;
  bool db_floor;  // compare only where the one-machine value lies above -60 (dB columns)
};
constexpr Tolerance kTolerances[] = {
    {"currents.csv", 1e-6, 0, false},
    {"efficiency.csv", 3e-4, 0, false},
    {"admittance.csv", 1e-5, 0, false},
    {"active_reflection.csv", 1e-5, 1e-4, false},
    {"active_reflection_summary.csv", 1e-5, 1e-4, false},
    {"cut1.csv", 1e-3, 0, true},
    {"embedded_patterns.csv", 1e-3, 0, true},
    {"beam_figures.csv", 1e-3, 1e-4, false},
    {"monte_carlo.csv", 1e-3, 0, false},
    {"monte_carlo_trials.csv", 1e-3, 0, false},
};

void expect_close(const std::string& one, const std::string& got, const Tolerance& t, const std::string& what) {
  const auto a = rows(one), b = rows(got);
  ASSERT_EQ(a.size(), b.size()) << what;
  ASSERT_FALSE(a.empty()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(a[k].size(), b[k].size()) << what;
    for (std::size_t c = 0; c < a[k].size(); ++c) {
      char* end = nullptr;
      const double x = std::strtod(a[k][c].c_str(), &end);
      if (end == a[k][c].c_str() || *end != '\0' || !std::isfinite(x)) {
        ASSERT_EQ(a[k][c], b[k][c]) << what << ", row " << k << ", column " << c;
        continue;
      }
      if (t.db_floor && x <= -60.0) continue;
      ASSERT_NEAR(std::stod(b[k][c]), x, t.absolute + t.relative * std::fabs(x)) << what << ", row " << k << ", column " << c;
    }
  }
}

TEST(ArraystudyMpi, EveryAnalysisOnOneTwoAndFourProcessesGivesTheOneMachineFigures) {
  const char* reflections[] = {"[analyses.active_reflection]\nelements = [1, 150, 300]\n",
                               "[analyses.active_reflection]\nsummary = true\nreference = \"broadside\"\n"};
  for (const char* reflection : reflections) {
    std::string study = kStudy;
    study.replace(study.find("\n[[analyses.cuts]]"), 18, "\n" + std::string(kAnalyses) + "\n" + reflection + "\n[[analyses.cuts]]");
    test_support::ScratchDir one;
    const Outcome reference = run_in(one.path().string(), arraystudy(), study);
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (int processes : {1, 2, 4}) {
      test_support::ScratchDir dir;
      const Outcome run = run_in(dir.path().string(), mpirun(processes), study);
      ASSERT_EQ(run.status, 0) << processes << " processes: " << run.err;
      for (const Tolerance& t : kTolerances) {
        const std::string a = one.file("out/" + std::string(t.file)), b = dir.file("out/" + std::string(t.file));
        ASSERT_EQ(std::filesystem::exists(a), std::filesystem::exists(b)) << t.file;
        // Every element's Gamma is listed only without the summary.
        if (std::string(t.file) != "active_reflection.csv") ASSERT_TRUE(std::filesystem::exists(a)) << t.file;
        if (!std::filesystem::exists(a)) continue;
        // One process is the one-machine runner itself.
        if (processes == 1) EXPECT_EQ(after_first_line(b), after_first_line(a)) << t.file;
        else expect_close(a, b, t, std::to_string(processes) + " processes, " + t.file);
      }
    }
  }
}

// The figures of the network's check in the progress notes: the smallest over the largest
// eigenvalue of the Hermitian part and the far field's power over the network's.
struct NetworkNote {
  double passivity = NAN, power_db = NAN;
};
NetworkNote network_note(const std::string& err) {
  const std::string head = "network: smallest over largest eigenvalue of the Hermitian part of its admittance ";
  const std::string power = "far field over network power at broadside ";
  NetworkNote note;
  const std::size_t at = err.find(head), p = err.find(power);
  if (at == std::string::npos || p == std::string::npos) return note;
  note.passivity = std::stod(err.substr(at + head.size()));
  note.power_db = std::stod(err.substr(p + power.size()));
  return note;
}

TEST(ArraystudyMpi, PassivityAndPowerCheckOnOneTwoAndFourProcessesGiveTheOneMachineFigures) {
  const std::string loud = std::string(PA_BUILD_DIR) + "/arraystudy";
  // The programs' self conductance: a network that is not passive, so that the warning is
  // checked too.
  std::string study = kStudy;
  study.replace(study.find("points_per_edge = 4\n"), 20, "points_per_edge = 4\nself_conductance = \"programs\"\n");
  test_support::ScratchDir one;
  const Outcome reference = run_in(one.path().string(), loud, study);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const NetworkNote expected = network_note(reference.err);
  ASSERT_TRUE(std::isfinite(expected.passivity) && std::isfinite(expected.power_db)) << reference.err;
  // The edge-pair element of this study is known not to be passive: a negative figure.
  EXPECT_LT(expected.passivity, 0.0);
  for (int processes : {1, 2, 4}) {
    test_support::ScratchDir dir;
    const std::string run = std::string(PA_MPIRUN) + " --allow-run-as-root --oversubscribe -np " +
                            std::to_string(processes) + " " + loud;
    const Outcome got = run_in(dir.path().string(), run, study);
    ASSERT_EQ(got.status, 0) << processes << " processes: " << got.err;
    const NetworkNote note = network_note(got.err);
    // Every eigenvalue of the same Hermitian part (its entries bit for bit the one-machine
    // matrix's): the figure printed to 4 digits may differ only by the eigenvalue routine's
    // rounding, a unit of the last digit at most. The far field's power comes from the
    // currents, within 1e-6 of the largest: 1e-4 dB at the 4 decimals printed.
    EXPECT_NEAR(note.passivity, expected.passivity, 1e-3 * std::fabs(expected.passivity)) << processes << ": " << got.err;
    EXPECT_NEAR(note.power_db, expected.power_db, 1e-4 + 1e-9) << processes << ": " << got.err;
    // The warning of a network that is not passive is given on every number of processes.
    EXPECT_NE(got.err.find("Warning: the array's network is not passive"), std::string::npos) << processes;
  }
}

}  // namespace
