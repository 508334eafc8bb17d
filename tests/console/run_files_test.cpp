// The run's files: a name given for an output is refused when it is, under any spelling
// or through a link, a regular file the run reads or writes.
#include "console/run_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.hpp"

namespace {

using test_support::ScratchDir;

TEST(RunFiles, OneFileUnderAnySpellingOrLinkIsRefused) {
  ScratchDir dir;
  test_support::write_text(dir.file("run.ans"), "3\n");
  test_support::write_text(dir.file("other.txt"), "x\n");
  std::filesystem::create_symlink("run.ans", dir.file("link.ans"));
  std::filesystem::create_hard_link(dir.file("run.ans"), dir.file("hard.ans"));
  console::RunFiles files;
  files.note("the answer file", dir.file("run.ans"));

  const std::string tail = " is the answer file of this run ('" + dir.file("run.ans") + "'): name another file\n";
  EXPECT_EQ(files.collision(dir.file("run.ans")), " '" + dir.file("run.ans") + "' is the answer file of this run: name another file\n");
  EXPECT_EQ(files.collision(dir.file("link.ans")), " '" + dir.file("link.ans") + "'" + tail);
  EXPECT_EQ(files.collision(dir.file("hard.ans")), " '" + dir.file("hard.ans") + "'" + tail);
  EXPECT_EQ(files.collision(dir.path().string() + "/./run.ans"), " '" + dir.path().string() + "/./run.ans'" + tail);
  EXPECT_FALSE(files.collision(dir.file("other.txt")));
  EXPECT_FALSE(files.collision(dir.file("new.plt")));  // a file still to be made
  EXPECT_FALSE(files.collision(dir.file("run.ans"), {"the answer file"}));

  files.forget("the answer file");
  EXPECT_FALSE(files.collision(dir.file("run.ans")));
}

// Devices are no file of the run: two outputs may go to /dev/null.
TEST(RunFiles, DevicesAreNotCompared) {
  console::RunFiles files;
  files.note("the open plot file", "/dev/null");
  EXPECT_FALSE(files.collision("/dev/null"));
}

TEST(RunFiles, ControlCharactersAreShownEscaped) {
  using namespace std::string_literals;
  EXPECT_EQ(console::escaped("a\0b\tc\x7f"s "d"s), "a\\x00b\\x09c\\x7Fd");
  EXPECT_EQ(console::escaped("plain name.mat"), "plain name.mat");
}

}  // namespace
