// arraystudy: a study gives the same listings, byte for byte, as veskan on the same case
// (from the array file and from the same lattice built in memory); an array beyond the
// programs' 1024 elements runs, its uncoupled currents are the normalised excitation;
// a study that does not fit in memory is refused before anything is computed; its
// Touchstone file holds the matrix veskan saves for the same case. The array analyses of
// a pair of patches agree with the pair worked out by hand from its 2 x 2 admittance
// matrix (active reflection, Monte-Carlo with a failed element) and with array theory
// (directivity of isotropic elements, grating-lobe onset, embedded patterns).
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <complex>
#include <filesystem>
#include <map>
#include <sstream>

#include "array/active_reflection.hpp"
#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

// The demonstration's case: veskan's element (0.9 cm, 4 points per edge, the programs'
// self conductance), tapered efficiency, one scan direction with 4-bit phase shifters, a
// conical cut and a survey.
std::string demo_study(const std::string& array, const std::string& folder) {
  return array + R"(
[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4
self_conductance = "programs"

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
// is the study's network.s64p line for line after the first (which names the source),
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
  const std::string written = read_text(dir.file("out/network.s64p"));
  const std::string expected = read_text(dir.file("veskan.s64p"));
  const auto after_first_line = [](const std::string& t) { return t.substr(t.find('\n') + 1); };
  EXPECT_TRUE(contains(written.substr(0, written.find('\n')), "s.toml")) << written.substr(0, 200);
  EXPECT_EQ(after_first_line(written), after_first_line(expected));
  // The frequency column: 10 GHz times 1.1.
  const std::size_t option = written.find("# GHZ S RI R 1\n");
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
unit = "m"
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

// Every output counts in the memory a study needs. 900 elements: the matrix and its
// factors 13.0 MB and 102.9 MB of working storage (115.9 MB); the Touchstone S-parameters
// come a block of rows at a time from the run's own factors: 64 rows x 900 x 16 bytes for
// the block, twice as much for the rows' solutions and corrections while they are made,
// and 900 x 8 for the interchanges, 2.8 MB more (118.7 MB); a survey of 2400 x 721 points at
// 35 characters each in the report, 60.6 MB.
TEST(ArrayStudy, OutputsBeyondTheMemoryAreRefusedBeforeTheFillNamingTheOutput) {
  const struct {
    std::string formats, survey;
    int status;
    std::string says;
  } cases[] = {
      {R"(["report", "touchstone"])", "", 1,
       R"(of which the Touchstone S-parameters ([output] formats "touchstone") needs 2.8 MB); 117.0 MB is available)"},
      {R"(["report"])", "", 0, ""},
      {R"(["report"])", "inner = [0, 299.875, 0.125]\nouter = [0, 90, 0.125]", 1,
       "of which survey 1 of [[analyses.surveys]] needs 60.6 MB"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::string study = demo_study("[array]\nrows = 30\ncolumns = 30\nfrequency_ghz = 10\n", "out");
    study.replace(study.find(R"(["report"])"), 10, c.formats);
    const std::string demo_survey = "inner = [0, 355, 5]\nouter = [0, 90, 2]";
    if (!c.survey.empty()) study.replace(study.find(demo_survey), demo_survey.size(), c.survey);
    write_text(dir.file("s.toml"), study);
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--memory-limit", "117M", "s.toml"});
    EXPECT_EQ(r.status, c.status) << c.formats << c.survey << "\n" << r.err;
    if (c.status == 0) continue;
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    EXPECT_FALSE(contains(r.err, "fill")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  }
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

// ---------------------------------------------------------------- the array analyses

using C = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// The rows of a study's CSV file by column name, the '#' lines and the header row left out.
struct CsvTable {
  std::vector<std::map<std::string, std::string>> rows;
  double number(std::size_t row, const std::string& column) const { return std::stod(rows.at(row).at(column)); }
};

CsvTable read_csv(const std::string& name) {
  CsvTable t;
  std::istringstream in(read_text(name));
  std::string line;
  std::vector<std::string> header;
  const auto fields = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream f(text);
    for (std::string field; std::getline(f, field, ',');) out.push_back(field);
    return out;
  };
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (header.empty()) {
      header = fields(line);
      continue;
    }
    const std::vector<std::string> values = fields(line);
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < header.size() && i < values.size(); ++i) row[header[i]] = values[i];
    t.rows.push_back(row);
  }
  return t;
}

// The 2 x 2 matrix YMUT of a pair from the study's Touchstone file of S-parameters (two
// ports: 11 21 12 22): S = 2 YMUT^-1 - I against the matched element, so
// YMUT = 2 (I + S)^-1, the 2 x 2 inverse by hand.
struct PairMatrix {
  C y11, y21, y12, y22;
};
PairMatrix read_pair_matrix(const std::string& name) {
  std::istringstream in(read_text(name));
  std::string line;
  while (std::getline(in, line) && (line.empty() || line[0] == '!' || line[0] == '#')) {
  }
  std::istringstream values(line);
  double f = 0, v[8] = {};
  values >> f;
  for (double& x : v) values >> x;
  const C s11(v[0], v[1]), s21(v[2], v[3]), s12(v[4], v[5]), s22(v[6], v[7]);
  const C det = (1.0 + s11) * (1.0 + s22) - s12 * s21;
  return {2.0 * (1.0 + s22) / det, -2.0 * s21 / det, -2.0 * s12 / det, 2.0 * (1.0 + s11) / det};
}

// A pair of veskan's patches side by side along x, `dx` wavelengths apart at 10 GHz (element
// 1 at -dx/2), the scan directions and the analyses given.
std::string pair_study(double dx, const std::string& directions, const std::string& analyses,
                       const std::string& formats) {
  std::ostringstream s;
  s << "[array]\nrows = 1\ncolumns = 2\ndx = " << dx << "\nfrequency_ghz = 10.0\n\n"
    << "[element]\nmodel = \"edge_pair\"\nunit = \"cm\"\nlength = 0.9\npoints_per_edge = 4\n\n"
    << "[scan]\ndirections = " << directions << "\n\n[analyses]\n" << analyses << "\n\n"
    << "[output]\nfolder = \"out\"\nformats = " << formats << "\n";
  return s.str();
}

// The excitation of the pair towards (theta, phi): b(i) = e^(-j X(i) u), X = -+ pi dx.
std::array<C, 2> pair_excitation(double dx, double theta_deg, double phi_deg) {
  const double u = std::sin(theta_deg * kPi / 180.0) * std::cos(phi_deg * kPi / 180.0);
  const C j(0.0, 1.0);
  return {std::exp(j * kPi * dx * u), std::exp(-j * kPi * dx * u)};
}

// The currents of the pair by Cramer's rule.
std::array<C, 2> pair_currents(const PairMatrix& y, const std::array<C, 2>& b) {
  const C det = y.y11 * y.y22 - y.y12 * y.y21;
  return {(y.y22 * b[0] - y.y12 * b[1]) / det, (y.y11 * b[1] - y.y21 * b[0]) / det};
}

TEST(ArrayStudy, ActiveReflectionOfAPairIsTheHandSolutionOfItsAdmittanceMatrix) {
  struct Case {
    const char* name;
    std::string keys;  // of [analyses.active_reflection]
    bool summary_only;
  };
  const Case cases[] = {
      {"isolated self admittance", "", false},
      {"given admittance", "reference = [0.8, -0.1]", false},
      {"broadside active admittance of the centre element", "reference = \"broadside\"", false},
      {"summary only", "summary = true", true},
  };
  const double scans[][2] = {{0, 0}, {20, 0}, {45, 0}, {60, 180}, {30, 60}};
  for (const Case& c : cases) {
    ScratchDir dir;
    write_text(dir.file("s.toml"),
               pair_study(0.5, "[[0, 0], [20, 0], [45, 0], [60, 180], [30, 60]]",
                          "[analyses.active_reflection]\n" + c.keys + "\n\n[analyses.beam_figures]\nsidelobe_map = false",
                          "[\"csv\", \"touchstone\", \"svg\"]"));
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const PairMatrix y = read_pair_matrix(dir.file("out/network.s2p"));
    const auto active = [&](const std::array<C, 2>& x, int m) {
      return m == 1 ? y.y11 / 2.0 + y.y21 * x[1] / x[0] : y.y22 / 2.0 + y.y12 * x[0] / x[1];
    };
    // The reference: the isolated element's self admittance, the value given, or element
    // 1's active admittance at broadside (the centre of two is the first).
    C yref = y.y11 / 2.0;
    if (c.keys.find("0.8") != std::string::npos) yref = C(0.8, -0.1);
    if (c.keys.find("broadside") != std::string::npos) yref = active(pair_currents(y, pair_excitation(0.5, 0, 0)), 1);

    const CsvTable each = read_csv(dir.file("out/active_reflection.csv"));
    const CsvTable summary = read_csv(dir.file("out/active_reflection_summary.csv"));
    const CsvTable figures = read_csv(dir.file("out/beam_figures.csv"));
    ASSERT_EQ(summary.rows.size(), std::size(scans)) << c.name;
    ASSERT_EQ(figures.rows.size(), std::size(scans)) << c.name;
    EXPECT_EQ(std::filesystem::exists(dir.file("out/active_reflection.csv")), !c.summary_only) << c.name;
    if (!c.summary_only) {
      ASSERT_EQ(each.rows.size(), 2 * std::size(scans)) << c.name;
    }
    for (std::size_t k = 0; k < std::size(scans); ++k) {
      const std::array<C, 2> x = pair_currents(y, pair_excitation(0.5, scans[k][0], scans[k][1]));
      double gamma_abs[2];
      for (int m = 1; m <= 2; ++m) {
        const C want = (yref - active(x, m)) / (yref + active(x, m));
        gamma_abs[m - 1] = std::abs(want);
        if (c.summary_only) continue;
        const std::size_t row = 2 * k + static_cast<std::size_t>(m - 1);
        EXPECT_EQ(each.rows[row].at("element"), std::to_string(m));
        EXPECT_NEAR(each.number(row, "re_gamma"), want.real(), 2e-6) << c.name << ", direction " << k + 1 << ", " << m;
        EXPECT_NEAR(each.number(row, "im_gamma"), want.imag(), 2e-6) << c.name << ", direction " << k + 1 << ", " << m;
        EXPECT_NEAR(each.number(row, "vswr"), (1 + gamma_abs[m - 1]) / (1 - gamma_abs[m - 1]), 1e-5) << c.name;
      }
      const int worst = gamma_abs[1] > gamma_abs[0] ? 2 : 1;
      EXPECT_NEAR(summary.number(k, "worst_abs_gamma"), gamma_abs[worst - 1], 2e-6)
          << c.name << ", direction " << k + 1;
      if (std::abs(gamma_abs[0] - gamma_abs[1]) > 1e-5) {
        EXPECT_EQ(summary.rows[k].at("worst_element"), std::to_string(worst)) << c.name << ", direction " << k + 1;
      }
      EXPECT_NEAR(summary.number(k, "centre_abs_gamma"), gamma_abs[0], 2e-6) << c.name;
      EXPECT_NEAR(summary.number(k, "average_abs_gamma"), (gamma_abs[0] + gamma_abs[1]) / 2, 2e-6) << c.name;
      // The realized gain is measured against the same reference, as the source admittance
      // behind each port: power waves a = (Yref x + I) / 2 sqrt(G), b = (Yref* x - I) / 2 sqrt(G)
      // with I = Yact x the current the element takes, and the ports accept 1 - sum|b|^2 /
      // sum|a|^2 of the available power. For the real isolated reference b/a is Gamma.
      double incident = 0.0, reflected = 0.0;
      for (int m = 1; m <= 2; ++m) {
        const C xm = x[static_cast<std::size_t>(m - 1)], current = active(x, m) * xm;
        incident += std::norm(yref * xm + current) / (4.0 * yref.real());
        reflected += std::norm(std::conj(yref) * xm - current) / (4.0 * yref.real());
      }
      EXPECT_NEAR(figures.number(k, "accepted_share"), 1.0 - reflected / incident, 1e-5)
          << c.name << ", direction " << k + 1;
      if (c.keys.empty()) {
        const double accepted = 1.0 - (gamma_abs[0] * gamma_abs[0] + gamma_abs[1] * gamma_abs[1]) / 2.0;
        EXPECT_NEAR(figures.number(k, "accepted_share"), accepted, 1e-5) << c.name << ", direction " << k + 1;
      }
    }
    EXPECT_TRUE(contains(read_text(dir.file("out/active_reflection.svg")), "centre element 1")) << c.name;
  }
}

TEST(ArrayStudy, EmbeddedPatternsAreTheLoneElementsCutAtHalfItsCurrentAndMirrorAcrossThePair) {
  // One element: driven by a unit source into its matched load it carries 1/YMUT(1,1) =
  // 1/2, where the study's cut radiates the normalised current 1: 20 log10(2) dB less. Its
  // embedded pattern, the average and the isolated pattern are the same.
  {
    ScratchDir dir;
    write_text(dir.file("s.toml"), R"([array]
rows = 1
columns = 1
frequency_ghz = 10.0

[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4

[scan]
directions = [[0, 0]]

[[analyses.cuts]]
type = "great_circle"
fixed = 30
range = [-90, 90, 15]
code = 9

[analyses.embedded_patterns]
phi = 30
theta = [-90, 90, 15]

[output]
folder = "out"
formats = ["csv", "svg"]
)");
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    const CsvTable cut = read_csv(dir.file("out/cut1.csv"));
    const CsvTable embedded = read_csv(dir.file("out/embedded_patterns.csv"));
    ASSERT_EQ(embedded.rows.size(), 13u);
    ASSERT_EQ(cut.rows.size(), 13u);
    for (std::size_t i = 0; i < embedded.rows.size(); ++i) {
      EXPECT_EQ(embedded.number(i, "theta_deg"), cut.number(i, "theta_deg"));
      const double db = embedded.number(i, "element_1_db");
      EXPECT_NEAR(db, cut.number(i, "db") - 20.0 * std::log10(2.0), 1e-3) << embedded.rows[i].at("theta_deg");
      EXPECT_NEAR(embedded.number(i, "isolated_db"), db, 1e-4);
      EXPECT_NEAR(embedded.number(i, "average_db"), db, 1e-4);
    }
    EXPECT_TRUE(contains(read_text(dir.file("out/embedded_patterns.svg")), "isolated element"));
  }
  // Two elements mirror each other across the plane x = 0: element 1 at theta in the plane
  // phi = 0 sees what element 2 sees at -theta, and the average is even in theta.
  {
    ScratchDir dir;
    write_text(dir.file("s.toml"), pair_study(0.5, "[[0, 0]]",
                                              "[analyses.embedded_patterns]\nelements = [1, 2]\ntheta = [-80, 80, 10]",
                                              "[\"csv\"]"));
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    const CsvTable t = read_csv(dir.file("out/embedded_patterns.csv"));
    ASSERT_EQ(t.rows.size(), 17u);
    bool differs = false;
    for (std::size_t i = 0, j = t.rows.size() - 1; i < t.rows.size(); ++i, --j) {
      ASSERT_EQ(t.number(i, "theta_deg"), -t.number(j, "theta_deg"));
      EXPECT_NEAR(t.number(i, "element_1_db"), t.number(j, "element_2_db"), 1e-3) << t.rows[i].at("theta_deg");
      EXPECT_NEAR(t.number(i, "average_db"), t.number(j, "average_db"), 1e-3) << t.rows[i].at("theta_deg");
      differs = differs || std::abs(t.number(i, "element_1_db") - t.number(i, "element_2_db")) > 0.1;
    }
    EXPECT_TRUE(differs) << "the coupling leaves the two embedded patterns alike";
  }
}

// Isotropic elements radiate |x1 e^(j X1 u) + x2 e^(j X2 u)|^2 over the hemisphere, whose
// integral is 2 pi (|x1|^2 + |x2|^2 + 2 Re(x1 x2*) sinc(k d)): D = 2 |AF|^2 / that sum.
double pair_directivity(double dx, const std::array<C, 2>& x, double theta_deg) {
  const double u = std::sin(theta_deg * kPi / 180.0);
  const C j(0.0, 1.0);
  const C af = x[0] * std::exp(-j * kPi * dx * u) + x[1] * std::exp(j * kPi * dx * u);
  const double kd = 2.0 * kPi * dx;
  const double cross = 2.0 * (x[0] * std::conj(x[1])).real() * std::sin(kd) / kd;
  return 2.0 * std::norm(af) / (std::norm(x[0]) + std::norm(x[1]) + cross);
}

TEST(ArrayStudy, BeamFiguresAndMonteCarloOfIsotropicPairAreTheClosedForms) {
  // 0.7 wavelength apart: the first grating lobe enters at sin theta = 1/0.7 - 1 (25.38
  // degrees), and is in visible space at 40 degrees.
  constexpr double dx = 0.7;
  ScratchDir dir;
  write_text(dir.file("s.toml"), pair_study(dx, "[[0, 0], [20, 0], [40, 0]]", R"(currents = true
efficiency = "tapered"

[analyses.beam_figures]
element = "isotropic"

[analyses.monte_carlo]
element = "isotropic"
trials = 3
failed = [2]
directions = [1])",
                                            "[\"csv\", \"touchstone\"]"));
  const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const PairMatrix y = read_pair_matrix(dir.file("out/network.s2p"));
  const CsvTable currents = read_csv(dir.file("out/currents.csv"));
  const CsvTable efficiency = read_csv(dir.file("out/efficiency.csv"));
  const CsvTable figures = read_csv(dir.file("out/beam_figures.csv"));
  ASSERT_EQ(figures.rows.size(), 3u);
  const double theta[] = {0, 20, 40};
  const int visible_lobes[] = {0, 0, 1};
  for (std::size_t k = 0; k < 3; ++k) {
    // The study's own coupled currents radiate the beam.
    const std::array<C, 2> x = {C(currents.number(2 * k, "re"), currents.number(2 * k, "im")),
                                C(currents.number(2 * k + 1, "re"), currents.number(2 * k + 1, "im"))};
    const double d = pair_directivity(dx, x, theta[k]);
    EXPECT_NEAR(figures.number(k, "directivity"), d, 1e-4 * d) << theta[k];
    EXPECT_NEAR(figures.number(k, "directivity_times_efficiency_dbi"),
                10.0 * std::log10(d * efficiency.number(k, "efficiency")), 1e-4)
        << theta[k];
    EXPECT_EQ(figures.number(k, "coupled_efficiency"), efficiency.number(k, "efficiency")) << theta[k];
    EXPECT_NEAR(figures.number(k, "grating_onset_deg"), std::asin(1.0 / dx - 1.0) * 180.0 / kPi, 0.05);
    EXPECT_EQ(figures.number(k, "grating_lobes"), visible_lobes[k]) << theta[k];
  }

  // Element 2 failed in every trial and no random errors: every trial is the pair with
  // b = (1, 0) at broadside, x = Y^-1 b, its tapered efficiency
  // (|x1|^2 + |x2|^2) / (|x1|^2 + |x2|^2 + 2 |x1| |x2| Re Y12), and its realized gain
  // D (1 - sum|b_n|^2 / sum|a_n|^2) with the source waves a_n = b_n / 2 and the reflected
  // waves x_n - b_n / 2 (each source's admittance Y(n,n)/2 = 1 the reference).
  const std::array<C, 2> x = pair_currents(y, {C(1.0, 0.0), C(0.0, 0.0)});
  const double power = std::norm(x[0]) + std::norm(x[1]);
  const double eff = power / (power + 2.0 * std::abs(x[0]) * std::abs(x[1]) * y.y12.real());
  const double share = 1.0 - (std::norm(x[0] - 0.5) + std::norm(x[1])) / 0.25;
  const double directivity_db = 10.0 * std::log10(pair_directivity(dx, x, 0.0));
  const double realized_db = 10.0 * std::log10(pair_directivity(dx, x, 0.0) * share);
  const CsvTable stats = read_csv(dir.file("out/monte_carlo.csv"));
  ASSERT_EQ(stats.rows.size(), 5u);
  for (std::size_t i = 0; i < stats.rows.size(); ++i) {
    const std::string& figure = stats.rows[i].at("figure");
    if (figure == "realized_gain_dbi") {
      for (const char* v : {"mean", "min", "max"}) EXPECT_NEAR(stats.number(i, v), realized_db, 1e-4) << v;
      EXPECT_NEAR(stats.number(i, "nominal"), figures.number(0, "realized_gain_dbi"), 1e-4);
    } else if (figure == "directivity_dbi") {
      for (const char* v : {"mean", "min", "max"}) EXPECT_NEAR(stats.number(i, v), directivity_db, 1e-4) << v;
    } else if (figure == "coupled_efficiency") {
      for (const char* v : {"mean", "min", "max"}) EXPECT_NEAR(stats.number(i, v), eff, 1e-6) << v;
      EXPECT_NEAR(stats.number(i, "nominal"), efficiency.number(0, "efficiency"), 1e-7);
    } else if (figure == "realized_gain_change_db") {
      EXPECT_NEAR(stats.number(i, "mean"), realized_db - figures.number(0, "realized_gain_dbi"), 1e-4);
    } else {
      EXPECT_EQ(figure, "peak_sidelobe_db");
    }
  }
  const CsvTable trials = read_csv(dir.file("out/monte_carlo_trials.csv"));
  ASSERT_EQ(trials.rows.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t) EXPECT_NEAR(trials.number(t, "realized_gain_dbi"), realized_db, 1e-4) << t;
}

TEST(ArrayStudy, TouchingPatchesAreWarnedOfAsArrayscanAndPythonWarn) {
  // 0.3 wavelength at 10 GHz is 0.899 cm: the pair's 0.9 cm patches touch. The study runs,
  // with the warning every front end gives; half a wavelength apart, no warning.
  for (const double dx : {0.3, 0.5}) {
    ScratchDir dir;
    write_text(dir.file("s.toml"), pair_study(dx, "[[0, 0]]", "", "[\"csv\"]"));
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contains(r.err, "elements 1 and 2 are no farther apart than the patch size"), dx < 0.4) << dx << r.err;
  }
}

TEST(ArrayStudy, PatchesSharingAnEdgeAreRefusedBeforeAnyOutputIsWritten) {
  // Exactly 0.9 cm apart the pair's 0.9 cm patches share an edge, whose sample points
  // coincide: their coupling is not finite. The study is refused naming the touching
  // patches, and no Touchstone file of such entries is left behind.
  ScratchDir dir;
  std::string study = pair_study(0.9, "[[0, 0]]", "", "[\"csv\", \"touchstone\"]");
  study.insert(study.find("frequency_ghz"), "unit = \"cm\"\n");
  write_text(dir.file("s.toml"), study);
  const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "is not finite: the array is refused")) << r.err;
  EXPECT_TRUE(contains(r.err, "elements 1 and 2 are no farther apart than the patch size")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/network.s2p")));
}

TEST(ArrayStudy, ElementNumbersBeyondTheArrayAreRefusedBeforeTheFill) {
  const std::pair<std::string, std::string> cases[] = {
      {"[analyses.active_reflection]\nelements = [1, 4]", "[analyses.active_reflection] elements: 4: the array has 2"},
      {"[analyses.embedded_patterns]\nelements = [3]", "[analyses.embedded_patterns] elements: 3: the array has 2"},
      {"[analyses.monte_carlo]\nfailed = [2, 9]", "[analyses.monte_carlo] failed: 9: the array has 2"},
  };
  for (const auto& [analysis, said] : cases) {
    ScratchDir dir;
    write_text(dir.file("s.toml"), pair_study(0.5, "[[0, 0]]", analysis, "[\"csv\"]"));
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    EXPECT_EQ(r.status, 1) << analysis;
    EXPECT_TRUE(contains(r.err, "s.toml: " + said)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << analysis;
  }
}

// [analyses.infinite_array]: the element of the infinite array on the study's own lattice
// (3 x 3 at 0.7 wavelength) at the study's directions in the E-plane gives the numbers
// arrayscan infinite gives for the same lattice and element (the same computation, printed
// to 6 decimals), the grating lobe (-1, 0) among the propagating modes from
// asin(1/0.7 - 1) = 25.38 deg on, and |Gamma| <= 1 with the radiated self term; a map
// draws the onset circles; a wrong key value is refused naming the key.
TEST(ArrayStudy, InfiniteArrayOfTheStudysLatticeIsArrayscansAndListsItsGratingLobes) {
  ScratchDir dir;
  std::ostringstream s;
  s << "[array]\nrows = 3\ncolumns = 3\ndx = 0.7\ndy = 0.7\nfrequency_ghz = 10.0\n\n"
    << "[element]\nmodel = \"edge_pair\"\nunit = \"cm\"\nlength = 0.9\npoints_per_edge = 4\n\n"
    << "[scan]\ndirections = [[0, 0], [20, 0], [30, 0], [45, 0]]\n\n[analyses]\n[analyses.infinite_array]\n\n"
    << "[output]\nfolder = \"out\"\nformats = [\"csv\", \"npy\", \"svg\"]\n";
  write_text(dir.file("s.toml"), s.str());
  const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
  ASSERT_EQ(r.status, 0) << r.err;
  const CsvTable study = read_csv(dir.file("out/infinite_array.csv"));
  ASSERT_EQ(study.rows.size(), 4u);
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/infinite_array.npy")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/infinite_array.svg")));

  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "3", "--cols", "3", "--dx",
                                                      "0.7", "--dy", "0.7"}).status, 0);
  const e2e::RunResult cut = run_tool(dir.path().string(), "arrayscan",
                                       {"infinite", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9",
                                        "--points", "4", "--cut", "0", "--theta", "0,45,5", "--csv", "cut.csv"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const CsvTable scan = read_csv(dir.file("cut.csv"));
  const std::size_t at[] = {0, 4, 6, 9};  // theta 0, 20, 30, 45 of the cut
  for (std::size_t k = 0; k < 4; ++k) {
    for (const char* column : {"re_y", "im_y", "abs_gamma"})
      EXPECT_NEAR(study.number(k, column), scan.number(at[k], column), 2e-6) << column << ", direction " << k + 1;
    EXPECT_LE(study.number(k, "abs_gamma"), 1.0);
    EXPECT_EQ(study.rows[k].at("modes"), study.number(k, "theta_deg") < 25.38 ? "0:0" : "0:0 -1:0");
  }

  write_text(dir.file("m.toml"), std::string(s.str()).replace(s.str().find("[analyses.infinite_array]\n"), 26,
                                                              "[analyses.infinite_array]\nmap = 15\n"));
  ASSERT_EQ(run_tool(dir.path().string(), "arraystudy", {"--quiet", "m.toml"}).status, 0);
  EXPECT_EQ(read_csv(dir.file("out/infinite_array.csv")).rows.size(), array::visible_uv_grid(15).scans.size());
  EXPECT_TRUE(contains(read_text(dir.file("out/infinite_array.svg")), "clipPath"));

  write_text(dir.file("bad.toml"), std::string(s.str()).replace(s.str().find("[analyses.infinite_array]\n"), 26,
                                                                "[analyses.infinite_array]\nself = \"closed\"\n"));
  const e2e::RunResult bad = run_tool(dir.path().string(), "arraystudy", {"--quiet", "bad.toml"});
  EXPECT_NE(bad.status, 0);
  EXPECT_TRUE(contains(bad.err, "[analyses.infinite_array] self")) << bad.err;
}

}  // namespace

namespace {

TEST(ArrayStudy, HelpNamesEveryAnalysisTableAndKeysPrintTheReferenceOfEveryKey) {
  ScratchDir dir;
  const e2e::RunResult help = run_tool(dir.path().string(), "arraystudy", {"--help"});
  ASSERT_EQ(help.status, 0);
  for (const char* table : {"active_reflection", "embedded_patterns", "beam_figures", "monte_carlo", "infinite_array"})
    EXPECT_TRUE(contains(help.out, table)) << table;
  const e2e::RunResult keys = run_tool(dir.path().string(), "arraystudy", {"--keys"});
  ASSERT_EQ(keys.status, 0);
  EXPECT_EQ(keys.out, read_text(std::string(PA_SOURCE_DIR) + "/docs/study-file.md"));
  // arrayscan's refusal of an unknown command lists every command it has.
  const e2e::RunResult scan = run_tool(dir.path().string(), "arrayscan", {"frobnicate"});
  EXPECT_NE(scan.status, 0);
  for (const char* command : {"reflection", "embedded", "figures", "montecarlo", "infinite"})
    EXPECT_TRUE(contains(scan.err, command)) << scan.err;
}

}  // namespace

namespace {

TEST(ArrayStudy, EveryTableAndChartNamesTheElementNormalisation) {
  // A pair of veskan's patches: by default the power-consistent element, named in the CSV
  // table's second comment line and in the chart's title; "programs" named as such.
  for (const auto& [choice, named] : {std::pair<std::string, std::string>{"", "self_conductance = radiated"},
                                      {"self_conductance = \"programs\"\n", "self_conductance = programs"}}) {
    ScratchDir dir;
    std::string study = pair_study(0.5, "[[0, 0], [30, 0]]", "active_reflection = {}", "[\"csv\", \"svg\"]");
    study.replace(study.find("points_per_edge = 4\n"), 20, "points_per_edge = 4\n" + choice);
    write_text(dir.file("s.toml"), study);
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = read_text(dir.file("out/active_reflection.csv"));
    const std::string second = csv.substr(csv.find('\n') + 1, csv.find('\n', csv.find('\n') + 1) - csv.find('\n'));
    EXPECT_TRUE(contains(second, named)) << second;
    const std::string title = choice.empty() ? "power-consistent element" : "programs' self conductance";
    EXPECT_TRUE(contains(read_text(dir.file("out/active_reflection.svg")), title));
  }
}

}  // namespace
