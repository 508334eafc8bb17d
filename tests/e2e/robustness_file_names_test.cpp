// Names given for the files a run writes, through the real programs: a name that is not a
// plain file (a link, a FIFO, a device) and a name of a file the run itself reads or
// writes. No user file is lost: a link is written through, a FIFO or device is refused
// and asked again, and an output named like one of the run's files (under any spelling)
// is refused and asked again, the file left byte for byte as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "e2e/robustness.hpp"

namespace {

using robustness::end_answers;
using robustness::join;
using robustness::scan_answers;
using test_support::read_text;
using test_support::ScratchDir;

// The set-up questions of a new matrix for "quad.znt" up to the adjusted-file question.
std::vector<std::string> parameters() {
  return {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "3", "1.5", "1.0"};
}
// A listed RHC cut plotted as a polar plot in the file(s) named, unlabelled.
std::vector<std::string> polar_plot(std::vector<std::string> names) {
  std::vector<std::string> a = {"yes", "3", "1", "20", "-90 90 15", "yes", "1"};
  a.insert(a.end(), names.begin(), names.end());
  a.insert(a.end(), {"1 0", "2", "no"});
  return a;
}
// A theta-phi survey in the pattern file(s) named.
std::vector<std::string> survey(std::vector<std::string> names) {
  std::vector<std::string> a = {"yes", "3", "3"};
  a.insert(a.end(), names.begin(), names.end());
  a.insert(a.end(), {"1", "0 90 30", "0 360 90", "yes"});
  return a;
}

// The matrix file through a link, over a FIFO, over a device, and beside another run's
// temporary file.
TEST(OutputNames, AMatrixNameThatIsNoPlainFileIsWrittenThroughOrRefused) {
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  std::filesystem::create_directory(dir.file("keep"));
  test_support::write_text(dir.file("keep/q.mat"), "an earlier matrix");
  ASSERT_EQ(::chmod(dir.file("keep/q.mat").c_str(), 0600), 0);
  std::filesystem::create_symlink("keep/q.mat", dir.file("q.mat"));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  test_support::write_text(dir.file("q.mat.part"), "another run's temporary file");

  const e2e::RunResult r = e2e::run_with_answers(
      dir, "veskan", join({parameters(), {"no", "fifo", "/dev/null", "q.mat", "q.cur"}, scan_answers(), end_answers()}));
  EXPECT_EQ(read_text(dir.file("q.mat.part")), "another run's temporary file");
  std::filesystem::remove(dir.file("q.mat.part"));  // so that no temporary file of this run may hide behind it
  robustness::expect_clean_outcome(dir, r, false, " 'fifo' is not a regular file: name another file\n"
                                                  " Enter matrix file /dev/null",
                                   " Normalized Frequency:");
  EXPECT_NE(r.out.find("\n '/dev/null' is not a regular file: name another file\n Enter matrix file q.mat"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("q.mat")));
  EXPECT_EQ(std::filesystem::file_size(dir.file("keep/q.mat")), (4u * 4u + 1u) * 18u);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("keep/q.mat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // The matrix written through the link loads again.
  const e2e::RunResult reuse = e2e::run_with_answers(
      dir, "veskan", join({{"3", "2", "1", "q.mat", "q.cur", "quad.znt", "no", "no"}, scan_answers(), end_answers()}));
  EXPECT_EQ(reuse.status, 0) << reuse.out;
}

// The element-current copy and the adjusted array file are written into the file named:
// a FIFO would hang the run (or take the bytes and report success), a folder or device
// cannot hold them. Each is refused and asked again, and left as it was.
TEST(OutputNames, TheCurrentCopyAndTheAdjustedArrayFileRefuseAFifoOrAFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::string refusal;
  };
  for (const Case& c : {
           Case{"the element currents into a FIFO",
                join({parameters(), {"no", "q.mat", "fifo", "q.cur"}, scan_answers(), end_answers()}),
                " 'fifo' is not a regular file: name another file\n Enter element current file q.cur"},
           Case{"the adjusted array file into a FIFO",
                join({parameters(), {"yes", "20 45 4", "fifo", "adj.znt", "no", "q.mat", "q.cur"}, scan_answers(),
                      end_answers()}),
                " 'fifo' is not a regular file: name another file\n Enter new file name for array coefficients adj.znt"},
           Case{"the adjusted array file into a folder",
                join({parameters(), {"yes", "20 45 4", "keep", "adj.znt", "no", "q.mat", "q.cur"}, scan_answers(),
                      end_answers()}),
                " 'keep' is not a regular file: name another file\n Enter new file name for array coefficients adj.znt"},
       }) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, false);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("keep"));
    const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", c.answers);
    robustness::expect_clean_outcome(dir, r, false, c.refusal, " Array: quad.znt");
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("keep")));
  }
}

// Each output named like a file of the run: refused with a message naming the file and
// its part, asked again, and the file kept as it was.
TEST(OutputNames, AnOutputNamedLikeAFileOfTheRunIsRefusedAndAskedAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::string refusal;
    std::string kept;  // the file that must stay as it was
    bool saved = false;  // a matrix and currents saved by an earlier run are in the folder
  };
  const std::vector<std::string> scanned = join({parameters(), {"no", "q.mat", "q.cur"}, scan_answers()});
  for (const Case& c : {
           Case{"a polar plot named like the answer file", join({scanned, polar_plot({"run.ans", "p.plt"}), end_answers()}),
                " 'run.ans' is the answer file of this run: name another file", "run.ans"},
           Case{"a matrix named like the array file", join({parameters(), {"no", "quad.znt", "q.mat", "q.cur"}, scan_answers(), end_answers()}),
                " 'quad.znt' is the array file of this run: name another file", "quad.znt"},
           Case{"an adjusted array file named like the array file, spelt otherwise",
                join({parameters(), {"yes", "20 45 4", "./quad.znt", "adj.znt", "no", "q.mat", "q.cur"}, scan_answers(), end_answers()}),
                " './quad.znt' is the array file of this run ('quad.znt'): name another file", "quad.znt"},
           Case{"the element currents named like the matrix just saved",
                join({parameters(), {"no", "q.mat", "q.mat", "q.cur"}, scan_answers(), end_answers()}),
                " 'q.mat' is the matrix file of this run: name another file", "q.mat"},
           Case{"the element currents named like the scratch file",
                join({parameters(), {"no", "q.mat", "vesjun.cur", "q.cur"}, scan_answers(), end_answers()}),
                " 'vesjun.cur' is the scratch element-current file of this run: name another file", "vesjun.cur"},
           Case{"a survey named like the report", join({scanned, survey({"veskan.out", "s.pat"}), end_answers()}),
                " 'veskan.out' is the report of this run: name another file", ""},
           Case{"a survey named like the open polar plot",
                join({scanned, polar_plot({"p.plt"}), survey({"p.plt", "s.pat"}), end_answers()}),
                " 'p.plt' is the open plot file of this run: name another file", "p.plt"},
           Case{"a polar plot named like the matrix being reused",
                join({robustness::reuse_answers(), scan_answers(), polar_plot({"quad.mat", "p.plt"}), end_answers()}),
                " 'quad.mat' is the matrix file of this run: name another file", "quad.mat", true},
       }) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, c.saved);
    const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", c.answers);
    robustness::expect_clean_outcome(dir, r, false, c.refusal, " Array: quad.znt");
    if (c.kept == "run.ans") {
      EXPECT_EQ(read_text(dir.file("run.ans")), e2e::answers(c.answers));
    }
    if (c.kept == "quad.znt") {
      EXPECT_EQ(std::filesystem::file_size(dir.file("quad.znt")), 5u * 68u);
    }
    if (c.kept == "q.mat" || c.kept == "quad.mat") {
      EXPECT_EQ(std::filesystem::file_size(dir.file(c.kept)), (4u * 4u + 1u) * 18u);
    }
    if (c.kept == "p.plt") {
      const std::string plot = read_text(dir.file("p.plt"));
      EXPECT_EQ(plot.rfind("IN;", 0), 0u);
      EXPECT_EQ(plot.find("Amplitude"), std::string::npos) << "survey lines in the plot file";
    }
  }
}

// The answer file is named at the keyboard before the report is opened: naming the report
// (of an earlier run) as the answer file is refused and the name asked again.
TEST(OutputNames, AnAnswerFileNamedLikeTheReportIsRefusedAtTheKeyboard) {
  ScratchDir dir;
  robustness::prepare_folder(dir, true);  // veskan.out of the earlier run is there
  const std::vector<std::string> answers = join({robustness::reuse_answers(), scan_answers(), end_answers()});
  test_support::write_text(dir.file("run.ans"), e2e::answers(answers));
  const e2e::RunResult r = e2e::run(dir.path().string(), "veskan", {.input = "1\nveskan.out\nrun.ans\n"});
  robustness::expect_clean_outcome(dir, r, false,
                                   " 'veskan.out' is the report of this run: name another file\n Enter file ",
                                   " Matrix file: quad.mat");
}

// A name longer than 40 characters is cut, and the console says so under the echo.
TEST(OutputNames, ANameCutAt40CharactersIsNoted) {
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  const std::string forty = "plot_of_the_first_scan_direction_of_quad";
  ASSERT_EQ(forty.size(), 40u);
  const e2e::RunResult r = e2e::run_with_answers(
      dir, "veskan", join({parameters(), {"no", "q.mat", "q.cur"}, scan_answers(), polar_plot({forty + ".plt"}), end_answers()}));
  robustness::expect_clean_outcome(
      dir, r, false, " The name is longer than 40 characters: it is cut to '" + forty + "'\n", " Array: quad.znt");
  EXPECT_TRUE(e2e::contains(r.out, " Enter Plot File Name " + forty + "\n The name is longer"));
  EXPECT_TRUE(std::filesystem::exists(dir.file(forty)));
}

}  // namespace
