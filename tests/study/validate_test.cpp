// The one rule table against every front end: a value beyond a bound gives the same
// sentence from the study file (after its key and the value) and from arrayscan's command
// line (after its option and the value); python/tests/test_rules.py holds the same rows
// for the Python package. The bounds and sentences are stated here by hand, not read back
// from the table; so are the defaults every front end shares.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "arrayscan/options.hpp"
#include "study/defaults.hpp"
#include "study/study.hpp"
#include "study/validate.hpp"

namespace {

using study::Quantity;

// The study file every row changes: a 2 x 2 lattice at 10 GHz of veskan's patches.
std::string study_text(const std::string& array_extra, const std::string& element_extra, const std::string& tables) {
  return "[array]\nrows = 2\ncolumns = 2\nfrequency_ghz = 10\n" + array_extra +
         "\n[element]\nmodel = \"veskan\"\nlength = 0.9\n" + element_extra +
         "\n[scan]\ndirections = [[0, 0]]\n" + tables + "\n";
}

// The refusal of a study file's text, or "" when it is read.
std::string study_refusal(const std::string& text) {
  try {
    study::read_study_text(text, "s.toml");
  } catch (const study::StudyError& e) {
    return e.what();
  }
  return "";
}

// arrayscan's refusal of its command line after the program's name, or "" when taken.
std::string arrayscan_refusal(std::vector<std::string> args) {
  std::vector<char*> argv{const_cast<char*>("arrayscan")};
  for (std::string& a : args) argv.push_back(a.data());
  tools::Arguments arguments(static_cast<int>(argv.size()), argv.data());
  try {
    scan_tool::parse(arguments);
  } catch (const files::RequestError& e) {
    return e.what();
  }
  return "";
}

struct FrontEndCase {
  std::string study_line;                 // the study file's refused key, in its table
  std::string study_key;                  // as the refusal names it, with the value
  std::vector<std::string> scan_args;     // arrayscan's refused command line
  std::string scan_key;                   // as the refusal names it, with the value
  std::string sentence;                   // stated by hand
};

// A study file line: before the tables, in [array], in [element], or a table of its own.
std::string study_with(const std::string& line) {
  if (line.rfind("top:", 0) == 0) return line.substr(4) + "\n" + study_text("", "unit = \"cm\"\n", "");
  if (line.rfind("array:", 0) == 0) return study_text(line.substr(6), "unit = \"cm\"\n", "");
  if (line.rfind("element:", 0) == 0) return study_text("", "unit = \"cm\"\n" + line.substr(8), "");
  return study_text("", "unit = \"cm\"\n", line);
}

TEST(RuleTable, EveryFrontEndRefusesTheSameValueWithTheSameSentence) {
  const std::vector<std::string> fill = {"--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9"};
  const auto with = [&fill](const char* command, std::vector<std::string> more) {
    std::vector<std::string> a = {command};
    a.insert(a.end(), fill.begin(), fill.end());
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::vector<FrontEndCase> cases = {
      {"[analyses.monte_carlo]\ntrials = 0", "[analyses.monte_carlo] trials = 0", with("montecarlo", {"--trials", "0"}),
       "--trials 0", "must be 1 to 1000000"},
      {"[analyses.monte_carlo]\ntrials = 1000001", "[analyses.monte_carlo] trials = 1000001",
       with("montecarlo", {"--trials", "1000001"}), "--trials 1000001", "must be 1 to 1000000"},
      // The bound held by one front end only before the table: 1e7 dB is no spread.
      {"[analyses.monte_carlo]\namplitude_sd_db = 1e7", "[analyses.monte_carlo] amplitude_sd_db = 10000000.0",
       with("montecarlo", {"--amplitude-sd", "1e7"}), "--amplitude-sd 1e+07", "must be 0 to 1e+06"},
      {"[analyses.monte_carlo]\nphase_sd_deg = -5", "[analyses.monte_carlo] phase_sd_deg = -5",
       with("montecarlo", {"--phase-sd", "-5"}), "--phase-sd -5", "must be 0 to 1e+06"},
      {"[analyses.monte_carlo]\nfailed_share = 1.5", "[analyses.monte_carlo] failed_share = 1.5",
       with("montecarlo", {"--fail-share", "1.5"}), "--fail-share 1.5", "must be 0 to 1"},
      {"[analyses.monte_carlo]\nfailed_share = -0.5", "[analyses.monte_carlo] failed_share = -0.5",
       with("montecarlo", {"--fail-share", "-0.5"}), "--fail-share -0.5", "must be 0 to 1"},
      {"[analyses.monte_carlo]\nseed = -1", "[analyses.monte_carlo] seed = -1", with("montecarlo", {"--seed", "-1"}),
       "--seed -1", "must be 0 to 2147483647"},
      {"[[analyses.cuts]]\ntype = \"conical\"\nfixed = 0\nrange = [0, 90, 1]\ncode = 10",
       "[[analyses.cuts]] code = 10", with("embedded", {"--code", "10"}), "--code 10", "must be 1 to 9"},
      {"[analyses.embedded_patterns]\ncode = 0", "[analyses.embedded_patterns] code = 0",
       with("embedded", {"--code", "0"}), "--code 0", "must be 1 to 9"},
      {"[analyses.infinite_array]\nwindow = 0.5", "[analyses.infinite_array] window = 0.5",
       with("infinite", {"--window", "0.5"}), "--window 0.5", "must be 1 to 64 wavelengths"},
      {"[analyses.infinite_array]\nwindow = 65", "[analyses.infinite_array] window = 65",
       with("infinite", {"--window", "65"}), "--window 65", "must be 1 to 64 wavelengths"},
      {"[analyses.infinite_array]\nreference = 0", "[analyses.infinite_array] reference = 0",
       with("infinite", {"--reference", "0"}), "--reference 0", "must not be 0"},
      {"[analyses.active_reflection]\nreference = [0, 0]", "[analyses.active_reflection] reference = [ 0, 0 ]",
       with("reflection", {"--reference", "0,0"}), "--reference 0,0", "must not be 0"},
      {"[analyses.infinite_array]\nmap = 402", "[analyses.infinite_array] map = 402", with("infinite", {"--map", "402"}),
       "--map 402", "must be 3 to 401"},
      {"[scan]\ndirections = [[0, 0]]\nphase_bits = 17", "[scan] phase_bits = 17", with("figures", {"--bits", "17"}), "--bits 17",
       "must be 0 to 16"},
      {"element:points_per_edge = 0", "[element] points_per_edge = 0", with("figures", {"--points", "0"}),
       "--points 0", "must be 1 to 5000"},
      {"element:points_per_edge = 5001", "[element] points_per_edge = 5001", with("figures", {"--points", "5001"}),
       "--points 5001", "must be 1 to 5000"},
      {"element:ratio_db = 701", "[element] ratio_db = 701", with("figures", {"--ratio-db", "701"}), "--ratio-db 701",
       "must be -700 to 700 dB: the currents of a larger ratio are beyond what a REAL holds"},
      {"element:normalised_frequency = 0", "[element] normalised_frequency = 0", with("figures", {"--fnorm", "0"}),
       "--fnorm 0", "must be 1e-12 to 1e+12"},
      {"element:width = 0", "[element] width = 0", {}, "", "the edge-pair model's patch is square: give no width"},
      {"top:threads = -1", "threads = -1", with("figures", {"--threads", "-1"}), "--threads -1", "must be 0 to 1024"},
      {"array:jitter = 0.5", "[array] jitter = 0.5", {}, "", "must be 0 or more and below 0.5"},
      {"array:jitter = nan", "[array] jitter = nan", {}, "", "must be a finite number"},
      {"array:dx = 0", "[array] dx = 0", {}, "", "must be above 0"},
      {"[scan]\ndirections = [[91, 0]]", "[scan] directions = [ 91, 0 ]", with("figures", {"--scan", "91,0"}),
       "--scan 91,0", "theta 91 is beyond the hemisphere (-90 to 90 degrees)"},
  };
  for (const FrontEndCase& c : cases) {
    SCOPED_TRACE(c.study_key);
    std::string text = study_with(c.study_line);
    // [scan] given by the row replaces the study's own.
    if (c.study_line.rfind("[scan]", 0) == 0) text.replace(text.find("[scan]\ndirections = [[0, 0]]\n"), 29, "");
    // The study file may say more after the sentence (a map of 0 is the scan directions).
    const std::string said = study_refusal(text), wanted = "s.toml: " + c.study_key + ": " + c.sentence;
    EXPECT_EQ(said.substr(0, wanted.size()), wanted);
    if (!c.scan_args.empty()) {
      EXPECT_EQ(arrayscan_refusal(c.scan_args), c.scan_key + ": " + c.sentence);
    }
  }
}

TEST(RuleTable, BoundsAreTheValuesStatedAndRefuseWhatIsNotFinite) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    Quantity q;
    std::vector<double> taken, refused;
  } cases[] = {
      {Quantity::phase_bits, {0, 16}, {-1, 17, 2.5}},
      {Quantity::map_grid, {3, 401}, {2, 402}},
      {Quantity::trials, {1, 1e6}, {0, 1e6 + 1}},
      {Quantity::seed, {0, 2147483647.0}, {-1, 2147483648.0}},
      {Quantity::points_per_edge, {1, 5000}, {0, 5001}},
      {Quantity::output_code, {1, 9}, {0, 10}},
      {Quantity::operating_frequency, {1e-6, 1e6}, {0.9e-6, 1.1e6}},
      {Quantity::length, {1e-30, 1e30}, {0, -0.9}},
      {Quantity::standard_deviation, {0, 1e6}, {-1e-9, 1e7}},
      {Quantity::failed_share, {0, 1}, {-0.1, 1.1}},
      {Quantity::edge_ratio_db, {-700, 700}, {-701, 701}},
      {Quantity::window, {1, 64}, {0.5, 65}},
      {Quantity::jitter, {0, 0.499}, {-0.01, 0.5}},
      {Quantity::residual, {5e-7, 0.1}, {1e-7, 4.9e-7, 0.2}},
      {Quantity::max_iterations, {1, 100000}, {0, 100001}},
      {Quantity::threads, {0, 1024}, {-1, 1025}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(study::rule(c.q).name));
    for (double v : c.taken) EXPECT_FALSE(study::refusal(c.q, v)) << v;
    for (double v : c.refused) EXPECT_TRUE(study::refusal(c.q, v)) << v;
    for (double v : {nan, inf, -inf}) EXPECT_EQ(study::refusal(c.q, v).value_or(""), "must be a finite number") << v;
  }
}

TEST(RuleTable, AWholeStudyIsValidatedByTheSameRulesNamingTheStudyFileKeys) {
  study::Study s;
  s.file = "made";
  s.array.lattice.frequency_ghz = 10.0;
  s.element.length = 0.9f;
  s.scan.directions.push_back({0.0f, 0.0f});
  EXPECT_TRUE(study::refusals(s).empty());

  study::MonteCarlo m;
  m.amplitude_sd_db = 1e7;
  m.trials = 0;
  s.analyses.monte_carlo = m;
  s.element.width = 1.0f;  // the edge-pair model's patch is square
  const std::vector<study::StudyRefusal> found = study::refusals(s);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, "[element] width");
  EXPECT_EQ(found[1].key, "[analyses.monte_carlo] trials");
  EXPECT_EQ(found[1].sentence, "must be 1 to 1000000");
  EXPECT_EQ(found[2].key, "[analyses.monte_carlo] amplitude_sd_db");
  EXPECT_EQ(found[2].sentence, "must be 0 to 1e+06");
  try {
    study::validate(s);
    ADD_FAILURE() << "validated";
  } catch (const study::StudyError& e) {
    EXPECT_EQ(std::string(e.what()), "made: [element] width: the edge-pair model's patch is square: give no width");
  }
}

// A length without its unit is refused, naming the key (it was taken as metres).
TEST(RuleTable, TheStudyFileRefusesALengthWithoutItsUnit) {
  EXPECT_EQ(study_refusal(study_text("", "", "")),
            "s.toml: [element] unit: is missing: give the unit of length and width, in, ft, cm or m");
  EXPECT_EQ(study_refusal(study_text("", "unit = \"cm\"\n", "")), "");
}

// The defaults every front end shares, stated by hand: a study file without the key, a
// default-made Study and arrayscan without the option agree.
TEST(Defaults, AStudyFileWithoutTheKeysAndArrayscanWithoutTheOptionsTakeTheDefaultStudysValues) {
  const study::Study read = study::read_study_text(
      study_text("", "unit = \"cm\"\n",
                 "[analyses]\n[[analyses.cuts]]\ntype = \"conical\"\nfixed = 0\nrange = [0, 90, 1]\n"
                 "[[analyses.surveys]]\nkind = \"uv\"\ninner = [-1, 1, 1]\nouter = [-1, 1, 1]\n"
                 "[analyses.embedded_patterns]\n[analyses.monte_carlo]\n[analyses.infinite_array]\n"),
      "s.toml");
  EXPECT_EQ(read.element.points_per_edge, 10);
  EXPECT_EQ(read.analyses.efficiency_mode, 2);  // tapered
  EXPECT_EQ(read.analyses.cuts.at(0).code, 1);
  EXPECT_EQ(read.analyses.surveys.at(0).code, 9);
  EXPECT_EQ(read.analyses.embedded_patterns->code, 9);
  EXPECT_EQ(read.analyses.embedded_patterns->theta.start, -90.0f);
  EXPECT_EQ(read.analyses.embedded_patterns->theta.stop, 90.0f);
  EXPECT_EQ(read.analyses.embedded_patterns->theta.step, 1.0f);
  EXPECT_EQ(read.analyses.monte_carlo->trials, 100);
  EXPECT_EQ(read.analyses.monte_carlo->seed, 1u);
  EXPECT_EQ(read.analyses.infinite_array->window, 8.0);
  EXPECT_FALSE(read.analyses.infinite_array->programs_self);
  EXPECT_EQ(read.solver.residual, 1e-6);
  EXPECT_EQ(read.solver.max_iterations, 500);

  std::vector<std::string> args = {"montecarlo", "--array", "a.znt"};
  std::vector<char*> argv{const_cast<char*>("arrayscan")};
  for (std::string& a : args) argv.push_back(a.data());
  tools::Arguments arguments(static_cast<int>(argv.size()), argv.data());
  const scan_tool::Options o = scan_tool::parse(arguments);
  EXPECT_EQ(o.patch.npts, 10);
  EXPECT_EQ(o.efficiency_mode, 2);
  EXPECT_EQ(o.code, 9);
  EXPECT_EQ(o.trials, 100);
  EXPECT_EQ(o.errors.seed, 1u);
  EXPECT_EQ(o.window, 8.0);
  EXPECT_EQ(o.self, "radiated");

  std::vector<std::string> embedded = {"embedded", "--array", "a.znt"};
  std::vector<char*> embedded_argv{const_cast<char*>("arrayscan")};
  for (std::string& a : embedded) embedded_argv.push_back(a.data());
  tools::Arguments embedded_arguments(static_cast<int>(embedded_argv.size()), embedded_argv.data());
  const scan_tool::Options e = scan_tool::parse(embedded_arguments);
  EXPECT_EQ(e.theta, (std::vector<double>{-90.0, 90.0, 1.0}));
  EXPECT_EQ(e.phi, 0.0);
}

}  // namespace
