// Outputs written whole or not at all, refused when they would replace an input or hang
// the run, temporary files private and removed on every path (an interrupted run among
// them), reads bounded by what a file can hold, and one writer per folder.
#include "files/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "files/binary_file.hpp"
#include "files/fatal_error.hpp"
#include "files/file_identity.hpp"
#include "files/private_files.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

// The names in `dir` other than the ones the test made: a temporary file left behind.
std::vector<std::string> leftovers(const ScratchDir& dir, const std::vector<std::string>& made) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (std::find(made.begin(), made.end(), name) == made.end()) left.push_back(name);
  }
  return left;
}

mode_t mode_of(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st.st_mode & 07777;
}

// The programs' dialogue follows a link the user named (LinkPolicy::follow).
TEST(OutputFile, ReplacesAWholeFileThroughLinksWhenAskedKeepingItsPermissions) {
  ScratchDir dir;
  write_text(dir.file("old.txt"), "an earlier, longer result\n");
  ::chmod(dir.file("old.txt").c_str(), 0600);
  fs::create_symlink("old.txt", dir.file("link.txt"));

  files::replace_file_atomically(dir.file("link.txt"), std::string_view("new\n"), files::LinkPolicy::follow);
  EXPECT_EQ(read_text(dir.file("old.txt")), "new\n");  // no bytes of the longer file stay
  EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
  EXPECT_EQ(mode_of(dir.file("old.txt")), 0600u);  // a private file stays private
  EXPECT_EQ(leftovers(dir, {"old.txt", "link.txt"}), std::vector<std::string>{});
}

// Every other writer refuses a final name that is a link, naming it and where it leads,
// whatever it leads to (a file outside the folder, one inside, nothing, a link again):
// the file it leads to keeps its bytes and nothing is left beside either.
TEST(OutputFile, RefusesAFinalNameThatIsALinkNamingIt) {
  ScratchDir dir;
  fs::create_directory(dir.file("out"));
  write_text(dir.file("victim.txt"), "keep me\n");
  fs::create_symlink("../victim.txt", dir.file("out/currents.csv"));  // out of the folder
  fs::create_symlink("currents.csv", dir.file("out/chain.csv"));      // to a link
  fs::create_symlink("none.csv", dir.file("out/dangling.csv"));       // to nothing yet
  for (const char* name : {"currents.csv", "chain.csv", "dangling.csv"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file("out/" + std::string(name));
    try {
      files::replace_file_atomically(path, std::string_view("1,2,3\n"));
      ADD_FAILURE() << "written through the link";
    } catch (const files::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write file '" + path + "': it is a symbolic link to '" +
                                           fs::read_symlink(path).string() +
                                           "', and an output is never written through a link: remove the link or "
                                           "name another file");
    }
    EXPECT_TRUE(fs::is_symlink(path));
  }
  EXPECT_EQ(read_text(dir.file("victim.txt")), "keep me\n");
  EXPECT_FALSE(fs::exists(dir.file("out/none.csv")));
  EXPECT_EQ(leftovers(dir, {"out", "victim.txt"}), std::vector<std::string>{});
  std::size_t in_out = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.file("out"))) ++in_out;
  EXPECT_EQ(in_out, 3u);  // the three links, no temporary file
}

// A link planted under the final name while the file is being written: refused at the
// commit, the temporary file removed, the planted link untouched.
TEST(OutputFile, RefusesALinkPlantedWhileTheFileIsWritten) {
  ScratchDir dir;
  write_text(dir.file("victim.txt"), "keep me\n");
  {
    files::OutputFile out(dir.file("currents.csv"));
    out.stream() << "1,2,3\n";
    fs::create_symlink("victim.txt", dir.file("currents.csv"));
    EXPECT_THROW(out.commit(), files::FatalError);
  }
  EXPECT_EQ(read_text(dir.file("victim.txt")), "keep me\n");
  EXPECT_TRUE(fs::is_symlink(dir.file("currents.csv")));
  EXPECT_EQ(leftovers(dir, {"victim.txt", "currents.csv"}), std::vector<std::string>{});
}

TEST(OutputFile, LeavesTheEarlierFileAsItWasWhenNotCompleted) {
  ScratchDir dir;
  write_text(dir.file("result.csv"), "earlier\n");
  {
    files::OutputFile out(dir.file("result.csv"));
    out.stream() << "half a li";
    // The run fails here: the object goes without commit.
  }
  EXPECT_EQ(read_text(dir.file("result.csv")), "earlier\n");
  EXPECT_EQ(leftovers(dir, {"result.csv"}), std::vector<std::string>{});
}

TEST(OutputFile, NeverWritesThroughALinkPlantedUnderItsTemporaryName) {
  ScratchDir dir;
  write_text(dir.file("victim"), "keep me\n");
  const std::string planted = dir.file("out.txt") + "." + std::to_string(::getpid()) + ".part";
  fs::create_symlink(dir.file("victim"), planted);
  files::replace_file_atomically(dir.file("out.txt"), std::string_view("data\n"));
  EXPECT_EQ(read_text(dir.file("victim")), "keep me\n");
  EXPECT_EQ(read_text(dir.file("out.txt")), "data\n");
  EXPECT_TRUE(fs::is_symlink(planted));  // left as the planter made it
}

TEST(OutputFile, RefusesNamesThatAreNotPlainFilesWithoutOpeningThem) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder"));
  // Opening the FIFO for writing would wait for a reader for ever: the refusal must come first.
  for (const std::string& name : {dir.file("fifo"), dir.file("folder"), std::string("/dev/null")}) {
    try {
      files::OutputFile out(name);
      ADD_FAILURE() << name << " was taken as an output";
    } catch (const files::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write file '" + name + "': it is not a regular file");
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
  EXPECT_EQ(leftovers(dir, {"fifo", "folder"}), std::vector<std::string>{});
}

// A run killed while writing: the handler removes the temporary file, the earlier result
// stays, and the process still ends by the signal (its parent sees it so).
TEST(OutputFile, AnInterruptedRunLeavesNoTemporaryFileAndTheEarlierResult) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    write_text(dir.file("currents.csv"), "earlier\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      files::remove_temporaries_on_signals();
      files::OutputFile out(dir.file("currents.csv"));
      files::PrivateScratch scratch("pa_test");
      write_text(scratch.file("element.cur"), "scratch");
      out.stream() << "1,2,3\n4,5" << std::flush;
      std::raise(signal_number);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(read_text(dir.file("currents.csv")), "earlier\n");
    EXPECT_EQ(leftovers(dir, {"currents.csv"}), std::vector<std::string>{});
  }
}

TEST(RunFileSet, RefusesAnOutputThatIsAnInputOrAnotherOutputUnderAnySpelling) {
  ScratchDir dir;
  write_text(dir.file("m.mat"), "matrix");
  fs::create_symlink("m.mat", dir.file("soft.mat"));
  fs::create_hard_link(dir.file("m.mat"), dir.file("hard.mat"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    std::string output;
    std::string why;  // empty: taken
  };
  const std::string reads = "it is the coupling-matrix file this run reads ('" + dir.file("m.mat") + "'); name another file";
  const std::vector<Case> cases = {
      {dir.file("m.mat"), reads},
      {dir.file("soft.mat"), reads},
      {dir.file("hard.mat"), reads},
      {dir.path().string() + "/./m.mat", reads},
      {dir.file("a.csv"), ""},
      {dir.path().string() + "/../" + dir.path().filename().string() + "/a.csv",
       "it is also the CSV file of this run ('" + dir.file("a.csv") + "'); name another file"},
      {dir.file("fifo"), "it is not a regular file (a folder, a FIFO or a device); name a file"},
  };
  files::RunFileSet run;
  run.note_input("the coupling-matrix file", dir.file("m.mat"));
  for (const Case& c : cases) {
    try {
      run.take_output("the CSV file", c.output);
      EXPECT_EQ(c.why, "") << c.output << " was taken";
    } catch (const files::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write the CSV file '" + c.output + "': " + c.why);
    }
  }
  EXPECT_EQ(read_text(dir.file("m.mat")), "matrix");
}

TEST(FolderLock, ASecondWriterOfOneFolderIsRefusedUntilTheFirstEnds) {
  ScratchDir dir;
  {
    files::FolderLock first(dir.path().string());
    EXPECT_THROW(files::FolderLock second(dir.path().string()), files::FatalError);
  }
  EXPECT_NO_THROW(files::FolderLock again(dir.path().string()));
  EXPECT_EQ(leftovers(dir, {}), std::vector<std::string>{});  // no lock file left
}

TEST(PrivateScratch, IsAFolderOfTheUserAloneRemovedWithItsFiles) {
  std::string folder, file;
  {
    files::PrivateScratch scratch("pa_test");
    folder = scratch.folder();
    file = scratch.file("element.cur");
    write_text(file, "currents");
    EXPECT_EQ(mode_of(folder), 0700u);
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));
}

// A device that never ends is read up to what a file of the kind can hold, and then
// refused for what its bytes are, instead of filling memory.
TEST(BoundedRead, ADeviceThatNeverEndsIsReadOnlyAsFarAsAFileCanHold) {
  EXPECT_EQ(files::read_whole_file("/dev/zero", 1000).size(), 1000u);
  try {
    files::ArrayFile::open("/dev/zero");
    ADD_FAILURE() << "/dev/zero was read as an array file";
  } catch (const files::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "Array file '/dev/zero' announces 0 elements; the programs take 1 to 1024");
  }
}

}  // namespace
