// The array definition file: header and element reads, the adjusted copy, refusals.
#include "files/array_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "files/binary_file.hpp"
#include "files/file_kind.hpp"
#include "files/output_file.hpp"
#include "files/byte_order.hpp"
#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

using files::ArrayElement;
using files::ArrayFile;
using test_support::ScratchDir;

// The announced count and the number of records written are separate arguments, so a file can
// announce more or fewer elements than it holds. Record 0 is the header, so 4 elements make 5 * 68
// = 340 bytes.
std::vector<std::uint8_t> records_with_pattern(int nel_in_header, int element_records) {
  // Every byte carries its own position so that copied bytes can be traced; the values
  // the reader checks (positions and coefficient) are numbers of each element's own.
  std::vector<std::uint8_t> bytes((static_cast<std::size_t>(element_records) + 1) * files::kArrayRecordBytes);
  // The factor 7 is odd, so the pattern repeats only after 256 bytes and the same offset in
  // neighbouring records differs: byte 0 is 3, byte 68 is 479 mod 256 = 223. A copy shifted by one
  // record would show.
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 7 + 3);
  files::store_i16(bytes, 0, nel_in_header);
  files::store_f32(bytes, 4, 10.0f);
  for (int i = 1; i <= element_records; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * files::kArrayRecordBytes;
    const float f = static_cast<float>(i);
    // Five REAL32 values fill bytes 0-19 of the record: x, y, z, then the real and imaginary parts
    // of the coefficient. Element 2 gets (2, -2, 1) and (2, -0.5); bytes 20-67 keep the pattern.
    for (const auto& [offset, value] : {std::pair{0, f}, {4, -f}, {8, 0.5f * f}, {12, f}, {16, -0.25f * f}})
      files::store_f32(bytes, at + static_cast<std::size_t>(offset), value);
  }
  return bytes;
}

TEST(ArrayFile, ReadsHeaderAndElementsLittleEndian) {
  ScratchDir dir;
  const std::vector<ArrayElement> elements = {{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}},
                                              {3.1415927f, -1.5f, 0.25f, {0.5f, -0.75f}}};
  files::write_array_file(dir.file("a.znt"), 9.5f, elements);
  const auto bytes = files::read_whole_file(dir.file("a.znt"), files::most_bytes(files::FileKind::array, 1024));
  // One header and two element records, 204 bytes. The raw bytes are checked as well as the
  // reader's values, so a layout error shared by writer and reader cannot cancel out.
  ASSERT_EQ(bytes.size(), 3u * 68u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(files::load_f32(bytes, 4), 9.5f);
  EXPECT_EQ(bytes[2 * 68], 0xDB);  // pi as REAL32 0x40490FDB, least significant byte first
  EXPECT_EQ(bytes[2 * 68 + 3], 0x40);

  const ArrayFile file = ArrayFile::open(dir.file("a.znt"));
  EXPECT_EQ(file.element_count(), 2);
  EXPECT_EQ(file.frequency_ghz(), 9.5f);
  // Elements are numbered from 1: element(2) is the second entry of the vector.
  const ArrayElement e = file.element(2);
  EXPECT_EQ(e.x, 3.1415927f);
  EXPECT_EQ(e.y, -1.5f);
  EXPECT_EQ(e.z, 0.25f);
  EXPECT_EQ(e.coefficient, (numeric::Complex{0.5f, -0.75f}));
}

TEST(ArrayFile, HeaderCountGovernsAndExtraRecordsAreIgnored) {
  ScratchDir dir;
  const auto bytes = records_with_pattern(3, 4);  // header says 3, file holds 4 element records
  files::overwrite_file_start(dir.file("a.znt"), bytes);
  const ArrayFile file = ArrayFile::open(dir.file("a.znt"));
  EXPECT_EQ(file.element_count(), 3);

  // The adjusted copy replaces bytes 12-19 of each element record and copies every other
  // byte, the spare bytes of the header included; the fourth element record is not copied.
  const std::vector<numeric::Complex> currents = {{0.1f, 0.2f}, {-0.3f, 0.4f}, {0.0f, -0.0f}};
  files::write_adjusted_copy(file, currents, dir.file("adjusted.znt"));
  const auto copy = files::read_whole_file(dir.file("adjusted.znt"), files::most_bytes(files::FileKind::array, 1024));
  // The copy is sized by the announced count, 3 elements and the header, so it has 272 bytes where
  // the source has 340.
  ASSERT_EQ(copy.size(), 4u * 68u);
  for (std::size_t k = 0; k < copy.size(); ++k) {
    const std::size_t record = k / 68, offset = k % 68;
    // Byte 148 is record 2, offset 12, and is skipped. Byte 12 has the same offset but lies in the
    // header, which must come through unchanged, hence the condition on record.
    if (record >= 1 && offset >= 12 && offset < 20) continue;
    ASSERT_EQ(copy[k], bytes[k]) << "byte " << k;
  }
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(files::load_f32(copy, (i + 1) * 68 + 12), currents[i].re);
    // The third current has an imaginary part of -0, which compares equal to +0 as a float; only
    // the bits show whether its sign was kept.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(files::load_f32(copy, (i + 1) * 68 + 16)),
              std::bit_cast<std::uint32_t>(currents[i].im));
  }
}

TEST(ArrayFile, RefusesWhatTheProgramsCannotTake) {
  ScratchDir dir;
  struct Case {
    const char* what;
    int nel;
    int records;
    const char* message_part;
  };
  // The counts 1025 and -3 come with just 2 element records, yet the message must speak of the
  // count, so the count has to be judged before the file length. In the truncated case the count
  // is acceptable, but 6 records are needed and 4 are present.
  for (const Case& c : {Case{"zero elements", 0, 1, "announces 0 elements"},
                        Case{"too many elements", 1025, 2, "announces 1025 elements"},
                        Case{"negative count", -3, 2, "announces -3 elements"},
                        Case{"truncated", 5, 3, "truncated"}}) {
    const std::string name = dir.file(std::string(c.what) + ".znt");
    files::overwrite_file_start(name, records_with_pattern(c.nel, c.records));
    try {
      ArrayFile::open(name);
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const files::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ArrayFile::open(dir.file("missing.znt")), files::FatalError);
}

}  // namespace

namespace {

TEST(ArrayFile, FindsTheFirstPairOfCoincidentElements) {
  test_support::ScratchDir dir;
  const std::vector<files::ArrayElement> elements = {{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}},
                                                     {1.0f, 2.0f, 0.0f, {1.0f, 0.0f}},
                                                     {3.0f, 0.0f, 0.0f, {1.0f, 0.0f}},
                                                     {1.0f, 2.0f, 5.0f, {0.0f, 1.0f}},  // same x, y as element 2
                                                     {-0.0f, 0.0f, 0.0f, {1.0f, 0.0f}}};
  files::write_array_file(dir.file("a.znt"), 10.0f, elements);
  // Elements 2 and 4 share x and y but differ in z, so they do not coincide. Elements 1 and 5 do,
  // although one x is 0 and the other -0: positions must be compared as numbers, not as bits. The
  // pair is numbered from 1.
  const auto pair = files::find_coincident_elements(files::ArrayFile::open(dir.file("a.znt")));
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(*pair, std::make_pair(1, 5));

  // The first three elements all lie apart, so the result is empty.
  files::write_array_file(dir.file("b.znt"), 10.0f, std::span(elements).first(3));
  EXPECT_FALSE(files::find_coincident_elements(files::ArrayFile::open(dir.file("b.znt"))).has_value());
}

// The sorted search gives the pair of the comparison of every pair, on arrays where
// many positions repeat (small integer grids) and where none or one does.
TEST(ArrayFile, CoincidentPairIsThatOfComparingEveryPair) {
  test_support::ScratchDir dir;
  std::mt19937 gen(11);
  struct Case {
    int elements;
    int grid;  // positions drawn from grid x grid points: repeats when elements > grid^2 / a few
  };
  for (const Case c : {Case{2, 1}, Case{3, 2}, Case{50, 4}, Case{200, 30}, Case{400, 1000}, Case{1000, 40}}) {
    for (int trial = 0; trial < 5; ++trial) {
      std::uniform_int_distribution<int> at(0, c.grid - 1);
      std::vector<files::ArrayElement> elements;
      for (int i = 0; i < c.elements; ++i)
        elements.push_back({0.5f * static_cast<float>(at(gen)), 0.25f * static_cast<float>(at(gen)), 0.0f, {1.0f, 0.0f}});
      std::optional<std::pair<int, int>> every_pair;
      for (int i = 0; i < c.elements && !every_pair; ++i)
        for (int j = i + 1; j < c.elements && !every_pair; ++j)
          if (elements[i].x == elements[j].x && elements[i].y == elements[j].y) every_pair = std::pair(i + 1, j + 1);
      files::write_array_file(dir.file("r.znt"), 10.0f, elements);
      EXPECT_EQ(files::find_coincident_elements(files::ArrayFile::open(dir.file("r.znt"))), every_pair)
          << c.elements << " elements on " << c.grid << " x " << c.grid << " points, trial " << trial;
    }
  }
}

}  // namespace
