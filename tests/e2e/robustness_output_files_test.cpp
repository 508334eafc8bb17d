// Output files that cannot be written, through the real programs: a folder that does not
// exist, a path under a regular file, a full disk (/dev/full, where every write fails
// with "No space left on device"), a disk that fills up in the middle of a write (a file
// size limit on the program). The run ends with a message naming the file; the report
// written so far is complete; a coupling-matrix file is never left half-written under
// the user's name.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/robustness.hpp"

namespace {

using robustness::end_answers;
using robustness::join;
using robustness::new_matrix_answers;
using robustness::scan_answers;
using test_support::read_text;
using test_support::ScratchDir;

// The questions of the set-up stage up to the first file it writes, then that file.
std::vector<std::string> setup_with(const std::string& adjusted, const std::string& matrix, const std::string& current) {
  std::vector<std::string> a = {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "3", "1.5", "1.0"};
  if (adjusted.empty()) {
    a.push_back("no");
  } else {
    a.insert(a.end(), {"yes", "20 45 4", adjusted});
    return a;
  }
  a.push_back(matrix);
  if (!matrix.starts_with("nodir") && !matrix.starts_with("quad.znt/")) a.push_back(current);
  return a;
}

// A listed RHC cut, then the plot answers.
std::vector<std::string> polar_plot(const std::string& file) {
  return {"yes", "3", "1", "20", "-90 90 15", "yes", "1", file, "1 0", "2", "no"};
}
// A small rectangular plot: few grid lines and numbers, no titles, so that the whole
// plot fits the output buffers and a write error shows only when the file is closed.
std::vector<std::string> rect_plot(const std::string& file) {
  return {"yes", "3", "1", "20", "-90 90 45", "no", "2", "-90 90 180", "-40 20 60", file, "x", "y", "no", "no",
          "0 1", "1", "no"};
}
std::vector<std::string> survey(const std::string& file) {
  return {"yes", "3", "3", file, "1", "0 90 5", "0 360 5", "yes"};
}

struct Case {
  const char* name;
  std::vector<std::string> answers;
  std::string message;
  std::string report_holds;
};

TEST(UnwritableOutputs, EveryFileTheRunWritesEndsTheRunWithAMessageNamingIt) {
  const std::vector<std::string> scanned = join({new_matrix_answers(), scan_answers()});
  const std::string after_scan = " Coupled Elements Efficiency dB:";
  const std::string params = " Normalized Frequency:";
  for (const Case& c : {
           Case{"adjusted array file in a missing folder", setup_with("nodir/a.znt", "", ""),
                "Cannot create file 'nodir/a.znt': No such file or directory", params},
           Case{"matrix file in a missing folder", setup_with("", "nodir/q.mat", ""),
                "Cannot create file 'nodir/q.mat' (written through a temporary file in its folder): No such file or directory", params},
           Case{"matrix file under a regular file", setup_with("", "quad.znt/q.mat", ""),
                "Cannot create file 'quad.znt/q.mat' (written through a temporary file in its folder): Not a directory", params},
           Case{"element-current file in a missing folder", setup_with("", "q.mat", "nodir/q.cur"),
                "Cannot create file 'nodir/q.cur': No such file or directory", params},
           Case{"polar plot file in a missing folder", join({scanned, polar_plot("nodir/p.plt")}),
                "Cannot create file 'nodir/p.plt': No such file or directory", "  90.00"},
           Case{"polar plot file under a regular file", join({scanned, polar_plot("quad.znt/p.plt")}),
                "Cannot create file 'quad.znt/p.plt': Not a directory", "  90.00"},
           Case{"polar plot on a full disk", join({scanned, polar_plot("/dev/full")}),
                "Write error on file '/dev/full': No space left on device", "  90.00"},
           // The small plot is only flushed when the run closes it at its end.
           Case{"rectangular plot on a full disk", join({scanned, rect_plot("/dev/full"), end_answers()}),
                "Write error on file '/dev/full': No space left on device", after_scan},
           Case{"pattern file in a missing folder", join({scanned, survey("nodir/s.pat")}),
                "Cannot create file 'nodir/s.pat': No such file or directory", after_scan},
           Case{"pattern file on a full disk", join({scanned, survey("/dev/full")}),
                "Write error on file '/dev/full': No space left on device", after_scan},
       }) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, false);
    const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", c.answers);
    robustness::expect_clean_outcome(dir, r, true, c.message, c.report_holds);
  }
}

// The two files of fixed names: the report and the scratch element-current file.
TEST(UnwritableOutputs, TheReportAndTheScratchCurrentFile) {
  struct FixedCase {
    const char* name;
    const char* blocked;  // made a folder, so that the file cannot be created
    std::string message;
  };
  for (const char* program : {"veskan", "vorkan"}) {
    const std::string report = std::string(program) + ".out";
    const std::string scratch = program == std::string("veskan") ? "vesjun.cur" : "vorjun.cur";
    for (const FixedCase& c : {
             FixedCase{"report", report.c_str(), "Cannot create file '" + report + "': Is a directory"},
             FixedCase{"scratch", scratch.c_str(),
                       "Cannot create the element-current file '" + scratch + "': Is a directory"},
         }) {
      SCOPED_TRACE(std::string(program) + " " + c.name);
      ScratchDir dir;
      std::filesystem::create_directory(dir.file(c.blocked));
      const e2e::RunResult r = e2e::run(dir.path().string(), program, {.input = "0\n"});
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(robustness::last_line(r.out), " " + c.message);
    }
  }
  // A report on a full disk: the write error shows at the latest when the report is
  // closed at the end of the run.
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  std::filesystem::create_symlink("/dev/full", dir.file("veskan.out"));
  const e2e::RunResult r =
      e2e::run_with_answers(dir, "veskan", join({new_matrix_answers(), scan_answers(), end_answers()}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(robustness::last_line(r.out), " Write error on file 'veskan.out': No space left on device");
}

// A console that cannot be written (standard output on a full disk): no message can be
// shown, but the run still ends at once, at its first question, with a non-zero status;
// the report of an earlier run is not replaced by a run that never started.
TEST(UnwritableOutputs, AConsoleOnAFullDiskEndsTheRun) {
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  test_support::write_text(dir.file("veskan.out"), " an earlier run\n");
  test_support::write_text(dir.file("run.ans"),
                           e2e::answers(join({new_matrix_answers(), scan_answers(), end_answers()})));
  const e2e::RunResult r =
      e2e::run(dir.path().string(), "veskan", {.input = "1\nrun.ans\n", .output = "/dev/full"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(read_text(dir.file("veskan.out")), " an earlier run\n");
}

// A disk that fills up while the matrix file is written: the earlier matrix file under
// that name stays as it was, no temporary file is left, and the run ends with a message.
TEST(UnwritableOutputs, AMatrixFileIsNeverLeftHalfWritten) {
  ScratchDir dir;
  files::write_array_file(dir.file("line.znt"), 10.0f, e2e::line_array(128));  // a matrix file of 294 930 bytes
  auto answers = [](const std::string& length) {
    return std::vector<std::string>{"1",  "0", "0", "line.znt", "no", length, "0", "1",
                                    "0", "1", "no", "line.mat", "line.cur", "0 0 0", "no", "no",
                                    "no", "no", "no"};
  };
  ASSERT_EQ(e2e::run_with_answers(dir, "veskan", answers("0.2")).status, 0);
  const robustness::Bytes before = robustness::load_bytes(dir.file("line.mat"));
  ASSERT_EQ(before.size(), (128u * 128u + 1u) * 18u);

  const e2e::RunResult r =
      e2e::run_with_answers(dir, "veskan", answers("0.25"), {.file_size_bytes = 100000});
  robustness::expect_clean_outcome(
      dir, r, true,
      "Write error on file 'line.mat' (written through a temporary file in its folder): File too large; the file is left as it was",
      " Normalized Frequency:");
  EXPECT_EQ(robustness::load_bytes(dir.file("line.mat")), before);
}

}  // namespace
