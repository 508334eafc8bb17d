// mkarray: array definition files built from lattices and tables, checked against array
// theory (the array factor of the written file) and against the file layout.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "e2e/run_program.hpp"
#include "files/array_file.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;

// Runs the mkarray program on lattices, tapers and tables, and checks what it writes. The lattice
// and taper tests go through make, which runs the tool in a scratch directory and loads the
// resulting array file. array_factor then sums that file's elements as a far field, and
// sidelobes_db scans the sum for its maxima, so tapers and steering are judged by the pattern they
// produce. The table tests run the tool directly, because they also need its output text, exit
// status and error messages.
constexpr double kPi = std::numbers::pi;

// |AF| of the file's elements towards direction cosines (u, v, w), as the programs sum it.
double array_factor(const files::ArrayFile& a, double u, double v = 0.0, double w = 0.0) {
  // Element coordinates are already phases in radians (half a wavelength is pi), so they multiply
  // the direction cosines with no further wavenumber. Elements are numbered from 1.
  std::complex<double> s = 0;
  for (int i = 1; i <= a.element_count(); ++i) {
    const files::ArrayElement e = a.element(i);
    s += std::complex<double>(e.coefficient.re, e.coefficient.im) * std::polar(1.0, e.x * u + e.y * v + e.z * w);
  }
  return std::abs(s);
}

// Levels in dB (relative to broadside) of the sidelobe maxima of a line along x, in
// order of increasing u = sin(theta) over the visible half space.
std::vector<double> sidelobes_db(const files::ArrayFile& a) {
  // Steps of 1/40000 in u are fine enough that the largest sample of a lobe stands for its true
  // maximum.
  const int n = 40000;
  // Broadside is the reference, so the levels mean sidelobe levels only for an unsteered array
  // whose main beam is at u = 0.
  const double peak = array_factor(a, 0.0);
  std::vector<double> level(n + 1);
  for (int k = 0; k <= n; ++k) level[static_cast<std::size_t>(k)] = array_factor(a, static_cast<double>(k) / n);
  std::vector<double> lobes;
  // Both end points are left out because they lack a neighbour on one side; this also keeps the
  // main beam at k = 0 out of the list.
  for (int k = 1; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // Strictly above the left sample but only at least equal to the right one, so a top shared by
    // two equal samples is counted once. Levels are amplitudes, hence 20 log10.
    if (level[i] > level[i - 1] && level[i] >= level[i + 1]) lobes.push_back(20.0 * std::log10(level[i] / peak));
  }
  return lobes;
}

// Takes the arguments by value so that the output option can be added without touching the
// caller's list. Callers must not pass -o themselves.
files::ArrayFile make(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.end(), {"-o", "out.arr"});
  const e2e::RunResult r = run_tool(dir.path().string(), "mkarray", args);
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. After a failed run the open below is still tried.
  EXPECT_EQ(r.status, 0) << r.err;
  return files::ArrayFile::open(dir.file("out.arr"));
}

TEST(Mkarray, DolphChebyshevLineHasTheTextbookWeightsAndEqualSidelobes) {
  ScratchDir dir;
  const files::ArrayFile a = make(dir, {"--freq", "10", "--cols", "10", "--taper", "chebyshev:26"});
  ASSERT_EQ(a.element_count(), 10);
  EXPECT_FLOAT_EQ(a.frequency_ghz(), 10.0f);
  // Centre to edge: elements 6..10 (and 5..1 by symmetry), half a wavelength (pi) apart.
  const double expected[] = {1.0, 0.8950, 0.7106, 0.4894, 0.3611};
  // Weights are compared as ratios to a centre element, so the check does not depend on how the
  // file scales them.
  const double centre = a.element(6).coefficient.re;
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(a.element(6 + k).coefficient.re / centre, expected[k], 5e-4) << "element " << 6 + k;
    // Elements 5 - k and 6 + k are mirror images: 5 and 6 for k = 0, 1 and 10 for k = 4.
    EXPECT_FLOAT_EQ(a.element(5 - k).coefficient.re, a.element(6 + k).coefficient.re);
    EXPECT_EQ(a.element(6 + k).coefficient.im, 0.0f);
    // The line is centred on the origin, so the right half lies at pi/2, 3pi/2 and so on up to 4.5
    // pi.
    EXPECT_NEAR(a.element(6 + k).x, (k + 0.5) * kPi, 1e-5);
  }
  const std::vector<double> lobes = sidelobes_db(a);
  ASSERT_EQ(lobes.size(), 4u);  // 8 sidelobes over the whole circle, 4 for u in (0, 1)
  for (double db : lobes) EXPECT_NEAR(db, -26.0, 0.02);
}

TEST(Mkarray, TaylorLineHasItsFirstSidelobeAtTheDesignLevel) {
  ScratchDir dir;
  const files::ArrayFile a = make(dir, {"--freq", "3", "--cols", "32", "--taper", "taylor:30:5"});
  const std::vector<double> lobes = sidelobes_db(a);
  // Fatal, because the lines below index the first lobe and the last one.
  ASSERT_GE(lobes.size(), 5u);
  EXPECT_NEAR(lobes[0], -30.0, 0.5);
  // n-bar - 1 nearly equal sidelobes, then the far ones fall away.
  for (double db : lobes) EXPECT_LT(db, -29.5);
  EXPECT_LT(lobes.back(), lobes[0] - 5.0);
}

TEST(Mkarray, LatticesArePlacedInTheUnitsAskedAndSteeredWhereAsked) {
  struct Case {
    std::vector<std::string> args;
    int element;        // checked element
    double x_wl, y_wl;  // its expected position in wavelengths
  };
  // In the triangular cases the two rows are centred together: with 0.6 spacing the first runs
  // -0.75, -0.15, 0.45 and the second -0.45, 0.15, 0.75. Element 4 is the first of the second row.
  // In the last case 0.590551 inch is 15 mm, so both unit cases expect the same position.
  const Case cases[] = {
      // 2 rows x 3 columns, row by row from the lowest y, x increasing, centred
      {{"--rows", "2", "--cols", "3", "--dx", "0.5", "--dy", "0.7"}, 1, -0.5, -0.35},
      {{"--rows", "2", "--cols", "3", "--dx", "0.5", "--dy", "0.7"}, 6, 0.5, 0.35},
      // triangular: the second row is shifted half a column spacing against the first
      {{"--rows", "2", "--cols", "3", "--lattice", "tri", "--dx", "0.6", "--dy", "0.52"}, 1, -0.75, -0.26},
      {{"--rows", "2", "--cols", "3", "--lattice", "tri", "--dx", "0.6", "--dy", "0.52"}, 4, -0.45, 0.26},
      // 15 mm at 10 GHz is half a wavelength (29.979 mm)
      {{"--cols", "2", "--dx", "15", "--unit", "mm"}, 2, 7.5 / 29.979250, 0.0},
      {{"--cols", "2", "--dx", "0.590551", "--unit", "in"}, 2, 7.5 / 29.979250, 0.0},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--freq", "10"});
    const files::ArrayFile a = make(dir, args);
    const files::ArrayElement e = a.element(c.element);
    EXPECT_NEAR(e.x, 2 * kPi * c.x_wl, 1e-4) << ::testing::PrintToString(c.args);
    EXPECT_NEAR(e.y, 2 * kPi * c.y_wl, 1e-4) << ::testing::PrintToString(c.args);
  }

  // Steering: every element's contribution arrives in phase at (theta 30, phi 45).
  ScratchDir dir;
  const files::ArrayFile a =
      make(dir, {"--freq", "10", "--rows", "4", "--cols", "5", "--z", "0.1", "--taper", "cosine:-10", "--steer", "30,45"});
  const double u = std::sin(kPi / 6) * std::cos(kPi / 4), v = std::sin(kPi / 6) * std::sin(kPi / 4), w = std::cos(kPi / 6);
  // The sum of the magnitudes is the most the array factor can reach, and it is reached only when
  // all contributions are in phase. A ratio of 1 therefore proves the steering, whatever the
  // taper.
  double total = 0;
  for (int i = 1; i <= a.element_count(); ++i) total += numeric::modulus(a.element(i).coefficient);
  EXPECT_NEAR(array_factor(a, u, v, w) / total, 1.0, 1e-5);
  // An unsteered planar array would give 1 here, so this shows that the beam has really left
  // broadside.
  EXPECT_LT(array_factor(a, 0, 0, 1) / total, 0.5);
}

TEST(Mkarray, CosineOnAPedestalFallsToThePedestalAtTheApertureEdge) {
  ScratchDir dir;
  // 4 elements: centres at +-1/8 and +-3/8 of the aperture; p = 10^(-10/20).
  const files::ArrayFile a = make(dir, {"--freq", "10", "--cols", "4", "--taper", "cosine:-10"});
  const double p = std::pow(10.0, -0.5);
  // The taper is p + (1 - p) cos(pi t), with t the position as a fraction of the aperture. Here p
  // = 0.316, inner = 0.948 and outer = 0.578; the file is scaled to a largest weight of 1, so the
  // outer elements hold 0.610.
  const double inner = p + (1 - p) * std::cos(kPi / 8), outer = p + (1 - p) * std::cos(3 * kPi / 8);
  EXPECT_NEAR(a.element(2).coefficient.re, 1.0, 1e-6);
  EXPECT_NEAR(a.element(1).coefficient.re, outer / inner, 1e-6);
  EXPECT_NEAR(a.element(4).coefficient.re, outer / inner, 1e-6);
}

TEST(Mkarray, TableRoundTripsThroughCsvToTheSameBytes) {
  ScratchDir dir;
  // The rows mix commas, blanks and tabs, and a header, comments and an empty line stand between
  // them; only the four data rows may become elements, in file order.
  test_support::write_text(dir.file("t.csv"),
                           "# four patches, positions in metres\n"
                           "x, y, z, re, im\n"
                           "0, 0, 0, 1, 0\n"
                           "0.015,0,0,0.5,-0.5   # a comment after the data\n"
                           "\n"
                           "0 0.015 0.001 +2.5e-1 1e-3\n"
                           "0.015\t0.015\t0\t0\t0\n");
  const auto r = run_tool(dir.path().string(), "mkarray", {"--table", "t.csv", "--unit", "m", "--freq", "10", "-o", "a.arr"});
  ASSERT_EQ(r.status, 0) << r.err;
  const files::ArrayFile a = files::ArrayFile::open(dir.file("a.arr"));
  ASSERT_EQ(a.element_count(), 4);
  EXPECT_NEAR(a.element(2).x, kPi * 0.015 / (0.2997925 / 10 / 2), 1e-5);  // 15 mm = 0.5 wavelength at 10 GHz
  EXPECT_NEAR(a.element(3).z, 2 * kPi * 0.001 / 0.02997925, 1e-5);
  // Exact comparison is sound because 0.5 has an exact binary form.
  EXPECT_EQ(a.element(2).coefficient, (numeric::Complex{0.5f, -0.5f}));
  EXPECT_EQ(a.element(4).coefficient, (numeric::Complex{0.0f, 0.0f}));

  // Equal bytes need the CSV to carry enough digits for each single-precision value to survive the
  // unit conversion both ways. The same unit must be given for writing and reading.
  for (const char* unit : {"rad", "lambda", "mm"}) {
    const auto csv = run_tool(dir.path().string(), "mkarray", {"--csv", "a.arr", "--unit", unit});
    ASSERT_EQ(csv.status, 0) << csv.err;
    test_support::write_text(dir.file("back.csv"), csv.out);
    const auto back = run_tool(dir.path().string(), "mkarray", {"--table", "back.csv", "--unit", unit, "--freq", "10", "-o", "b.arr"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(test_support::read_text(dir.file("b.arr")), test_support::read_text(dir.file("a.arr"))) << unit;
  }

  const auto print = run_tool(dir.path().string(), "mkarray", {"--print", "a.arr", "--unit", "mm"});
  ASSERT_EQ(print.status, 0);
  EXPECT_TRUE(contains(print.out, " Elements:     4   File frequency (GHz):    10.0000")) << print.out;
  // The magnitude of 0.5 - 0.5j is 0.7071, which is -3.01 dB, and its phase is -45 degrees. The
  // column spacing is part of the check.
  EXPECT_TRUE(contains(print.out, "       2     15.000000      0.000000      0.000000   5.00000E-01  -5.00000E-01     -3.01    -45.00"))
      << print.out;
}

TEST(Mkarray, RefusesWhatTheProgramsCannotTakeAndNamesTheLine) {
  std::string many;
  // Each row has its own x, so the table breaks only the element limit and not the rule against
  // shared positions.
  for (int i = 0; i < 1025; ++i) many += std::to_string(i) + " 0 0 1 0\n";
  struct Case {
    std::string table;
    std::string message;
  };
  const Case cases[] = {
      {"0 0 0 1 0\n0.5 0 0 abc 0\n", "t.txt, line 2: field 4 (re) 'abc' is not a finite number"},
      {"0 0 0 1 0\n0.5 0 0 nan 0\n", "t.txt, line 2: field 4 (re) 'nan' is not a finite number"},
      {"0,0,0,1,0\n0.5,,0,1,0\n", "t.txt, line 2: field 2 (y) is empty"},
      {"0 0 0 1\n", "t.txt, line 1: 4 fields; each line needs five"},
      {"# header\n0 0 0 1 0\n0.5 0 0 1 0\n0 0 0.2 1 0\n", "t.txt, line 4: element 3 sits at the same x, y as element 1 (line 2)"},
      {many, "t.txt, line 1025: element 1025 is one too many; the programs take at most 1024"},
      {"# nothing\n\n", "t.txt: holds no elements"},
      // Values a REAL cannot hold, or positions beyond what the programs take: not written as Inf.
      {"0 0 0 1e39 0\n", "t.txt, line 1: element 1 has a coefficient beyond the single-precision range (inf)"},
      {"0 0 0 1 0\n1e30 0 0 1 0\n", "t.txt, line 2: element 2 lies "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    test_support::write_text(dir.file("t.txt"), c.table);
    const auto r = run_tool(dir.path().string(), "mkarray", {"--table", "t.txt", "--freq", "10", "-o", "a.arr"});
    // Bad table data ends with status 1, while the command line mistakes further down end with 2.
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    // A refused table must leave no array file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.arr"))) << c.message;
  }

  struct Usage {
    std::vector<std::string> args;
    std::string message;
  };
  const Usage usages[] = {
      {{"--cols", "33", "--rows", "32", "--freq", "10", "-o", "a.arr"}, "32 x 33 = 1056 elements; the programs take at most 1024"},
      {{"--cols", "4", "-o", "a.arr"}, "give the file frequency with --freq GHZ"},
      {{"--cols", "4", "--freq", "-1", "-o", "a.arr"}, "--freq must be a frequency above 0 GHz"},
      {{"--cols", "4", "--freq", "1e39", "-o", "a.arr"}, "--freq 1e+39 GHz is outside what the programs take, 1e-06 to 1e+06 GHz"},
      {{"--cols", "4", "--freq", "1e-30", "-o", "a.arr"}, "--freq 1e-30 GHz is outside what the programs take"},
      {{"--cols", "4", "--freq", "10", "--taper", "hamming", "-o", "a.arr"}, "unknown taper 'hamming'"},
      {{"--cols", "4", "--freq", "10", "--taper", "taylor:x", "-o", "a.arr"}, "the sidelobe level 'x'"},
      {{"--cols", "4", "--freq", "10", "--steer", "30", "-o", "a.arr"}, "--steer takes THETA,PHI"},
      {{"--cols", "4", "--freq", "10", "--dx", "0", "-o", "a.arr"}, "--dx must be above 0"},
      {{"--cols", "4", "--freq", "10"}, "name the array file to write with -o FILE"},
  };
  for (const Usage& u : usages) {
    ScratchDir dir;
    const auto r = run_tool(dir.path().string(), "mkarray", u.args);
    EXPECT_EQ(r.status, 2) << u.message;
    EXPECT_TRUE(contains(r.err, u.message)) << r.err;
  }

  ScratchDir dir;
  const auto missing = run_tool(dir.path().string(), "mkarray", {"--print", "none.arr"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.err, "none.arr")) << missing.err;
  const auto help = run_tool(dir.path().string(), "mkarray", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "Usage:"));
}

}  // namespace
