// arrayscan and mkarray's perturbed copies, driven as a user would: sidelobe levels of
// Chebyshev and Taylor tapers made by mkarray against their design values, the figures of
// a uniform array against array theory, the reflection and embedded-pattern outputs, and
// refused command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"
#include "files/array_file.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;

// The lines of a CSV text after its '#' lines: the header first.
std::vector<std::string> csv_lines(const std::string& csv) {
  std::istringstream in(csv);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// The text of a column in the first row of a figures CSV (empty: a figure without a value).
std::string csv_field(const std::string& csv, const std::string& column) {
  const std::vector<std::string> lines = csv_lines(csv);
  if (lines.size() < 2) {
    ADD_FAILURE() << "no row in " << csv;
    return {};
  }
  std::istringstream h(lines[0]), r(lines[1]);
  std::string name, value;
  while (std::getline(h, name, ',')) {
    if (!std::getline(r, value, ',')) value.clear();
    if (name == column) return value;
  }
  ADD_FAILURE() << "no column " << column;
  return {};
}

// The value of a column in the first row of a figures CSV.
double csv_value(const std::string& csv, const std::string& column) { return std::stod(csv_field(csv, column)); }

TEST(ToolsArrayscan, TaperedLinesHaveTheirDesignSidelobes) {
  // A line of 24 isotropic elements half a wavelength apart: Dolph-Chebyshev sidelobes all
  // at the design level; Taylor n-bar sidelobes near it (the first ones within a fraction
  // of a dB, the design level being the ideal line source's).
  ScratchDir dir;
  const struct {
    std::string taper;
    double design_db, tolerance_db;
  } cases[] = {{"chebyshev:26", -26.0, 0.1}, {"chebyshev:35", -35.0, 0.1}, {"taylor:30:5", -30.0, 0.6},
               {"uniform", -13.26, 0.15}};
  for (const auto& c : cases) {
    ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "line.znt", "--freq", "10", "--cols", "24", "--taper", c.taper}).status, 0);
    const e2e::RunResult r = run_tool(dir.path().string(), "arrayscan",
                                       {"figures", "--array", "line.znt", "--element", "isotropic", "--csv", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(csv_value(r.out, "peak_sidelobe_db"), c.design_db, c.tolerance_db) << c.taper;
  }
}

TEST(ToolsArrayscan, FiguresOfAUniformPlanarArray) {
  // 16 x 16 at 0.5 lambda with cos theta elements: D = 4 pi A / lambda^2 = 256 pi (29.05 dBi)
  // to within edge effects; no grating lobe before endfire. At 0.8 lambda along x the first
  // grating lobe enters at asin(1/0.8 - 1) = 14.48 deg.
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "16", "--cols", "16"}).status, 0);
  e2e::RunResult r = run_tool(dir.path().string(), "arrayscan", {"figures", "--array", "a.znt", "--csv", "figures.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string csv = test_support::read_text(dir.file("figures.csv"));
  EXPECT_NEAR(csv_value(csv, "directivity_dbi"), 10.0 * std::log10(256.0 * 3.141592653589793), 0.15);
  // No coupling: efficiency 1, and matched elements accept all the available power.
  EXPECT_NEAR(csv_value(csv, "directivity_times_efficiency_dbi"), csv_value(csv, "directivity_dbi"), 1e-9);
  EXPECT_NEAR(csv_value(csv, "realized_gain_dbi"), csv_value(csv, "directivity_dbi"), 1e-4);
  EXPECT_EQ(csv_field(csv, "grating_onset_deg"), "");  // no grating lobe before endfire: an empty field
  EXPECT_TRUE(contains(r.out, "enters at scan theta none before 90 deg"));

  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "b.znt", "--freq", "10", "--rows", "8", "--cols", "8", "--dx", "0.8"}).status, 0);
  r = run_tool(dir.path().string(), "arrayscan", {"figures", "--array", "b.znt", "--scan", "20,0", "--csv", "b.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string b = test_support::read_text(dir.file("b.csv"));
  EXPECT_NEAR(csv_value(b, "grating_onset_deg"), std::asin(1.0 / 0.8 - 1.0) * 180.0 / 3.141592653589793, 0.01);
  EXPECT_EQ(csv_value(b, "grating_lobes"), 1.0);  // scanned past the onset: one lobe visible
}

TEST(ToolsArrayscan, ALoneElementHasNoSidelobeAndNoDirectionOfOne) {
  // One cos theta element radiates a single lobe: no sidelobe at all. The summary says
  // none, and the CSV writes the level as -Infinity with empty direction fields, as
  // arraystudy's beam figures do, not a direction of a lobe that does not exist.
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "one.znt", "--freq", "10", "--rows", "1", "--cols", "1"}).status, 0);
  const e2e::RunResult r = run_tool(dir.path().string(), "arrayscan", {"figures", "--array", "one.znt", "--csv", "one.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "peak sidelobe          none (no lobe besides the main beam)")) << r.out;
  // arraystudy's beam_figures layout: peak sidelobe, its theta and phi, the two planes'
  // sidelobes, the grating lobes and their onset.
  EXPECT_TRUE(contains(test_support::read_text(dir.file("one.csv")), ",-Infinity,,,-Infinity,-Infinity,0.0,,"));
}

TEST(ToolsArrayscan, ReflectionAndEmbeddedOutputs) {
  // Without a matrix the elements are uncoupled and matched: |Gamma| = 0 everywhere, and
  // every embedded pattern is the isolated one.
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "3", "--cols", "3"}).status, 0);
  e2e::RunResult r = run_tool(dir.path().string(), "arrayscan",
                               {"reflection", "--array", "a.znt", "--map", "11", "--csv", "map.csv", "--svg", "map.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  // arraystudy's active_reflection_summary columns, then the map's own.
  const std::vector<std::string> map = csv_lines(test_support::read_text(dir.file("map.csv")));
  ASSERT_FALSE(map.empty());
  EXPECT_EQ(map[0],
            "direction,scan_theta_deg,scan_phi_deg,worst_abs_gamma,worst_element,centre_abs_gamma,average_abs_gamma,"
            "worst_vswr,u,v,sharp_rise");
  for (std::size_t k = 1; k < map.size(); ++k) {
    std::istringstream f(map[k]);
    std::string field[4];
    for (std::string& x : field) std::getline(f, x, ',');
    EXPECT_EQ(std::stod(field[3]), 0.0) << "a matched array has no reflection: " << map[k];
  }
  EXPECT_GT(map.size(), 81u);
  EXPECT_TRUE(contains(test_support::read_text(dir.file("map.svg")), "<svg"));

  r = run_tool(dir.path().string(), "arrayscan", {"reflection", "--array", "a.znt", "--cut", "0", "--theta", "0,60,30", "--csv", "cut.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(csv_lines(test_support::read_text(dir.file("cut.csv"))).size(), 1u + 3 * 9);  // 3 angles x 9 elements

  r = run_tool(dir.path().string(), "arrayscan", {"embedded", "--array", "a.znt", "--elements", "1,5", "--theta", "-60,60,30", "--csv", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line) && line.rfind('#', 0) == 0) {
  }
  EXPECT_EQ(line,
            "theta_deg,isolated_db,average_db,element_1_db,element_5_db,isolated_dbi,average_dbi,average_realized_dbi,"
            "element_1_dbi,element_1_realized_dbi,element_5_dbi,element_5_realized_dbi");
  // The cosine element has directivity 4 (6.02 dBi) at broadside; matched and uncoupled,
  // its gain and realized gain are that.
  EXPECT_TRUE(contains(r.out, "\n0.0,")) << r.out;
  const std::string broadside = r.out.substr(r.out.find("\n0.0,") + 1);
  std::istringstream cells(broadside.substr(0, broadside.find('\n')));
  std::vector<std::string> cell;
  for (std::string c; std::getline(cells, c, ',');) cell.push_back(c);
  ASSERT_EQ(cell.size(), 12u);
  for (std::size_t i = 5; i < 12; ++i) EXPECT_NEAR(std::stod(cell[i]), 10.0 * std::log10(4.0), 2e-3) << i;
  while (std::getline(lines, line) && line.find(',') != std::string::npos) {
    std::istringstream f(line);
    std::string theta, iso, avg, e1, e5;
    std::getline(f, theta, ',');
    std::getline(f, iso, ',');
    std::getline(f, avg, ',');
    std::getline(f, e1, ',');
    std::getline(f, e5, ',');
    // The average is the mean of nine equal powers in single precision: the isolated
    // pattern to its rounding (1e-6 of the power, 4e-6 dB; the CSV writes every digit).
    EXPECT_NEAR(std::stod(avg), std::stod(iso), 1e-5) << line;
    EXPECT_EQ(e1, iso) << line;
    EXPECT_EQ(e5, iso) << line;
  }
}

TEST(ToolsArrayscan, MatrixFilledFromElementParametersIsTheProgramsSavedOne) {
  // The same element parameters give the same analyses whether the program computed and
  // saved the matrix and element currents or arrayscan filled them itself: the reflection
  // cut and the embedded patterns agree byte for byte, for both element models. (The
  // 3 x 3 array at half a wavelength couples: its |Gamma| runs to about 0.4.)
  const struct {
    std::string program, patch;
    std::vector<std::string> size_args;
  } cases[] = {{"veskan", "0.9", {"--length", "0.9"}}, {"vorkan", "0.9 1.2", {"--length", "0.9", "--width", "1.2"}}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string folder = dir.path().string();
    ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "3", "--cols", "3"}).status, 0);
    const e2e::RunResult saved = e2e::run_with_answers(
        dir, c.program,
        {"3", "2", "0", "a.znt", "no", c.patch, "0", "3", "1.5", "1.0", "no", "m.mat", "m.cur", "0 0 0", "no", "no", "no",
         "no", "no"});
    ASSERT_EQ(saved.status, 0) << c.program << saved.err;
    std::vector<std::string> fill = {"--array", "a.znt", "--model", c.program, "--units", "3", "--pol", "0",
                                     "--points", "3", "--ratio-db", "1.5", "--fnorm", "1.0",
                                     "--self-conductance", "programs"};  // the programs' normalisation
    fill.insert(fill.end(), c.size_args.begin(), c.size_args.end());
    const std::vector<std::string> load = {"--array", "a.znt", "--matrix", "m.mat", "--currents", "m.cur"};
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"reflection", "--cut", "45", "--theta", "0,60,20", "--csv", "-"},
          std::vector<std::string>{"embedded", "--elements", "1,5", "--theta", "-60,60,30", "--csv", "-"}}) {
      std::vector<std::string> with_fill = command, with_load = command;
      with_fill.insert(with_fill.begin() + 1, fill.begin(), fill.end());
      with_load.insert(with_load.begin() + 1, load.begin(), load.end());
      const e2e::RunResult filled = run_tool(folder, "arrayscan", with_fill);
      const e2e::RunResult loaded = run_tool(folder, "arrayscan", with_load);
      ASSERT_EQ(filled.status, 0) << filled.err;
      ASSERT_EQ(loaded.status, 0) << loaded.err;
      // The same numbers; only the '#' line naming the element normalisation differs.
      EXPECT_EQ(csv_lines(filled.out), csv_lines(loaded.out)) << c.program << " " << command[0];
      EXPECT_TRUE(contains(filled.out, "self_conductance = programs")) << filled.out;
      EXPECT_GE(std::count(filled.out.begin(), filled.out.end(), '\n'), 5) << filled.out;
      EXPECT_FALSE(contains(loaded.err, "warning")) << loaded.err;
    }
    // The matrix saved at FNORM 1 used at another normalised frequency: said, both named.
    std::vector<std::string> other = {"reflection", "--cut", "45", "--theta", "0,60,20", "--csv", "-", "--fnorm", "1.1"};
    other.insert(other.begin() + 1, load.begin(), load.end());
    const e2e::RunResult r = run_tool(folder, "arrayscan", other);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "the matrix 'm.mat' was saved at normalised frequency 1, not --fnorm 1.1")) << r.err;
  }
}

TEST(ToolsArrayscan, PhaseShifterBitsQuantiseTheSteering) {
  // Scanned off broadside, ideal phases and 16-bit phase shifters give nearly the same
  // figures; 1-bit phase shifters (0 or 180 degrees) throw power into a quantisation lobe
  // and lose gain.
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "1", "--cols", "16"}).status, 0);
  const auto gain = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"figures", "--array", "a.znt", "--element", "isotropic", "--scan", "20,0", "--csv", "f.csv"};
    args.insert(args.end(), extra.begin(), extra.end());
    const e2e::RunResult r = run_tool(folder, "arrayscan", args);
    EXPECT_EQ(r.status, 0) << r.err;
    return csv_value(test_support::read_text(dir.file("f.csv")), "realized_gain_dbi");
  };
  const double ideal = gain({}), fine = gain({"--bits", "16"}), coarse = gain({"--bits", "1"});
  EXPECT_NEAR(fine, ideal, 0.01);
  EXPECT_LT(coarse, ideal - 1.0);
}

TEST(ToolsArrayscan, FiguresOfACoupledArrayStateItsPowerBookkeeping) {
  // A 4 x 4 lattice of veskan's 0.9 cm patches at half a wavelength, 10 GHz. With the
  // programs' element the network creates power (the note's figure is negative and a
  // warning names the cause and the option that fixes it); with the power-consistent
  // element (the default, or --power-consistent, its older spelling) it is passive, and the
  // realized gain cannot exceed the directivity.
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "4", "--cols", "4"}).status, 0);
  const std::vector<std::string> args = {"figures", "--array", "a.znt", "--model", "veskan", "--units", "3",
                                         "--length", "0.9", "--scan", "0,0", "--scan", "30,0", "--csv", "f.csv"};
  std::vector<std::string> programs = args;
  programs.insert(programs.end(), {"--self-conductance", "programs"});
  e2e::RunResult r = run_tool(folder, "arrayscan", programs);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "network: smallest over largest eigenvalue of the Hermitian part of its admittance -"))
      << r.out;
  EXPECT_TRUE(contains(r.err, "not passive")) << r.err;
  EXPECT_TRUE(contains(r.err, "--self-conductance radiated")) << r.err;
  std::vector<std::string> consistent = args;
  consistent.push_back("--power-consistent");
  r = run_tool(folder, "arrayscan", consistent);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(contains(r.err, "not passive")) << r.err;
  const std::string named = test_support::read_text(dir.file("f.csv"));
  r = run_tool(folder, "arrayscan", args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(contains(r.err, "not passive")) << r.err;
  EXPECT_EQ(test_support::read_text(dir.file("f.csv")), named);  // the default is the power-consistent element
  const std::vector<std::string> lines = csv_lines(test_support::read_text(dir.file("f.csv")));
  int checked = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::string& row = lines[k];
    const std::string one = lines[0] + "\n" + row + "\n";
    EXPECT_LE(csv_value(one, "realized_gain_dbi"), csv_value(one, "directivity_dbi") + 1e-6) << row;
    EXPECT_GT(csv_value(one, "accepted_share"), 0.0) << row;
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

TEST(ToolsArrayscan, TouchingPatchesAreWarnedOf) {
  // 0.3 wavelength at 10 GHz is 0.899 cm: 0.9 cm patches touch. The figures are computed,
  // with the warning the programs give.
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "t.znt", "--freq", "10", "--rows", "1", "--cols", "2", "--dx", "0.3"}).status, 0);
  const e2e::RunResult r = run_tool(folder, "arrayscan", {"figures", "--array", "t.znt", "--model", "veskan", "--units",
                                                          "3", "--length", "0.9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "elements 1 and 2 are no farther apart than the patch size")) << r.err;
}

TEST(ToolsArrayscan, PerturbedCopyFailsTheNamedElements) {
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "4", "--cols", "4"}).status, 0);
  const e2e::RunResult r = run_tool(dir.path().string(), "mkarray",
                                     {"-o", "p.znt", "--perturb", "a.znt", "--fail", "2,7", "--phase-sd", "10", "--seed", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const files::ArrayFile a = files::ArrayFile::open(dir.file("a.znt"));
  const files::ArrayFile p = files::ArrayFile::open(dir.file("p.znt"));
  ASSERT_EQ(p.element_count(), 16);
  EXPECT_EQ(p.frequency_ghz(), a.frequency_ghz());
  for (int i = 1; i <= 16; ++i) {
    const numeric::Complex c = p.element(i).coefficient;
    EXPECT_EQ(p.element(i).x, a.element(i).x);
    if (i == 2 || i == 7) {
      EXPECT_EQ(c, (numeric::Complex{0.0f, 0.0f}));
    } else {
      EXPECT_NEAR(numeric::modulus(c), numeric::modulus(a.element(i).coefficient), 1e-6) << "phase errors keep amplitude";
    }
  }
  // The same seed gives the same file.
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "q.znt", "--perturb", "a.znt", "--fail", "2,7", "--phase-sd", "10", "--seed", "3"}).status, 0);
  EXPECT_EQ(test_support::read_text(dir.file("p.znt")), test_support::read_text(dir.file("q.znt")));
}

// The infinite array on the lattice of a 0.7 wavelength square array, scanned in the
// E-plane: the grating lobe (-1, 0) enters at asin(1/0.7 - 1) = 25.38 deg, so the listed
// modes step from the main beam alone to two there; with the power-consistent self term
// the network is passive and |Gamma| <= 1 along the whole cut (1e-3 for the smoothing at
// the onsets).
TEST(ToolsArrayscan, InfiniteArrayCutListsTheModesAndStaysPassive) {
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "5", "--cols", "5", "--dx", "0.7",
                                                      "--dy", "0.7"}).status, 0);
  const e2e::RunResult r = run_tool(dir.path().string(), "arrayscan",
                                     {"infinite", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9",
                                      "--points", "4", "--cut", "0", "--theta", "0,80,0.5", "--csv", "-", "--svg", "cut.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line) && line.rfind('#', 0) == 0) {
  }
  EXPECT_EQ(line, "theta_deg,phi_deg,re_y,im_y,re_gamma,im_gamma,abs_gamma,vswr,onset_distance,near_onset,modes");
  int rows = 0;
  while (std::getline(in, line) && line.find(',') != std::string::npos) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
    ASSERT_EQ(f.size(), 11u) << line;
    const double theta = std::stod(f[0]);
    EXPECT_LE(std::stod(f[6]), 1.001) << line;
    EXPECT_EQ(f[10], theta < 25.38 ? "0:0" : "0:0 -1:0") << line;
    ++rows;
  }
  EXPECT_EQ(rows, 161);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "cut.svg"));
}

// The header and rows of a CSV text, its '#' lines left out, and a column's values.
struct CsvText {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  explicit CsvText(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cells;
      std::istringstream f(line);
      for (std::string c; std::getline(f, c, ',');) cells.push_back(c);
      (header.empty() ? header : rows.emplace_back()) = cells;
    }
  }
  std::vector<double> column(const std::string& name) const {
    const auto at = static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    EXPECT_LT(at, header.size()) << "no column " << name;
    std::vector<double> v;
    for (const auto& r : rows) v.push_back(at < r.size() ? std::stod(r[at]) : NAN);
    return v;
  }
};

TEST(ToolsArrayscan, ReflectionAndFiguresAgreeWithTheStudyFileOfTheSameArray) {
  // A second front end: arraystudy with the same array file, element (power-consistent,
  // 4 points per edge), 3-bit phase shifters and the directions of arrayscan's cut. The
  // active reflection and the beam figures are the one runner's and the one writer's:
  // arrayscan's table rows are arraystudy's, character for character.
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "3", "--cols", "4"}).status, 0);
  test_support::write_text(dir.file("s.toml"),
                           "[array]\nfile = \"a.znt\"\n\n[element]\nmodel = \"veskan\"\nunit = \"cm\"\nlength = 0.9\n"
                           "points_per_edge = 4\nself_conductance = \"radiated\"\n\n"
                           "[scan]\ndirections = [[0, 30], [25, 30], [50, 30], [75, 30]]\nphase_bits = 3\n\n"
                           "[analyses]\n[analyses.active_reflection]\n[analyses.beam_figures]\n\n"
                           "[output]\nfolder = \"out\"\nformats = [\"csv\"]\n");
  const e2e::RunResult study = run_tool(folder, "arraystudy", {"--quiet", "s.toml"});
  ASSERT_EQ(study.status, 0) << study.err;
  const std::vector<std::string> common = {"--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9",
                                           "--points", "4", "--power-consistent", "--bits", "3", "--csv", "-"};
  std::vector<std::string> cut = {"reflection", "--cut", "30", "--theta", "0,75,25"};
  std::vector<std::string> figures = {"figures", "--scan", "0,30", "--scan", "25,30", "--scan", "50,30", "--scan", "75,30"};
  cut.insert(cut.end(), common.begin(), common.end());
  figures.insert(figures.end(), common.begin(), common.end());
  const e2e::RunResult scan_cut = run_tool(folder, "arrayscan", cut);
  const e2e::RunResult scan_figures = run_tool(folder, "arrayscan", figures);
  ASSERT_EQ(scan_cut.status, 0) << scan_cut.err;
  ASSERT_EQ(scan_figures.status, 0) << scan_figures.err;

  const CsvText mine(scan_cut.out), theirs(test_support::read_text(dir.file("out/active_reflection.csv")));
  ASSERT_EQ(mine.rows.size(), 4u * 12u);
  ASSERT_EQ(theirs.rows.size(), mine.rows.size());
  EXPECT_EQ(mine.header, theirs.header);
  for (std::size_t k = 0; k < mine.rows.size(); ++k) EXPECT_EQ(mine.rows[k], theirs.rows[k]) << "row " << k;
  const std::vector<double> magnitude = mine.column("abs_gamma");
  EXPECT_GT(*std::max_element(magnitude.begin(), magnitude.end()), 0.1);  // the elements couple

  const CsvText scan_f(scan_figures.out), study_f(test_support::read_text(dir.file("out/beam_figures.csv")));
  ASSERT_EQ(scan_f.rows.size(), 4u);
  ASSERT_EQ(study_f.rows.size(), 4u);
  EXPECT_EQ(scan_f.header, study_f.header);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(scan_f.rows[k], study_f.rows[k]) << "direction " << k + 1;
  // The figures themselves: the beam couples and radiates (a check that the rows hold numbers).
  for (double d : scan_f.column("directivity_dbi")) EXPECT_GT(d, 5.0);
}

TEST(ToolsArrayscan, RefusedCommandLines) {
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "2", "--cols", "2"}).status, 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{}, 2, "name a command"},
      {{"scan"}, 2, "unknown command"},
      {{"figures"}, 2, "--array"},
      {{"reflection", "--array", "a.znt"}, 2, "--cut PHI or --map N"},
      {{"reflection", "--array", "a.znt", "--map", "2"}, 2, "3 to 401"},
      {{"embedded", "--array", "a.znt", "--elements", "5"}, 2, "not in the array"},
      {{"figures", "--array", "a.znt", "--scan", "30"}, 2, "2 numbers"},
      {{"montecarlo", "--array", "a.znt", "--fail-share", "2"}, 2, "0 to 1"},
      {{"figures", "--array", "a.znt", "--model", "vorkan", "--units", "3", "--length", "1"}, 2, "--width"},
      {{"figures", "--array", "a.znt", "--model", "veskan", "--length", "1"}, 2, "--units"},
      {{"figures", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "1", "--matrix", "m.mat"}, 2,
       "without --matrix"},
      {{"figures", "--array", "a.znt", "--bits", "17"}, 2, "--bits 17: must be 0 to 16"},
      {{"montecarlo", "--array", "a.znt", "--amplitude-sd", "1", "--amplitude-sd-relative", "0.1"}, 2, "give one"},
      {{"figures", "--array", "missing.znt"}, 1, "missing.znt"},
      {{"infinite", "--array", "a.znt", "--cut", "0"}, 2, "--model"},
      {{"infinite", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9", "--self", "none"}, 2,
       "radiated or programs"},
      {{"infinite", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9", "--window", "0.5"}, 2,
       "1 to 64"},
      {{"infinite", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "2", "--cut", "0"}, 2,
       "touch or overlap"},
      // Element parameters that give no finite current model are named as the options
      // given, with their values (not as a value in the fill's scratch file).
      {{"figures", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9", "--ratio-db", "1e30"}, 2,
       "--ratio-db 1e+30: must be -700 to 700 dB"},
      {{"figures", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "1e30"}, 2,
       "--length 1e+30: gives an element current model that is not finite at 10 GHz"},
      {{"figures", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "1e300"}, 2,
       "--length 1e+300: is beyond what a REAL holds"},
      {{"figures", "--array", "a.znt", "--model", "vorkan", "--units", "3", "--length", "0.9", "--width", "1e20"}, 2,
       "--width 1e+20: gives an element current model that is not finite"},
  };
  for (const auto& c : cases) {
    const e2e::RunResult r = run_tool(dir.path().string(), "arrayscan", c.args);
    EXPECT_EQ(r.status, c.status) << c.says;
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    EXPECT_FALSE(contains(r.err, "element.cur")) << r.err;
  }
  const e2e::RunResult help = run_tool(dir.path().string(), "arrayscan", {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES", "EXIT STATUS"}) {
    EXPECT_TRUE(contains(help.out, section)) << section;
  }
}

}  // namespace

namespace {

TEST(ToolsArrayscan, StudyFileSpellingsOfTheElementAndScanOptionsGiveTheSameFigures) {
  // --unit cm, --points-per-edge, --normalised-frequency and --phase-bits are the study
  // file's names of --units 3, --points, --fnorm and --bits: the same figures byte for byte.
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "3", "--cols", "3"}).status, 0);
  const std::vector<std::string> head = {"figures", "--array", "a.znt", "--model", "veskan", "--length", "0.9",
                                         "--scan", "30,0", "--csv", "-"};
  std::vector<std::string> older = head, newer = head;
  older.insert(older.end(), {"--units", "3", "--points", "3", "--fnorm", "1.05", "--bits", "2"});
  newer.insert(newer.end(), {"--unit", "cm", "--points-per-edge", "3", "--normalised-frequency", "1.05",
                             "--phase-bits", "2"});
  const e2e::RunResult a = run_tool(folder, "arrayscan", older), b = run_tool(folder, "arrayscan", newer);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_TRUE(contains(a.out, "30")) << a.out;
}

TEST(ToolsArrayscan, ThePathOfTheCoupledSolveIsAskedForAsInAStudyFile) {
  // A sunflower of 300 of veskan's 0.9 cm patches at about half a wavelength (10 GHz),
  // solved dense (arrayscan's default) and compressed: the figures agree within what the
  // compression promises (currents to about 1e-4 with the default tolerance 1e-5), the
  // directivity and realized gain to 1e-3 dB, the coupled efficiency to 1e-4 of itself.
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "s.znt", "--freq", "10", "--unit", "cm", "--layout", "sunflower",
                                         "--elements", "300", "--spacing", "1.5"}).status, 0);
  const std::vector<std::string> args = {"figures", "--array", "s.znt", "--model", "veskan", "--units", "3",
                                         "--length", "0.9", "--points", "3", "--scan", "30,45"};
  std::map<std::string, std::string> figures;
  for (const std::string path : {"dense", "compressed"}) {
    std::vector<std::string> with = args;
    with.insert(with.end(), {"--path", path, "--csv", path + ".csv"});
    const e2e::RunResult r = run_tool(folder, "arrayscan", with);
    ASSERT_EQ(r.status, 0) << path << r.err;
    figures[path] = test_support::read_text(dir.file(path + ".csv"));
  }
  for (const char* column : {"directivity_dbi", "realized_gain_dbi"})
    EXPECT_NEAR(csv_value(figures["compressed"], column), csv_value(figures["dense"], column), 1e-3) << column;
  const double efficiency = csv_value(figures["dense"], "coupled_efficiency");
  EXPECT_NEAR(csv_value(figures["compressed"], "coupled_efficiency"), efficiency, 1e-4 * efficiency);

  // Refused before anything runs, with the study file's names and the rule table's bounds.
  const struct {
    std::vector<std::string> extra;
    std::string said;
  } refused[] = {
      {{"--path", "fast"}, "--path must be auto, dense, structured or compressed"},
      {{"--tolerance", "0.5"}, "--tolerance 0.5: must be 1e-07 to 0.01 (single-precision entries hold no finer)"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> with = args;
    with.insert(with.end(), c.extra.begin(), c.extra.end());
    const e2e::RunResult r = run_tool(folder, "arrayscan", with);
    EXPECT_EQ(r.status, 2) << c.said;
    EXPECT_TRUE(contains(r.err, c.said)) << r.err;
  }
  // A path the array cannot take is refused naming the option.
  std::vector<std::string> structured = args;
  structured.insert(structured.end(), {"--path", "structured"});
  const e2e::RunResult off = run_tool(folder, "arrayscan", structured);
  EXPECT_EQ(off.status, 1);
  EXPECT_TRUE(contains(off.err, "s.znt: --path structured: element")) << off.err;
  EXPECT_TRUE(contains(off.err, "off the lattice")) << off.err;
  // A matrix the programs saved is theirs, solved by its factors: --path wants --model.
  const e2e::RunResult r = run_tool(folder, "arrayscan", {"figures", "--array", "s.znt", "--path", "compressed"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "--path chooses how a matrix filled here is solved: give it with --model NAME")) << r.err;
}

}  // namespace

namespace {

// |Gamma| of `element` in the rows of a CSV whose columns include element and abs_gamma,
// in row order.
std::vector<double> abs_gamma_of(const std::string& csv, int element) {
  std::istringstream in(csv);
  std::string line;
  std::vector<std::string> header;
  std::vector<double> out;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (header.empty()) {
      header = cells;
      continue;
    }
    const auto at = [&](const std::string& name) {
      return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    if (std::stoi(cells.at(at("element"))) == element) out.push_back(std::stod(cells.at(at("abs_gamma"))));
  }
  return out;
}

}  // namespace

// arrayscan's --permittivity, --thickness and --thickness-unit are the study file's
// [substrate]: the centre element of an 11 x 11 array on the PTFE board reads the same
// |Gamma| from both front ends (arrayscan prints six decimals), and the slab is named on
// arrayscan's CSV; without --model the slab is refused.
TEST(ToolsArrayscan, TheSlabOptionsAreTheStudyFilesSubstrate) {
  ScratchDir dir;
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray",
                     {"-o", "a.znt", "--freq", "10", "--rows", "11", "--cols", "11", "--dx", "0.6", "--dy", "0.5"})
                .status,
            0);
  const e2e::RunResult scan = run_tool(dir.path().string(), "arrayscan",
                                       {"reflection", "--array", "a.znt", "--model", "veskan", "--unit", "cm", "--length",
                                        "0.899377", "--points", "4", "--permittivity", "2.55", "--thickness", "0.06",
                                        "--thickness-unit", "lambda", "--cut", "0", "--theta", "36,42,2", "--csv", "-"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_TRUE(contains(scan.out, "on a grounded slab (eps_r 2.55, h 0.06 lambda)")) << scan.out;
  test_support::write_text(dir.file("s.toml"),
                           "[array]\nfile = \"a.znt\"\n[element]\nmodel = \"edge_pair\"\nunit = \"cm\"\n"
                           "length = 0.899377\npoints_per_edge = 4\n[substrate]\npermittivity = 2.55\n"
                           "thickness = 0.06\nunit = \"lambda\"\n[scan]\ntheta = [36, 42, 2]\nphi = [0, 0, 1]\n"
                           "[analyses.active_reflection]\nreference = \"isolated\"\n[output]\nformats = [\"csv\"]\n");
  const e2e::RunResult study = run_tool(dir.path().string(), "arraystudy", {"-q", "s.toml"});
  ASSERT_EQ(study.status, 0) << study.err;
  const std::vector<double> a = abs_gamma_of(scan.out, 61);
  const std::vector<double> b = abs_gamma_of(test_support::read_text(dir.file("active_reflection.csv")), 61);
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << k;
  const e2e::RunResult refused = run_tool(dir.path().string(), "arrayscan",
                                          {"reflection", "--array", "a.znt", "--permittivity", "2.55", "--cut", "0"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(contains(refused.err, "--permittivity and --thickness are the slab the --model fill stands on")) << refused.err;
}
