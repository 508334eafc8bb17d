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
  for (int i = 0; i < n; ++i) {
    o.x.push_back(0.1f * static_cast<float>(i)), o.y.push_back(-0.3f * static_cast<float>(i)), o.z.push_back(0.0f);
    f.pivrec.push_back(n - i);
    f.row_scales.push_back(1.0f / static_cast<float>(i + 1));
  }
  f.header.gnorm = 0.123456789f;
  f.header.pivsgn = -1.0f;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      f.ymut(i, j) = {static_cast<float>(100 * i + j), 1.0f / static_cast<float>(i + j)};
      f.ylu(i, j) = {-static_cast<float>(100 * i + j) / 7.0f, 0.0f};
    }
  f.ylu(1, 1) = {-0.0f, 1.0e-40f};
  f.ymut(n, 1) = {INFINITY, -2.5f};
  return f;
}

bool same_bits(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

TEST(FactorsFile, SavedAndLoadedBitForBit) {
  for (int n : {1, 3, 17}) {
    ScratchDir dir;
    const files::Factors f = sample(n);
    files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
    const files::Factors g = files::read_factors(dir.file("a.yfac"));
    EXPECT_FALSE(files::factors_difference(g.header.origin, f.header.origin)) << n;
    EXPECT_EQ(g.header.gnorm, f.header.gnorm);
    EXPECT_EQ(g.header.pivsgn, f.header.pivsgn);
    EXPECT_EQ(g.pivrec, f.pivrec);
    EXPECT_TRUE(same_bits(g.row_scales.data(), f.row_scales.data(), 4 * static_cast<std::size_t>(n)));
    EXPECT_TRUE(same_bits(g.ymut.data().data(), f.ymut.data().data(), 8 * static_cast<std::size_t>(n * n))) << n;
    EXPECT_TRUE(same_bits(g.ylu.data().data(), f.ylu.data().data(), 8 * static_cast<std::size_t>(n * n))) << n;
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// NumPy, a reader independent of ours, reads the six arrays in turn from one open file.
TEST(FactorsFile, NumPyReadsEveryArray) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "NumPy is not installed";
  ScratchDir dir;
  const files::Factors f = sample(5);
  files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
  const std::string script =
      "import numpy as np\n"
      "f = open('" + dir.file("a.yfac") + "', 'rb')\n"
      "d = bytes(np.load(f)).decode()\n"
      "pos, ymut, ylu, piv, sc = (np.load(f) for _ in range(5))\n"
      "assert f.read() == b''\n"
      "assert 'elements = 5' in d and 'model = edge_pair' in d\n"
      "assert pos.shape == (5, 3) and pos.dtype == np.float32 and pos[2, 1] == np.float32(-0.3) * 2\n"
      "assert ymut.dtype == np.complex64 and ymut[1, 2] == complex(100 * 2 + 3, np.float32(1) / np.float32(5))\n"
      "assert np.isinf(ymut[4, 0].real) and ylu[2, 4] == np.float32(-(100 * 3 + 5)) / np.float32(7)\n"
      "assert list(piv) == [5, 4, 3, 2, 1] and sc[3] == np.float32(0.25)\n";
  test_support::write_text(dir.file("check.py"), script);
  EXPECT_EQ(std::system(("/usr/bin/python3 " + dir.file("check.py")).c_str()), 0);
}

TEST(FactorsFile, AShortOrForeignFileIsRefusedNamingIt) {
  ScratchDir dir;
  const files::Factors f = sample(4);
  files::write_factors(dir.file("a.yfac"), f.header, f.ymut, f.ylu, f.pivrec, f.row_scales);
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
