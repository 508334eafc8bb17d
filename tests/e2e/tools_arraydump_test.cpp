// arraydump: the three binary files printed record by record, recognised by their
// header, and their faults reported instead of stopping at the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "e2e/run_program.hpp"
#include "files/array_file.hpp"
#include "files/byte_order.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;
using Bytes = std::vector<std::uint8_t>;

// The bytes go into a string through iterators, so the zero bytes that fill much of these records
// are kept rather than ending the text early.
void save(const std::string& name, const Bytes& b) {
  test_support::write_text(name, std::string(b.begin(), b.end()));
}

// A 2 x 2 coupling-matrix file: YMUT(j,i) = (10i + j, -(10i + j)), YLU(j,i) = (j, i),
// PIVREC = (2, 2), PIVSGN = -1.
Bytes matrix_file() {
  // Five records of 18 bytes: one header and the 2 x 2 matrix entries. Bytes not stored below stay
  // zero. The span only views the vector, so the vector must not be resized while it is in use.
  Bytes b(5 * 18, 0);
  std::span<std::uint8_t> s(b);
  files::store_i16(s, 0, 2);
  files::store_f32(s, 8, 0.25f);
  files::store_f32(s, 12, 1.05f);
  files::store_i16(s, 16, -1);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      // Record 0 is the header, so entry (j,i) sits at index (i - 1) * 2 + j with the row j
      // running fastest. For j = 1, i = 2 that is index 3, byte 54, which the dump numbers as
      // record 4 because it counts from 1.
      auto r = s.subspan(static_cast<std::size_t>((i - 1) * 2 + j) * 18, 18);
      files::store_f32(r, 0, static_cast<float>(10 * i + j));
      files::store_f32(r, 4, -static_cast<float>(10 * i + j));
      files::store_f32(r, 8, static_cast<float>(j));
      files::store_f32(r, 12, static_cast<float>(i));
      files::store_i16(r, 16, 2);
    }
  }
  return b;
}

// An element-current file of two magnetic current points at 10 GHz.
Bytes current_file() {
  // Three records of 76 bytes: a header holding the point count, the mode word and the wave
  // number, then one record for each point.
  Bytes b(3 * 76, 0);
  std::span<std::uint8_t> s(b);
  files::store_i32(s, 0, 2);
  files::store_i32(s, 4, 2);
  files::store_f32(s, 8, 209.5845f);
  for (int k = 1; k <= 2; ++k) {
    // Point k is at index k, since the header takes index 0; the dump therefore shows point 2 as
    // record 3.
    auto r = s.subspan(static_cast<std::size_t>(k) * 76, 76);
    files::store_f32(r, 0, 0.004f * static_cast<float>(k));
    files::store_f32(r, 4, -0.0045f);
    files::store_f32(r, 60, 1.5f * static_cast<float>(k));  // My real part (bytes 52-75: Mx, My, Mz)
    files::store_f32(r, 64, -0.25f);                         // My imaginary part
  }
  return b;
}

TEST(Arraydump, RecognisesEachKindAndPrintsItsHeaderAndRecords) {
  ScratchDir dir;
  const std::vector<files::ArrayElement> elements = {{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}}, {3.1415927f, 0.0f, 0.0f, {0.5f, -0.25f}}};
  files::write_array_file(dir.file("a.arr"), 10.0f, elements);
  save(dir.file("m.mat"), matrix_file());
  save(dir.file("c.cur"), current_file());

  const auto a = run_tool(dir.path().string(), "arraydump", {"a.arr"});
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(contains(a.out, " Kind: array definition file\n Elements (NEL): 2\n File frequency: 10 GHz")) << a.out;
  EXPECT_TRUE(contains(a.out, "      3       2   3.141593E+00   0.000000E+00   0.000000E+00   5.000000E-01  -2.500000E-01     0.50000"))
      << a.out;
  EXPECT_TRUE(contains(a.out, "Findings: none")) << a.out;

  const auto m = run_tool(dir.path().string(), "arraydump", {"m.mat"});
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_TRUE(contains(m.out, "Elements (NEL, order of the matrix): 2\n GNORM (element model normalisation): 0.25\n "
                              "FNORM (normalised frequency): 1.05\n PIVSGN (sign of the row interchanges): -1"))
      << m.out;
  // Rows within columns: records 2..5 are (1,1), (2,1), (1,2), (2,2).
  EXPECT_TRUE(contains(m.out, "      2    1    1   1.100000E+01  -1.100000E+01   1.000000E+00   1.000000E+00       2\n"
                              "      3    2    1   1.200000E+01  -1.200000E+01   2.000000E+00   1.000000E+00       2\n"
                              "      4    1    2   2.100000E+01  -2.100000E+01   1.000000E+00   2.000000E+00       2\n"))
      << m.out;
  // The largest asymmetry is between YMUT(1,2) = (21, -21) and YMUT(2,1) = (12, -12): the
  // difference (9, -9) has modulus 9 * sqrt(2) = 12.7279.
  EXPECT_TRUE(contains(m.out, "largest |YMUT(j,i) - YMUT(i,j)| 12.7279")) << m.out;

  const auto c = run_tool(dir.path().string(), "arraydump", {"--csv", "c.cur"});
  EXPECT_EQ(c.status, 0) << c.err;
  // The fixture's header stores no frequency, only K = 209.5845 rad/m, so the 10 GHz expected here
  // has to be worked out from K = 2 pi f / c.
  EXPECT_TRUE(contains(c.out, "# Current points: 2\n# Mode word: 2 (magnetic currents only)\n# Wave number K: 209.585 rad/m "
                              "(operating frequency 10 GHz)"))
      << c.out;
  // Record 3 is point 2: x = 0.004 * 2 = 0.008 and My = (1.5 * 2, -0.25) = (3, -0.25). The nine
  // zeros before My are z, the six electric current parts and the two parts of Mx.
  EXPECT_TRUE(contains(c.out, "3,2,0.008,-0.0045,0,0,0,0,0,0,0,0,0,3,-0.25,0,0\n")) << c.out;
}

TEST(Arraydump, ReportsEveryFaultItFindsAndFailsOnThoseThatMatter) {
  Bytes truncated = matrix_file();
  // Four whole records and 5 bytes of a fifth are left: the header, three of the four matrix
  // entries and a partial record.
  truncated.resize(4 * 18 + 5);
  Bytes extra_array(4 * 68, 0);  // header says 2 elements; a third record is left over
  files::store_i16(std::span<std::uint8_t>(extra_array), 0, 2);
  files::store_f32(std::span<std::uint8_t>(extra_array), 4, 5.0f);
  // Element records are 68 bytes, with the position at offsets 0, 4 and 8 and the real part of the
  // coefficient at 12. The two elements differ in x and both carry a current of 1.
  files::store_f32(std::span<std::uint8_t>(extra_array), 68 + 12, 1.0f);
  files::store_f32(std::span<std::uint8_t>(extra_array), 2 * 68, 1.0f);
  files::store_f32(std::span<std::uint8_t>(extra_array), 2 * 68 + 12, 1.0f);
  Bytes too_many = current_file();
  // One more than the largest accepted count of 20000, so this pins the limit itself.
  files::store_i32(std::span<std::uint8_t>(too_many), 0, 20001);
  Bytes unknown_mode = current_file();
  files::store_i32(std::span<std::uint8_t>(unknown_mode), 4, 7);
  Bytes bad_pivot = matrix_file();
  files::store_i16(std::span<std::uint8_t>(bad_pivot), 3 * 18 + 16, 1);  // record 4: row 1 of column 2 disagrees

  struct Case {
    Bytes bytes;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> messages;
  };
  // Status 1 goes with files that are unreadable as the kind or inconsistent; leftover records and
  // an unknown mode word are reported but still give 0. The implausible 2.8026e-45 GHz is the
  // current file's integer mode word 2, at byte 4, read as a 32-bit float where an array file
  // keeps its frequency.
  const Case cases[] = {
      {truncated, {"--kind", "matrix"}, 1,
       {"the file ends with a partial record of 5 bytes", "truncated: 4 matrix records needed, 3 present"}},
      {extra_array, {}, 0, {"1 record(s) after the last element; the programs ignore them"}},
      {too_many, {"--kind", "current"}, 1, {"is not an element-current file: point count 20001 is not 0 to 20000"}},
      {bad_pivot, {}, 1, {"1 record(s) disagree with the first column about their row's PIVREC (first: record 4, row 1)"}},
      {current_file(), {"--kind", "array"}, 1, {"is not an array definition file: file frequency 2.8026e-45 GHz is not a plausible frequency"}},
      {Bytes(30, 0xff), {}, 1, {"is not recognised", "Give --kind array, matrix or current"}},
      {unknown_mode, {"--kind", "current"}, 0,
       {"Mode word: 7 (unknown; the programs read it as magnetic currents only)",
        "the mode word 7 is not 0, 1 or 2: the programs read it as magnetic currents only"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // The same neutral file name serves for each case, so when no --kind is given the extension
    // offers no hint and the contents must decide.
    save(dir.file("f.bin"), c.bytes);
    std::vector<std::string> args = c.options;
    args.push_back("f.bin");
    const auto r = run_tool(dir.path().string(), "arraydump", args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Both streams are searched together, so a case fixes the wording of a message but not which
    // stream carries it.
    for (const std::string& m : c.messages) EXPECT_TRUE(contains(r.out + r.err, m)) << m << "\n" << r.out << r.err;
  }

  ScratchDir dir;
  const auto missing = run_tool(dir.path().string(), "arraydump", {"none.cur"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.err, "none.cur")) << missing.err;
  // No file x exists here, yet status 2 is expected instead of the 1 given for a missing file: the
  // bad option value must win.
  const auto usage = run_tool(dir.path().string(), "arraydump", {"--kind", "plot", "x"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(contains(usage.err, "--kind must be array, matrix or current")) << usage.err;
}

}  // namespace
