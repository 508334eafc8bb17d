// A study over a band, from its file to its tables, against independent theory: the
// textbook patch alone is matched at its design frequency and its VSWR <= 2 band is the
// resonator's closed form; a lossy one radiates its radiation efficiency of what it takes; the one element of an array of one reads the lone patch's
// reflection through the study's coupled solve; a line of phase shifters squints as
// sin theta(f) = (f0/f) sin theta0 and a line of true time delay does not; a study over
// one frequency of the programs' element writes today's rows led by that frequency; the
// new keys' refusals come from the one rule table.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arrayscan/options.hpp"
#include "files/refusal.hpp"
#include "study/run_study.hpp"
#include "study/study.hpp"
#include "study/validate.hpp"
#include "test_support.hpp"

namespace {

using Row = std::map<std::string, std::string>;

// The rows of a CSV table by column name ('#' lines skipped).
std::vector<Row> csv_rows(const std::string& file) {
  std::istringstream in(test_support::read_text(file));
  std::vector<std::string> header;
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string v; std::getline(f, v, ',');) fields.push_back(v);
    if (header.empty()) {
      header = fields;
      continue;
    }
    Row r;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) r[header[i]] = fields[i];
    rows.push_back(r);
  }
  return rows;
}

double number(const Row& r, const std::string& column) { return std::stod(r.at(column)); }

// The textbook patch (eps_r 2.2, h 1.588 mm, designed for 10 GHz) on a lattice, lossless.
std::string patch_study(const std::string& folder, const std::string& array, const std::string& more) {
  return "[array]\n" + array +
         "unit = \"mm\"\nfrequency_ghz = 10.0\n"
         "[element]\nmodel = \"rect_patch\"\npoints_per_edge = 10\n"
         "[element.patch]\neps_r = 2.2\nheight_mm = 1.588\ndesign_ghz = 10.0\nfeed_mm = 3.126\n" +
         more + "[output]\nfolder = \"" + folder + "\"\nformats = [\"csv\"]\n";
}

void run(const std::string& text) {
  study::RunOptions quiet;
  study::run_study(study::read_study_text(text, "band.toml"), quiet);
}

TEST(BandStudy, TheTextbookPatchAloneIsMatchedAtItsDesignAndItsBandIsTheResonators) {
  test_support::ScratchDir dir;
  run(patch_study(dir.file("out"), "rows = 1\ncolumns = 1\ndx = 15.0\ndy = 15.0\n",
                  "[frequency]\nstart_ghz = 9.5\nstop_ghz = 10.5\npoints = 401\n[scan]\ndirections = [[0, 0]]\n"));
  std::vector<double> f, gamma, centre;
  for (const Row& r : csv_rows(dir.file("out/band_reflection.csv"))) {
    if (r.at("element") == "isolated") f.push_back(number(r, "frequency_ghz")), gamma.push_back(number(r, "gamma_abs"));
    if (r.at("element") == "centre") centre.push_back(number(r, "gamma_abs"));
  }
  ASSERT_EQ(f.size(), 401u);
  ASSERT_EQ(centre.size(), 401u);
  // The one element of an array of one is the lone patch: the study's single-precision
  // coupled solve against the closed form's double, to its rounding (1e-5).
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(centre[i], gamma[i], 1e-5) << f[i];
  // The textbook's inset of 3.126 mm gives 50 ohm at its resonance, 10 GHz: the best match
  // lies within a step (2.5 MHz) of it, and is close (228.3 ohm cos^2(pi 3.126 / 9.06) is
  // 50.2 ohm: |Gamma| 0.002; the textbook's rounding to four figures allows 0.01).
  const std::size_t best = static_cast<std::size_t>(std::min_element(gamma.begin(), gamma.end()) - gamma.begin());
  EXPECT_NEAR(f[best], 10.0, 0.0025 + 1e-9);
  EXPECT_LT(gamma[best], 0.01);
  // A parallel resonator matched at resonance: VSWR <= 2 over (s - 1)/(Q sqrt(s)) of f_r,
  // s = 2, Q = pi R_edge / (2 Z0): the edge resistance 228.3 ohm of the textbook and the
  // patch's microstrip impedance by Hammerstad's closed form (W/h = 7.468, eps_eff 1.972:
  // 25.99 ohm), by hand: Q = 13.80, 5.12 %. To 3 %: the closed form is the narrow-band limit.
  const double limit = 1.0 / 3.0;  // |Gamma| at VSWR 2
  const auto crossing = [&](std::size_t i) {  // between samples i and i + 1
    return f[i] + (limit - gamma[i]) / (gamma[i + 1] - gamma[i]) * (f[i + 1] - f[i]);
  };
  std::size_t lo = best, hi = best;
  while (lo > 0 && gamma[lo - 1] <= limit) --lo;
  while (hi + 1 < f.size() && gamma[hi + 1] <= limit) ++hi;
  ASSERT_GT(lo, 0u);
  ASSERT_LT(hi + 1, f.size());
  const double width = crossing(hi) - crossing(lo - 1);
  const double q = 3.141592653589793 * 228.3 / (2.0 * 25.99);
  EXPECT_NEAR(width / 10.0, 1.0 / (q * std::sqrt(2.0)), 0.03 / (q * std::sqrt(2.0)));
}

// A lone lossy patch at its resonance (copper, tan delta 0.0009): the realized gain over
// the directivity is the power the port keeps, 1 - |Gamma|^2, times the radiation
// efficiency Q / Q_rad = (1/Q_rad) / (1/Q_rad + tan delta + 1/Q_c), by hand: Q_rad = 13.80
// (as above), Q_c = h sqrt(pi f mu0 sigma) = 2403, so 0.98236. To 1e-3: Q_rad from the
// textbook's four figures, and the side edges' -4e-4 of the model's radiation.
TEST(BandStudy, ALossyPatchRadiatesItsRadiationEfficiencyOfWhatItAccepts) {
  test_support::ScratchDir dir;
  run(patch_study(dir.file("out"), "rows = 1\ncolumns = 1\ndx = 15.0\ndy = 15.0\n",
                  "tan_delta = 0.0009\nconductivity = 5.8e7\n[frequency]\nghz = [10.0]\n[scan]\ndirections = [[0, 0]]\n"));
  double gamma = NAN;
  for (const Row& r : csv_rows(dir.file("out/band_reflection.csv")))
    if (r.at("element") == "isolated") gamma = number(r, "gamma_abs");
  const Row gain = csv_rows(dir.file("out/band_gain.csv")).at(0);
  const double ratio = std::pow(10.0, (number(gain, "realized_gain_dbi") - number(gain, "directivity_dbi")) / 10.0);
  const double q_rad = 3.141592653589793 * 228.3 / (2.0 * 25.99);
  const double q_c = 1.588e-3 * std::sqrt(3.141592653589793 * 10e9 * 1.25663706212e-6 * 5.8e7);
  const double efficiency = (1.0 / q_rad) / (1.0 / q_rad + 0.0009 + 1.0 / q_c);
  EXPECT_NEAR(ratio, (1.0 - gamma * gamma) * efficiency, 1e-3);
}

// The beam of a line of 64 isotropic elements half a wavelength apart at 10 GHz steered to
// 30 degrees, at 9, 10 and 11 GHz: with phase shifters set at 10 GHz the array factor's
// peak is where k d sin theta = k0 d sin theta0; with true time delay it stays at 30.
// To 2e-4 in sin theta: the coupling changes the currents of the line's end elements,
// which moves the peak of the 64-element beam (1.6 deg wide) by 2e-5 to 5e-5.
TEST(BandStudy, PhaseShiftersSquintAsTheClosedFormSaysAndTrueTimeDelayDoesNot) {
  for (const char* device : {"phase_shifters", "true_time_delay"}) {
    test_support::ScratchDir dir;
    run(patch_study(dir.file("out"), "rows = 1\ncolumns = 64\ndx = 15.0\ndy = 15.0\n",
                    std::string("[frequency]\nghz = [9.0, 10.0, 11.0]\n[steering]\ndevice = \"") + device +
                        "\"\n[scan]\ndirections = [[30, 0]]\n[analyses]\nbeam_figures = { element = \"isotropic\" }\n"));
    const std::vector<Row> rows = csv_rows(dir.file("out/band_gain.csv"));
    ASSERT_EQ(rows.size(), 3u);
    for (const Row& r : rows) {
      const double f = number(r, "frequency_ghz");
      const double expected = std::string(device) == "phase_shifters" ? 10.0 / f * 0.5 : 0.5;
      EXPECT_NEAR(std::sin(number(r, "beam_theta_deg") * 3.141592653589793 / 180.0), expected, 2e-4)
          << device << " at " << f << " GHz";
      EXPECT_EQ(number(r, "beam_phi_deg"), 0.0);
      // Lossless patches: the realized gain is the directivity less the mismatch, never more.
      EXPECT_LE(number(r, "realized_gain_dbi"), number(r, "directivity_dbi"));
    }
  }
}

// With the format "svg" the band's pictures are drawn from its tables, each one picture
// whose title says the steering.
TEST(BandStudy, TheBandsPicturesAreDrawnWithTheSteeringInTheirTitles) {
  test_support::ScratchDir dir;
  std::string text = patch_study(dir.file("out"), "rows = 2\ncolumns = 2\ndx = 15.0\ndy = 15.0\n",
                                 "[frequency]\nghz = [9.5, 10.0, 10.5]\n[steering]\ndevice = \"phase_shifters\"\n"
                                 "[scan]\ndirections = [[0, 0], [30, 0]]\n");
  text.replace(text.find("formats = [\"csv\"]"), 17, "formats = [\"csv\", \"svg\"]");
  run(text);
  for (const char* picture : {"band_vswr.svg", "band_gain.svg"}) {
    const std::string svg = test_support::read_text(dir.file(std::string("out/") + picture));
    EXPECT_EQ(svg.rfind("<svg", 0) == 0 || svg.find("<svg") != std::string::npos, true) << picture;
    EXPECT_NE(svg.find("phase shifters set at 10 GHz"), std::string::npos) << picture;
  }
}

// The programs' element at one frequency of [frequency]: today's rows, each led by it.
TEST(BandStudy, OneFrequencyOfTheProgramsElementIsTodaysRowsLedByIt) {
  test_support::ScratchDir dir;
  const auto study_text = [&](const std::string& folder, const std::string& frequency) {
    return "[array]\nrows = 3\ncolumns = 3\ndx = 0.5\ndy = 0.5\nunit = \"lambda\"\nfrequency_ghz = 3.0\n"
           "[element]\nmodel = \"edge_pair\"\nlength = 4.0\nunit = \"cm\"\npoints_per_edge = 4\n"
           "[scan]\ndirections = [[0, 0], [20, 45]]\n[analyses]\ncurrents = true\nefficiency = \"tapered\"\n" +
           frequency + "[output]\nfolder = \"" + folder + "\"\nformats = [\"csv\"]\n";
  };
  run(study_text(dir.file("plain"), ""));
  run(study_text(dir.file("band"), "[frequency]\nghz = [3.0]\n"));
  for (const char* table : {"currents.csv", "efficiency.csv"}) {
    const std::vector<Row> plain = csv_rows(dir.file(std::string("plain/") + table));
    std::vector<Row> band = csv_rows(dir.file(std::string("band/") + table));
    ASSERT_EQ(plain.size(), band.size()) << table;
    for (std::size_t i = 0; i < band.size(); ++i) {
      EXPECT_EQ(band[i].at("frequency_ghz"), "3") << table;
      band[i].erase("frequency_ghz");
      EXPECT_EQ(band[i], plain[i]) << table << " row " << i;
    }
  }
}

// arrayscan's refusal of a command line ("" when it takes it).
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

// The study file's keys and arrayscan's options of the band, refused alike: the key or
// the option with its value, then the rule table's sentence (stated here by hand).
TEST(BandStudy, TheStudyFileAndArrayscanRefuseTheBandsValuesWithOneSentence) {
  const std::string base = patch_study("out", "rows = 1\ncolumns = 2\ndx = 15.0\ndy = 15.0\n", "") +
                           "[scan]\ndirections = [[0, 0]]\n[frequency]\nghz = [10.0]\n";
  const std::vector<std::string> scan = {"band", "--array", "a.znt", "--model", "vorkan", "--design-ghz", "10", "--ghz", "10"};
  struct Case {
    std::string find, replace;           // in the study file
    std::string key;                     // as its refusal names it
    std::vector<std::string> option;     // arrayscan's
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"eps_r = 2.2", "eps_r = 0.5", "[element.patch] eps_r = 0.5", {"--eps-r", "0.5"}, "must be 1 to 100"},
      {"feed_mm = 3.126", "feed_mm = -1", "[element.patch] feed_mm = -1", {"--feed-mm", "-1"}, "must be 0 or more mm"},
      {"feed_mm = 3.126", "feed_mm = 3.126\nport_ohm = 0", "[element.patch] port_ohm = 0", {"--port-ohm", "0"},
       "must be above 0 ohm"},
      {"feed_mm = 3.126", "feed_mm = 3.126\ntan_delta = 1", "[element.patch] tan_delta = 1", {"--tan-delta", "1"},
       "must be 0 or more and below 1"},
      {"height_mm = 1.588", "height_mm = 0", "[element.patch] height_mm = 0", {"--height-mm", "0"}, "must be above 0 mm"},
      {"ghz = [10.0]", "ghz = [10.0]\nanchors = 17", "[frequency] anchors = 17", {"--anchors", "17"},
       "must be 0 to 16 (0: as the band's width needs)"},
      {"ghz = [10.0]", "start_ghz = 9.0\nstop_ghz = 11.0\npoints = 0", "[frequency] points = 0",
       {"--frequency-points", "0"}, "must be 1 to 100001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string text = base;
    text.replace(text.find(c.find), c.find.size(), c.replace);
    try {
      (void)study::read_study_text(text, "band.toml");
      ADD_FAILURE() << c.replace << " was taken";
    } catch (const study::StudyError& e) {
      EXPECT_EQ(std::string(e.what()), "band.toml: " + c.key + ": " + c.sentence);
    }
    std::vector<std::string> args = scan;
    args.insert(args.end(), c.option.begin(), c.option.end());
    EXPECT_EQ(arrayscan_refusal(args), c.option[0] + " " + c.option[1] + ": " + c.sentence);
  }
  // The frequencies must rise, in either front end.
  std::string falling = base;
  falling.replace(falling.find("ghz = [10.0]"), 12, "ghz = [10.0, 9.5]");
  EXPECT_THROW((void)study::read_study_text(falling, "band.toml"), study::StudyError);
  std::vector<std::string> args = scan;
  args.back() = "10,9.5";
  EXPECT_EQ(arrayscan_refusal(args), "--ghz 10,9.5: the frequencies must rise");
}

}  // namespace
