// The kind of a binary file told from its header and size, and the readers refusing a
// file of another kind instead of reading garbage from it.
#include "files/file_kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "files/binary_file.hpp"
#include "files/current_file.hpp"
#include "files/fatal_error.hpp"
#include "files/matrix_file.hpp"
#include "test_support.hpp"

namespace {

using test_support::ScratchDir;

// Three small files as the writers make them: 10 elements (a matrix of 10 x 10 is longer
// than the current file a header of 10 points announces, so its size alone does not refuse it).
void write_samples(const ScratchDir& dir) {
  std::vector<files::ArrayElement> elements(10);
  for (int i = 0; i < 10; ++i) elements[static_cast<std::size_t>(i)] = {1.0f * i, 0.0f, 0.0f, {1.0f, 0.0f}};
  files::write_array_file(dir.file("a.znt"), 3.0f, elements);
  numeric::ComplexMatrix ymut, ylu;
  std::vector<int> pivrec(10);
  for (int j = 1; j <= 10; ++j) {
    pivrec[static_cast<std::size_t>(j - 1)] = j;
    ymut(j, j) = ylu(j, j) = {2.0f, 0.0f};
  }
  files::write_matrix_file(dir.file("m.mat"), 10, 1.25f, 1.0f, 1.0f, ymut, ylu, pivrec);
  files::CurrentModel model;
  model.count = 3;
  model.mode = 0;
  model.k = 62.8f;
  model.position.assign(3, numeric::Vec3{});
  model.electric.assign(3, numeric::CVec3{});
  model.magnetic.assign(3, numeric::CVec3{});
  files::write_current_file(dir.file("c.cur"), model);
}

TEST(FileKind, EachWriterFileIsRecognisedAsItsOwnKind) {
  ScratchDir dir;
  write_samples(dir);
  const struct {
    const char* name;
    files::FileKind kind;
  } cases[] = {{"a.znt", files::FileKind::array}, {"m.mat", files::FileKind::matrix}, {"c.cur", files::FileKind::current}};
  for (const auto& c : cases) {
    const auto bytes = files::read_whole_file(dir.file(c.name), files::most_bytes(c.kind, 1024));
    const files::KindDetection d = files::detect_kind(bytes);
    ASSERT_TRUE(d.kind) << c.name << ": " << d.explanation;
    EXPECT_EQ(*d.kind, c.kind) << c.name;
    EXPECT_EQ(files::complete_size(c.kind, bytes), bytes.size()) << c.name;
  }
}

TEST(FileKind, ACouplingMatrixFileIsRefusedAsTheElementCurrentFile) {
  ScratchDir dir;
  write_samples(dir);
  const std::string why = "Element current file '" + dir.file("m.mat") +
                          "' is a coupling-matrix file (its header gives 10 elements and a row-interchange sign): "
                          "name the element-current file saved with the matrix";
  try {
    files::CURCOM(dir.file("m.mat"));
    ADD_FAILURE() << "the matrix file was read as currents";
  } catch (const files::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), why);
  }
  EXPECT_THROW(files::CUREQU(dir.file("m.mat"), dir.file("copy.cur")), files::FatalError);
  EXPECT_NO_THROW(files::CURCOM(dir.file("c.cur")));
}

// The bound every reader states: the header and the records of the largest count taken.
TEST(FileKind, TheMostBytesAreThoseOfTheLargestCompleteFile) {
  EXPECT_EQ(files::most_bytes(files::FileKind::array, 1024), 1025u * 68u);
  EXPECT_EQ(files::most_bytes(files::FileKind::matrix, 1024), (1024u * 1024u + 1u) * 18u);
  EXPECT_EQ(files::most_bytes(files::FileKind::current, 1024), 20001u * 76u);
}

}  // namespace
