// The factors file: saved and loaded bit for bit, readable by NumPy as six arrays in turn,
// written whole or not at all, and refused (naming what differs) for another array or
// element.
#include "files/factors_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

using numeric::Complex;
using test_support::ScratchDir;

// A small saved matrix whose every entry is distinct (so a transposed or shifted block
// shows), with awkward values: a negative zero, a subnormal, an infinity.
files::Factors sample(int n) {
  files::Factors f{{}, numeric::ComplexMatrix(n), numeric::ComplexMatrix(n), {}, {}};
  files::FactorsOrigin& o = f.header.origin;
  o.model = "edge_pair";
  o.length = 0.9f, o.metres_per_unit = 0.01f, o.points_per_edge = 4, o.ratio_db = 1.5f, o.fnorm = 1.1f;
  o.frequency_ghz = 10.0f;
  // Vector index i belongs to element i + 1. The pivots run downwards, 5 4 3 2 1 for n = 5, so
  // reversed or unwritten entries show; the scales are 1, 1/2, 1/3 and so on.
  for (int i = 0; i < n; ++i) {
    o.x.push_back(0.1f * static_cast<float>(i)), o.y.push_back(-0.3f * static_cast<float>(i)), o.z.push_back(0.0f);
    f.pivrec.push_back(n - i);
    f.row_scales.push_back(1.0f / static_cast<float>(i + 1));
  }
  f.header.gnorm = 0.123456789f;
  f.header.pivsgn = -1.0f;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      // Indices count from 1. The real part tells an entry from its mirror image, 203 at (2, 3)
      // against 302 at (3, 2); the imaginary part 1/(i + j) is the same for both and could not
      // show a transposition.
      f.ymut(i, j) = {static_cast<float>(100 * i + j), 1.0f / static_cast<float>(i + j)};
      f.ylu(i, j) = {-static_cast<float>(100 * i + j) / 7.0f, 0.0f};
    }
  // These assignments must follow the loop, which would overwrite them. 1.0e-40 lies below the
  // smallest normal float, about 1.18e-38, so flushing to zero on the way would be noticed.
  f.ylu(1, 1) = {-0.0f, 1.0e-40f};
  f.ymut(n, 1) = {INFINITY, -2.5f};
  return f;
}

// Comparing memory rather than values matters because -0 equals +0 as a float.
bool same_bits(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

TEST(FactorsFile, SavedAndLoadedBitForBit) {
  for (int n : {1, 3, 17}) {
    ScratchDir dir;
    const files::Factors f = sample(n);
    files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
    const files::Factors g = files::read_factors(dir.file("a.yfac"));
    // An empty result means that the two origins agree; a difference would come back as text.
    EXPECT_FALSE(files::factors_difference(g.header.origin, f.header.origin)) << n;
    EXPECT_EQ(g.header.gnorm, f.header.gnorm);
    EXPECT_EQ(g.header.pivsgn, f.header.pivsgn);
    EXPECT_EQ(g.pivrec, f.pivrec);
    // The byte counts follow from 4 bytes per REAL32 and 8 per complex entry: for n = 17 a matrix
    // has 289 entries and 2312 bytes.
    EXPECT_TRUE(same_bits(g.row_scales.data(), f.row_scales.data(), 4 * static_cast<std::size_t>(n)));
    EXPECT_TRUE(same_bits(g.ymut.data().data(), f.ymut.data().data(), 8 * static_cast<std::size_t>(n * n))) << n;
    EXPECT_TRUE(same_bits(g.ylu.data().data(), f.ylu.data().data(), 8 * static_cast<std::size_t>(n * n))) << n;
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// NumPy, a reader independent of ours, reads the seven arrays in turn from one open file,
// and Python's zlib gives the CRC-32 of each block's values that the last one records.
TEST(FactorsFile, NumPyReadsEveryArray) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "NumPy is not installed";
  ScratchDir dir;
  const files::Factors f = sample(5);
  files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
  const std::string script =
      "import numpy as np\n"
      "f = open('" + dir.file("a.yfac") + "', 'rb')\n"
      "d = bytes(np.load(f)).decode()\n"
      "pos, ymut, ylu, piv, sc, sums = (np.load(f) for _ in range(6))\n"
      "assert f.read() == b''\n"
      "assert 'format = 2' in d and 'elements = 5' in d and 'model = edge_pair' in d\n"
      "assert 'self_conductance = closed_form' in d and 'substrate = none' in d\n"
      "import zlib\n"
      "blocks = [d.encode(), pos.tobytes(), ymut.tobytes(order='F'), ylu.tobytes(order='F'), piv.tobytes(), sc.tobytes()]\n"
      "assert sums.dtype == np.uint32 and list(sums) == [zlib.crc32(b) for b in blocks], (list(sums), [zlib.crc32(b) for b in blocks])\n"
      "assert pos.shape == (5, 3) and pos.dtype == np.float32 and pos[2, 1] == np.float32(-0.3) * 2\n"
      "assert ymut.dtype == np.complex64 and ymut[1, 2] == complex(100 * 2 + 3, np.float32(1) / np.float32(5))\n"
      "assert np.isinf(ymut[4, 0].real) and ylu[2, 4] == np.float32(-(100 * 3 + 5)) / np.float32(7)\n"
      "assert list(piv) == [5, 4, 3, 2, 1] and sc[3] == np.float32(0.25)\n";
  test_support::write_text(dir.file("check.py"), script);
  EXPECT_EQ(std::system(("/usr/bin/python3 " + dir.file("check.py")).c_str()), 0);
}

// A damaged file is refused naming the file and the block, whatever the damage: a NaN
// written over one LU entry, one bit flipped in an LU entry, in YMUT(1,1), in a position,
// in PIVREC, in the row scales, in the description (the text then no longer reads back as
// written), in a checksum itself; a file of format 1 is refused naming the version.
TEST(FactorsFile, ADamagedFileIsRefusedNamingTheBlock) {
  const files::Factors f = sample(6);
  files::FactorsLayout l;
  {
    ScratchDir dir;
    files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
    files::read_factors_header(dir.file("a.yfac"), l);
  }
  const std::uint64_t entry = 8 * (6 * 2 + 3);  // (4, 3) of a 6 x 6 matrix, column-major
  struct Case {
    const char* what;
    std::uint64_t at;  // the byte changed
    int bit;           // flipped; -1: a NaN written over the 4 bytes at `at`
    const char* says;
  };
  const Case cases[] = {
      {"NaN in YLU", l.ylu_at + entry, -1, "the YLU block is damaged"},
      {"a bit of YLU", l.ylu_at + entry + 2, 0, "the YLU block is damaged"},
      {"a bit of YMUT(1,1)", l.ymut_at + 3, 7, "the YMUT block is damaged"},
      {"a bit of a position", l.blocks[1].first + 13, 1, "the positions block is damaged"},
      {"a bit of PIVREC", l.pivots_at + 4, 0, "the PIVREC block is damaged"},
      {"a bit of the row scales", l.scales_at + 1, 5, "the row scales block is damaged"},
      {"a bit of a checksum", l.checksums_at + 9, 3, "the YMUT block is damaged"},
      {"the format", l.blocks[0].first + 62, -2, "format 1: saved by an earlier version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string name = dir.file("a.yfac");
    files::write_factors(name, f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
    {
      std::fstream io(name, std::ios::binary | std::ios::in | std::ios::out);
      if (c.bit == -2) {
        // "format = 2" made "format = 1"; the description's text is checked first.
        std::string text(l.blocks[0].second, '\0');
        io.seekg(static_cast<std::streamoff>(l.blocks[0].first));
        io.read(text.data(), static_cast<std::streamsize>(text.size()));
        const std::size_t at = text.find("format = 2");
        ASSERT_NE(at, std::string::npos);
        io.seekp(static_cast<std::streamoff>(l.blocks[0].first + at + 9));
        io.put('1');
      } else if (c.bit == -1) {
        const float nan = NAN;
        io.seekp(static_cast<std::streamoff>(c.at));
        io.write(reinterpret_cast<const char*>(&nan), 4);
      } else {
        io.seekg(static_cast<std::streamoff>(c.at));
        const char byte = static_cast<char>(io.get());
        io.seekp(static_cast<std::streamoff>(c.at));
        io.put(static_cast<char>(byte ^ (1 << c.bit)));
      }
    }
    for (int reader = 0; reader < 2; ++reader) {
      try {
        if (reader == 0) {
          files::read_factors(name);
        } else {
          files::FactorsLayout got;
          files::read_factors_header(name, got);
          files::check_factors_checksums(name, got);  // the MPI job's reading
        }
        ADD_FAILURE() << "a damaged file was read by reader " << reader;
      } catch (const files::FatalError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(name + ": ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  }
}

// The MPI job's file is written without its checksums and sealed afterwards: sealed, it
// is the file one machine writes, byte for byte.
TEST(FactorsFile, ASealedFileIsTheFileOneMachineWrites) {
  ScratchDir dir;
  const files::Factors f = sample(5);
  files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
  const std::string whole = test_support::read_text(dir.file("a.yfac"));
  files::FactorsLayout l;
  files::read_factors_header(dir.file("a.yfac"), l);
  std::string unsealed = whole;
  std::fill(unsealed.begin() + static_cast<std::ptrdiff_t>(l.checksums_at), unsealed.end(), '\0');
  test_support::write_text(dir.file("b.yfac"), unsealed);
  files::seal_factors_file(dir.file("b.yfac"), l);
  EXPECT_EQ(test_support::read_text(dir.file("b.yfac")), whole);
}

TEST(FactorsFile, AShortOrForeignFileIsRefusedNamingIt) {
  ScratchDir dir;
  const files::Factors f = sample(4);
  files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
  // Four bytes are one REAL32, the last row scale. The header stays readable, so the refusal can
  // still say how many elements the file should hold.
  std::filesystem::resize_file(dir.file("a.yfac"), std::filesystem::file_size(dir.file("a.yfac")) - 4);
  test_support::write_text(dir.file("b.yfac"), "not numpy at all");
  const struct {
    const char* file;
    const char* says;
  } cases[] = {{"a.yfac", " bytes; the factors of 4 elements take "},
               {"b.yfac", "not a factors file"},
               {"none.yfac", "cannot be opened"}};
  for (const auto& c : cases) {
    try {
      files::read_factors(dir.file(c.file));
      ADD_FAILURE() << c.file << " was read";
    } catch (const files::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(dir.file(c.file)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// A save goes through a temporary file of its own: a FIFO, a folder or a device of the
// name is refused (the FIFO is not replaced by a regular file, nor is the device), an
// earlier file stays byte for byte until the new one is complete, and a FIFO named as the
// file to load is refused instead of blocking the run.
TEST(FactorsFile, ASaveIsWholeAndNeverReplacesAFifoOrAFolder) {
  ScratchDir dir;
  const files::Factors f = sample(3);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder"));
  for (const char* name : {"fifo", "folder"}) {
    try {
      files::write_factors(dir.file(name), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
      ADD_FAILURE() << name << " was written";
    } catch (const files::FatalError& e) {
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
  try {
    files::read_factors(dir.file("fifo"));
    ADD_FAILURE() << "a FIFO was read as factors";
  } catch (const files::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
  }
  // A link is refused, naming it: its target keeps its bytes, and no temporary file is
  // left beside either.
  test_support::write_text(dir.file("target.yfac"), "earlier");
  std::filesystem::create_symlink("target.yfac", dir.file("link.yfac"));
  try {
    files::write_factors(dir.file("link.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
    ADD_FAILURE() << "written through a link";
  } catch (const files::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("'" + dir.file("link.yfac") + "': it is a symbolic link"), std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.yfac")));
  EXPECT_EQ(test_support::read_text(dir.file("target.yfac")), "earlier");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}

TEST(FactorsFile, AMatrixOfAnotherArrayOrElementIsToldApart) {
  const files::FactorsOrigin saved = sample(3).header.origin;
  const struct {
    void (*change)(files::FactorsOrigin&);
    const char* says;
  } cases[] = {
      {[](files::FactorsOrigin& o) { o.x.push_back(1), o.y.push_back(1), o.z.push_back(1); },
       "the number of elements: saved 3, the study has 4"},
      {[](files::FactorsOrigin& o) { o.model = "rect_patch"; }, "the element model: saved edge_pair, the study has rect_patch"},
      {[](files::FactorsOrigin& o) { o.self_conductance = "radiated"; },
       "the self conductance: saved closed_form, the study has radiated"},
      {[](files::FactorsOrigin& o) { o.substrate = "slab"; }, "the substrate: saved none, the study has slab"},
      {[](files::FactorsOrigin& o) { o.length = 1.0f; }, "the element length: saved 0.899999976, the study has 1"},
      {[](files::FactorsOrigin& o) { o.fnorm = 1.0f; }, "FNORM: saved 1.10000002, the study has 1"},
      {[](files::FactorsOrigin& o) { o.points_per_edge = 3; }, "the points per edge: saved 4, the study has 3"},
      {[](files::FactorsOrigin& o) { o.y[2] = std::nextafter(o.y[2], 0.0f); },
       "the position of element 3 (radians): saved (0.200000003, -0.600000024, 0)"},
  };
  for (const auto& c : cases) {
    files::FactorsOrigin wanted = saved;
    c.change(wanted);
    const std::optional<std::string> d = files::factors_difference(saved, wanted);
    ASSERT_TRUE(d) << c.says;
    EXPECT_NE(d->find(c.says), std::string::npos) << *d;
  }
}

}  // namespace
