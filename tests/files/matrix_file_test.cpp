// The coupling-matrix file: record layout, bit-exact save and load, refusals.
#include "files/matrix_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "files/binary_file.hpp"
#include "files/file_kind.hpp"
#include "files/output_file.hpp"
#include "files/byte_order.hpp"
#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

using numeric::Complex;
using numeric::ComplexMatrix;
using test_support::ScratchDir;

// File sizes and record offsets below are counted in this unit; byte positions inside a record are
// written out as plain numbers.
constexpr std::size_t kRecord = files::kMatrixRecordBytes;

TEST(MatrixFile, TwoElementFileHoldsHeaderThenRowsWithinColumns) {
  ScratchDir dir;
  ComplexMatrix ymut, ylu;
  // Entry (j,i) carries 10*j + i in YMUT and its negative plus a quarter in YLU.
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      // With indices 1 and 2 the real parts are 11, 12, 21 and 22, all different, so a row swapped
      // with a column shows in the file. They and the imaginary parts are exact in a float, so the
      // checks can compare for equality.
      ymut(j, i) = {static_cast<float>(10 * j + i), 0.5f};
      ylu(j, i) = {-static_cast<float>(10 * j + i), 0.25f};
    }
  }
  const std::vector<int> pivrec = {2, 2};
  files::write_matrix_file(dir.file("m.mat"), 2, 1.5f, 0.98f, -1.0f, ymut, ylu, pivrec);

  const auto bytes = files::read_whole_file(dir.file("m.mat"), files::most_bytes(files::FileKind::matrix, 1024));
  // One header record plus 2 x 2 entries gives 5. The check is an ASSERT because the lines below
  // index up to the fifth record and would run past the end of a shorter file.
  ASSERT_EQ(bytes.size(), 5 * kRecord);
  // The element count is stored low byte first: 2 becomes the bytes 2, 0.
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 0);
  for (std::size_t k = 2; k <= 7; ++k) EXPECT_EQ(bytes[k], 0) << "header byte " << k;
  EXPECT_EQ(files::load_f32(bytes, 8), 1.5f);
  EXPECT_EQ(files::load_f32(bytes, 12), 0.98f);
  EXPECT_EQ(bytes[16], 0xFF);  // PIVSGN -1.0 as the INT16 -1
  EXPECT_EQ(bytes[17], 0xFF);

  // The row runs fastest: column 1 is stored whole before column 2 begins.
  const int order[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};  // (row, column) of records 2..5
  for (std::size_t r = 0; r < 4; ++r) {
    // The r + 1 steps over the header: r = 0 starts at byte kRecord, and r = 3 ends exactly at 5 *
    // kRecord.
    const std::span<const std::uint8_t> rec = std::span<const std::uint8_t>(bytes).subspan((r + 1) * kRecord, kRecord);
    const auto [row, column] = order[r];
    EXPECT_EQ(files::load_f32(rec, 0), static_cast<float>(10 * row + column)) << "record " << r + 2;
    EXPECT_EQ(files::load_f32(rec, 4), 0.5f);
    EXPECT_EQ(files::load_f32(rec, 8), -static_cast<float>(10 * row + column));
    EXPECT_EQ(files::load_f32(rec, 12), 0.25f);
    // The pivot of a row is repeated in that row's record of each column. Rows count from 1 and
    // the vector from 0, hence row - 1.
    EXPECT_EQ(files::load_i16(rec, 16), pivrec[static_cast<std::size_t>(row - 1)]);
  }

  // A positive sign is stored as the INT16 +1.
  files::write_matrix_file(dir.file("p.mat"), 2, 1.5f, 0.98f, 1.0f, ymut, ylu, pivrec);
  const auto plus = files::read_whole_file(dir.file("p.mat"), files::most_bytes(files::FileKind::matrix, 1024));
  EXPECT_EQ(plus[16], 1);
  EXPECT_EQ(plus[17], 0);
}

TEST(MatrixFile, SavedMatrixLoadsBitForBit) {
  ScratchDir dir;
  const int n = 37;
  std::mt19937 gen(17);
  // Without arguments the distribution spans 0 to the largest uint32, so any float pattern can
  // come up, NaNs, infinities and denormals included.
  std::uniform_int_distribution<std::uint32_t> any_bits;
  ComplexMatrix ymut, ylu;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      ymut(j, i) = {std::bit_cast<float>(any_bits(gen)), std::bit_cast<float>(any_bits(gen))};
      ylu(j, i) = {std::bit_cast<float>(any_bits(gen)), std::bit_cast<float>(any_bits(gen))};
    }
  }
  // Values a careless copy through arithmetic would change.
  ymut(1, 1) = {-0.0f, std::numeric_limits<float>::denorm_min()};
  // This pattern is a quiet NaN with payload bits set; the payload has to survive as well, not
  // just the fact of being a NaN.
  ylu(2, 3) = {std::numeric_limits<float>::infinity(), std::bit_cast<float>(0x7FC01234u)};
  std::vector<int> pivrec(1024, 0);
  // Integer division gives 37, 37, 36, 36 and so on down to 19 for j = 36: values within 1 to n,
  // with repeats. Entries from n onward stay 0.
  for (int j = 0; j < n; ++j) pivrec[static_cast<std::size_t>(j)] = n - j / 2;

  files::write_matrix_file(dir.file("m.mat"), n, 0.0123f, 1.04f, -1.0f, ymut, ylu, pivrec);
  EXPECT_FALSE(std::filesystem::exists(dir.file("m.mat.part")));

  ComplexMatrix ymut2, ylu2;
  std::vector<int> pivrec2(1024, 0);
  const files::MatrixFileHeader h = files::read_matrix_file(dir.file("m.mat"), ymut2, ylu2, pivrec2);
  EXPECT_EQ(h.nel, n);
  EXPECT_EQ(h.gnorm, 0.0123f);
  EXPECT_EQ(h.fnorm, 1.04f);
  // The whole vectors of 1024 are compared, so this also shows that loading puts nothing but zeros
  // past the first n pivots.
  EXPECT_EQ(pivrec2, pivrec);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      // Bits are compared, not values: a NaN never equals itself, and -0.0 equals +0.0, so a float
      // comparison would fail on good data and miss a lost sign.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(ymut2(j, i)), std::bit_cast<std::uint64_t>(ymut(j, i))) << j << "," << i;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(ylu2(j, i)), std::bit_cast<std::uint64_t>(ylu(j, i))) << j << "," << i;
    }
  }
}

TEST(MatrixFile, SmallerMatrixReplacesLargerFile) {
  ScratchDir dir;
  ComplexMatrix a;
  a(1, 1) = {2.0f, 3.0f};
  a(3, 3) = {7.0f, 7.0f};
  std::vector<int> pivrec = {1, 2, 3};
  // Three elements take 1 + 9 = 10 records; the next write, of one element, needs only 2 under the
  // same name.
  files::write_matrix_file(dir.file("m.mat"), 3, 1.0f, 1.0f, 1.0f, a, a, pivrec);
  files::write_matrix_file(dir.file("m.mat"), 1, 1.0f, 1.0f, 1.0f, a, a, pivrec);
  ComplexMatrix ymut, ylu;
  std::vector<int> back(3, 0);
  EXPECT_EQ(files::read_matrix_file(dir.file("m.mat"), ymut, ylu, back).nel, 1);
  EXPECT_EQ(ymut(1, 1), (Complex{2.0f, 3.0f}));
  // The writer was handed pivots 1, 2, 3, but with one element just the first comes back; the
  // other two keep their initial 0.
  EXPECT_EQ(back, (std::vector<int>{1, 0, 0}));
}

// A file of `records` records whose header announces `nel` elements.
std::vector<std::uint8_t> file_with(int nel, std::size_t records) {
  std::vector<std::uint8_t> bytes(records * kRecord, 0);
  // With no records there is no header to hold the count, so the store is skipped.
  if (!bytes.empty()) files::store_i16(bytes, 0, nel);
  return bytes;
}

// One file to be refused, with a piece of text its error message must contain.
struct Refusal {
  const char* what;
  std::vector<std::uint8_t> content;  // empty with `missing`: no file at all
  bool missing;
  const char* message_part;
};

TEST(MatrixFile, RefusesFilesItCannotHold) {
  // The count is judged before the length: 1025 elements with a lone header are refused for the
  // count, not as truncated. Three elements need 10 records, so 9 is one short.
  const std::vector<Refusal> cases = {
      {"missing file", {}, true, "not found"},
      {"shorter than a header", std::vector<std::uint8_t>(10, 0), false, "too short"},
      {"no elements", file_with(0, 1), false, "announces 0 elements"},
      {"negative count", file_with(-1, 2), false, "announces -1 elements"},
      {"above the capacity", file_with(1025, 1), false, "announces 1025 elements"},
      {"one record missing", file_with(3, 9), false, "truncated"},
  };
  for (const Refusal& c : cases) {
    // A fresh folder for each case keeps a file from an earlier case from standing in for the
    // missing one.
    ScratchDir dir;
    const std::string name = dir.file("coupling.mat");
    if (!c.missing) files::overwrite_file_start(name, c.content);
    ComplexMatrix ymut, ylu;
    std::vector<int> pivrec(1024);
    try {
      files::read_matrix_file(name, ymut, ylu, pivrec);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const files::FatalError& e) {
      EXPECT_EQ(e.file(), name) << c.what;
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(MatrixFile, WriteFailureIsReportedAndLeavesNoFile) {
  ScratchDir dir;
  const std::string name = dir.file("no_such_folder/m.mat");
  ComplexMatrix a;
  const std::vector<int> pivrec = {1};
  // The parent folder does not exist, so no file can be created under this name.
  EXPECT_THROW(files::write_matrix_file(name, 1, 1.0f, 1.0f, 1.0f, a, a, pivrec), files::FatalError);
  EXPECT_FALSE(std::filesystem::exists(name));
}

// Names that are not plain files, as the programs' dialogue writes them
// (LinkPolicy::follow; other writers refuse a link). A link is written through (the link stays and its
// target gets the matrix); a file replaced keeps its permissions; a FIFO, a folder or a
// device is refused and left as it is; a temporary file another run left under the old
// shared name is not touched.
TEST(MatrixFile, ALinkIsWrittenThroughAndOtherKindsOfFileAreRefused) {
  ScratchDir dir;
  ComplexMatrix a;
  a(1, 1) = {2.0f, -1.0f};
  const std::vector<int> pivrec = {1};
  const auto write = [&](const std::string& name) {
    files::write_matrix_file(name, 1, 1.0f, 1.0f, 1.0f, a, a, pivrec, files::LinkPolicy::follow);
  };
  // One element: the header and a single entry.
  const std::size_t size = 2 * kRecord;

  std::filesystem::create_directory(dir.file("keep"));
  test_support::write_text(dir.file("keep/q.mat"), "old");
  std::filesystem::permissions(dir.file("keep/q.mat"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink("keep/q.mat", dir.file("q.mat"));
  std::filesystem::create_symlink("q.mat", dir.file("chain.mat"));   // a link to a link
  // The target does not exist yet, but its folder does, so writing through the link can create it.
  std::filesystem::create_symlink("keep/new.mat", dir.file("dangling.mat"));
  test_support::write_text(dir.file("keep/q.mat.part"), "another run's");
  write(dir.file("chain.mat"));
  write(dir.file("dangling.mat"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("q.mat")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("chain.mat")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.mat")));
  EXPECT_EQ(std::filesystem::file_size(dir.file("keep/q.mat")), size);
  EXPECT_EQ(std::filesystem::file_size(dir.file("keep/new.mat")), size);
  EXPECT_EQ(std::filesystem::status(dir.file("keep/q.mat")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(test_support::read_text(dir.file("keep/q.mat.part")), "another run's");

  // Opening a FIFO for writing normally waits for a reader, so a writer that opened it before
  // checking its kind would hang this test.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_symlink("/dev/null", dir.file("null.mat"));
  for (const std::string name : {"fifo", "folder", "null.mat"}) {
    SCOPED_TRACE(name);
    try {
      write(dir.file(name));
      FAIL() << "expected a fatal error";
    } catch (const files::FatalError& e) {
      // The message gives the name as it was passed in: for null.mat the link, not the device
      // behind it.
      EXPECT_EQ(std::string(e.what()), "Cannot write file '" + dir.file(name) + "': it is not a regular file");
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("null.mat")));
  // The search goes into subfolders because the links lead into keep, where a temporary file could
  // be left beside the target. The one .part file allowed is the one planted above.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().string().ends_with(".part") && entry.path().filename() != "q.mat.part") << entry.path();
  }
}

}  // namespace
