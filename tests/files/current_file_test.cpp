// The element-current file: its record layout, the reader CURCOM with its refusals, and
// the copy CUREQU.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/byte_order.hpp"
#include "files/current_file.hpp"
#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

using files::CurrentModel;

// A model whose every word differs, with a wave number that has all mantissa bits in use.
CurrentModel sample_model(int count, float first = 1.0f) {
  CurrentModel m;
  m.count = count;
  m.mode = 2;
  m.k = std::bit_cast<float>(std::uint32_t{0x4351ABCDu});
  // Each use of v first adds 0.25, and braces evaluate left to right, so with first = 1 point 1
  // opens with position x 1.25, electric x (1.5, -1.75) and magnetic x (2, -2.25). A point takes
  // 15 steps, 3.75 in all; quarters of this size are exact in a float, so no two words collide by
  // rounding.
  float v = first;
  for (int p = 0; p < count; ++p) {
    numeric::Vec3 pos{};
    numeric::CVec3 j{}, mm{};
    for (std::size_t i = 0; i < 3; ++i) {
      pos[i] = v += 0.25f;
      j[i] = {v += 0.25f, -(v += 0.25f)};
      mm[i] = {v += 0.25f, -(v += 0.25f)};
    }
    m.position.push_back(pos);
    m.electric.push_back(j);
    m.magnetic.push_back(mm);
  }
  return m;
}

// The count is an ASSERT because it bounds the indexing below; a mismatch leaves this helper only,
// and the calling test runs on. The wave number is compared as bits, so a change in the last
// mantissa place shows.
void expect_same(const CurrentModel& a, const CurrentModel& b) {
  ASSERT_EQ(a.count, b.count);
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.k), std::bit_cast<std::uint32_t>(b.k));
  for (std::size_t p = 0; p < static_cast<std::size_t>(a.count); ++p) {
    EXPECT_EQ(a.position[p], b.position[p]) << p;
    EXPECT_EQ(a.electric[p], b.electric[p]) << p;
    EXPECT_EQ(a.magnetic[p], b.magnetic[p]) << p;
  }
}

std::vector<std::uint8_t> bytes_of(const std::string& name) {
  const std::string text = test_support::read_text(name);
  return {text.begin(), text.end()};
}

// Bypasses write_current_file, so a test can store a header that disagrees with the records behind
// it.
void write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  test_support::write_text(name, std::string(bytes.begin(), bytes.end()));
}

TEST(CurrentFile, RoundTripKeepsEveryValueAndTheWaveNumberBitForBit) {
  test_support::ScratchDir dir;
  const std::string name = dir.file("element.cur");
  const CurrentModel model = sample_model(3);
  files::write_current_file(name, model);
  expect_same(files::CURCOM(name), model);
}

// The bytes are decoded here without CURCOM, so an offset wrong in the same way in writer and
// reader still shows. Record 0 is the header and point p fills record p.
TEST(CurrentFile, RecordsFollowTheFileLayout) {
  test_support::ScratchDir dir;
  const std::string name = dir.file("element.cur");
  const CurrentModel model = sample_model(2);
  files::write_current_file(name, model);
  const std::vector<std::uint8_t> b = bytes_of(name);
  // Header plus two points, 228 bytes. It must hold before the fixed offsets below are read.
  ASSERT_EQ(b.size(), 3 * files::kCurrentRecordBytes);
  const std::span<const std::uint8_t> all(b);
  EXPECT_EQ(files::load_i32(all, 0), 2);
  EXPECT_EQ(files::load_i32(all, 4), 2);
  EXPECT_EQ(files::load_u32(all, 8), 0x4351ABCDu);
  for (std::size_t at = 12; at < 76; ++at) EXPECT_EQ(b[at], 0) << "header byte " << at;
  // Points count from 1 in the file and from 0 in the vectors: record 2, at byte 152, holds index
  // 1.
  const auto r2 = all.subspan(2 * files::kCurrentRecordBytes, files::kCurrentRecordBytes);  // point 2
  EXPECT_EQ(files::load_f32(r2, 0), model.position[1][0]);
  EXPECT_EQ(files::load_f32(r2, 8), model.position[1][2]);
  for (std::size_t at = 12; at < 28; ++at) EXPECT_EQ(r2[at], 0) << "reserved byte " << at;
  // Component i of the electric current has its real part at 28 + 8i and its imaginary part 4
  // bytes on, so z ends with the word at 48. The magnetic current repeats this from 52, and its
  // last word at 72 closes the 76-byte record.
  EXPECT_EQ(files::load_f32(r2, 28), model.electric[1][0].re);
  EXPECT_EQ(files::load_f32(r2, 32), model.electric[1][0].im);
  EXPECT_EQ(files::load_f32(r2, 48), model.electric[1][2].im);
  EXPECT_EQ(files::load_f32(r2, 52), model.magnetic[1][0].re);
  EXPECT_EQ(files::load_f32(r2, 72), model.magnetic[1][2].im);
}

TEST(CurrentFile, RewritingWithFewerPointsLeavesTheOldTailWhichTheReaderIgnores) {
  test_support::ScratchDir dir;
  const std::string name = dir.file("vesjun.cur");
  files::write_current_file(name, sample_model(6));
  const std::vector<std::uint8_t> before = bytes_of(name);
  // Starting at 100 keeps these values clear of the first model's, which run from 1.25 to 23.5, so
  // an old record read by mistake would show.
  const CurrentModel shorter = sample_model(2, 100.0f);
  files::write_current_file(name, shorter);
  const std::vector<std::uint8_t> after = bytes_of(name);
  // Six points take 7 records, 532 bytes; the rewrite covers only the first 3, 228 bytes, and must
  // not truncate. Equal sizes also keep the three-iterator std::equal below within `before`.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(after.begin() + 3 * 76, after.end(), before.begin() + 3 * 76));
  expect_same(files::CURCOM(name), shorter);
}

TEST(CurrentFile, AFileOfNoPointsGivesAnEmptyModel) {
  test_support::ScratchDir dir;
  const std::string name = dir.file("empty.cur");
  CurrentModel empty;
  empty.mode = 2;
  // The wave number has to be positive even with no points, since the reader refuses a header that
  // gives 0.
  empty.k = 20.0f;
  files::write_current_file(name, empty);
  const CurrentModel back = files::CURCOM(name);
  EXPECT_EQ(back.count, 0);
  EXPECT_EQ(back.k, 20.0f);
}

struct Refusal {
  const char* what;
  int announced;       // point count written into the header
  std::size_t points;  // point records actually present
};

TEST(CurrentFile, ReaderRefusesFilesThatDoNotFitTheModelNamingTheFile) {
  // The limit is 20000 points, so 20001 is the first count refused. The last row announces 5
  // points, which need 6 records or 456 bytes, but only 4 records, 304 bytes, are stored.
  const Refusal cases[] = {
      {"more points than an element model holds", 20001, 0},
      {"a negative point count", -4, 0},
      {"fewer records than announced", 5, 3},
  };
  test_support::ScratchDir dir;
  for (const Refusal& c : cases) {
    const std::string name = dir.file("bad.cur");
    std::vector<std::uint8_t> b((c.points + 1) * 76, 0);
    files::store_i32(b, 0, c.announced);
    write_bytes(name, b);
    // Caught by hand because the message must carry the file name; ADD_FAILURE does not stop the
    // loop, so the other rows still run.
    try {
      files::CURCOM(name);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const files::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_THROW(files::CURCOM(dir.file("missing.cur")), files::FatalError);
  write_bytes(dir.file("stub.cur"), std::vector<std::uint8_t>(40, 0));  // not even a header record
  EXPECT_THROW(files::CURCOM(dir.file("stub.cur")), files::FatalError);
}

// A header with no positive wave number is no element model's: /dev/zero, a FIFO nobody
// writes (read as empty, never waited on) and a header of zeros are refused, not read as
// an element that radiates nothing.
TEST(CurrentFile, ReaderRefusesAHeaderWithoutAWaveNumberAndNeverWaitsOnAFifo) {
  test_support::ScratchDir dir;
  // One full header record announcing 0 points: its length is right, which leaves the wave number
  // as the ground for refusal.
  write_bytes(dir.file("zeros.cur"), std::vector<std::uint8_t>(76, 0));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const struct {
    std::string name, says;
  } cases[] = {{dir.file("zeros.cur"), "gives the wave number 0 in its header"},
               {"/dev/zero", "gives the wave number 0 in its header"},
               {dir.file("fifo"), "is too short"}};
  for (const auto& c : cases) {
    try {
      files::CURCOM(c.name);
      ADD_FAILURE() << c.name << " was read";
    } catch (const files::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find("'" + c.name + "' " + c.says), std::string::npos) << e.what();
    }
  }
  // Writing into the FIFO would wait for a reader: refused, and the FIFO stays.
  EXPECT_THROW(files::write_current_file(dir.file("fifo"), sample_model(2)), files::FatalError);
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
}

TEST(CurrentFile, CopyWritesHeaderAndPointsOverTheStartAndLeavesLaterRecords) {
  test_support::ScratchDir dir;
  const std::string source = dir.file("vesjun.cur");
  const std::string dest = dir.file("saved.cur");
  // The source has a stale tail of a longer earlier model: only count+1 records travel.
  files::write_current_file(source, sample_model(5));
  // The source now holds records 0 to 2 of this model and 3 to 5 of the longer one. The starts 1,
  // 50 and 900 keep the three models' values apart, so the origin of each copied point can be
  // told.
  files::write_current_file(source, sample_model(2, 50.0f));
  files::write_current_file(dest, sample_model(4, 900.0f));
  const std::vector<std::uint8_t> dest_before = bytes_of(dest);

  files::CUREQU(source, dest);
  const std::vector<std::uint8_t> src = bytes_of(source);
  const std::vector<std::uint8_t> out = bytes_of(dest);
  ASSERT_EQ(out.size(), dest_before.size());
  // Three records travel, 228 bytes; the destination had 5, so its last 152 bytes must be as they
  // were before the copy.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 3 * 76, src.begin()));
  EXPECT_TRUE(std::equal(out.begin() + 3 * 76, out.end(), dest_before.begin() + 3 * 76));
  expect_same(files::CURCOM(dest), files::CURCOM(source));

  // A missing destination is created with exactly the copied records.
  const std::string fresh = dir.file("fresh.cur");
  // With no earlier destination the size shows what was copied: 228 bytes, not the source's 456
  // with its stale tail.
  files::CUREQU(source, fresh);
  EXPECT_EQ(std::filesystem::file_size(fresh), 3 * 76u);
}

TEST(CurrentFile, CopyRefusesASourceShorterThanItsHeaderAndWritesNothing) {
  test_support::ScratchDir dir;
  const std::string source = dir.file("short.cur");
  std::vector<std::uint8_t> b(2 * 76, 0);
  // Four announced points need 5 records, 380 bytes, and the source has 152.
  files::store_i32(b, 0, 4);
  write_bytes(source, b);
  EXPECT_THROW(files::CUREQU(source, dir.file("dest.cur")), files::FatalError);
  // The destination did not exist before, so finding it here would mean it was opened before the
  // source had been checked.
  EXPECT_FALSE(std::filesystem::exists(dir.file("dest.cur")));
}

}  // namespace
