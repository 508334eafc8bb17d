#pragma once
// Shared pieces of the robustness tests: a program run as a child process with optional
// limits (a file-size limit stands in for a disk that fills up in the middle of a write)
// and its peak memory, a folder with the 2 x 2 array and, on request, a matrix and
// currents saved by an earlier run, and the checks every failure must pass: the run ends
// (or goes on) as it should, the console's last line is a message naming the file or the
// answer, and the report written so far is complete.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "files/array_file.hpp"
#include "files/byte_order.hpp"
#include "test_support.hpp"

namespace robustness {

using Bytes = std::vector<std::uint8_t>;

struct ChildRun {
  std::string console;
  int status = -1;           // exit status, or -1 when the program did not exit normally
  long peak_rss_kb = 0;      // peak resident memory of the program
};

struct ChildLimits {
  long file_size_bytes = 0;  // 0: no limit; otherwise writes beyond this size fail (EFBIG)
  const char* console = "console.txt";  // where standard output goes, in the folder
};

// Runs build/<program> in `folder` with `keyboard` as its standard input, its console in
// console.txt (or where the limits say), as a child process whose resources are
// measured on its own.
inline ChildRun run_child(const std::string& folder, const std::string& program, const std::string& keyboard,
                          const ChildLimits& limits = {}) {
  test_support::write_text(folder + "/keyboard.txt", keyboard);
  const std::string path = e2e::program_path(program);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    const int in = ::open("keyboard.txt", O_RDONLY);
    const int out = ::open(limits.console, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (limits.file_size_bytes > 0) {
      // A write beyond the limit then fails with "File too large" instead of a signal.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit r{static_cast<rlim_t>(limits.file_size_bytes), static_cast<rlim_t>(limits.file_size_bytes)};
      ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ChildRun r;
  int raw = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &raw, 0, &usage) == pid) {
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.peak_rss_kb = usage.ru_maxrss;
  }
  r.console = test_support::read_text(folder + "/console.txt");
  return r;
}

// Runs `program` in `dir` with its answers from the answer file "run.ans".
inline ChildRun run_answers(const test_support::ScratchDir& dir, const std::string& program,
                            const std::vector<std::string>& lines, const ChildLimits& limits = {}) {
  test_support::write_text(dir.file("run.ans"), e2e::answers(lines));
  return run_child(dir.path().string(), program, "1\nrun.ans\n", limits);
}

inline void save_bytes(const std::string& name, const Bytes& b) {
  test_support::write_text(name, std::string(b.begin(), b.end()));
}

inline Bytes load_bytes(const std::string& name) {
  const std::string s = test_support::read_text(name);
  return Bytes(s.begin(), s.end());
}

// Answers of a veskan run that computes the matrix of "quad.znt" (length 0.9 cm, RHC,
// 3 points per edge, 1.5 dB) and saves it as "quad.mat" with currents "quad.cur".
inline std::vector<std::string> new_matrix_answers() {
  return {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "3", "1.5", "1.0", "no", "quad.mat", "quad.cur"};
}
// Answers of a veskan run that reloads "quad.mat" and "quad.cur" for "quad.znt" (no
// adjusted array file).
inline std::vector<std::string> reuse_answers() {
  return {"3", "2", "1", "quad.mat", "quad.cur", "quad.znt", "no", "no"};
}
// One scan direction with coupling.
inline std::vector<std::string> scan_answers() { return {"20 45 4", "yes"}; }
// No pattern, no sweep, no other scan direction, no other array.
inline std::vector<std::string> end_answers() { return {"no", "no", "no", "no"}; }

inline std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A folder with the 2 x 2 array "quad.znt" and, when `saved` is true, the matrix and the
// element currents of a first run, "quad.mat" and "quad.cur".
inline void prepare_folder(const test_support::ScratchDir& dir, bool saved) {
  files::write_array_file(dir.file("quad.znt"), 10.0f, e2e::quad_array());
  if (!saved) return;
  const ChildRun r = run_answers(dir, "veskan", join({new_matrix_answers(), scan_answers(), end_answers()}));
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(std::filesystem::exists(dir.file("quad.mat")));
}

// The last line of a text, without its line end.
inline std::string last_line(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  const auto nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// What every run with a fault must show. `status` 0: the program refused or worked
// round the fault and went on to its normal end; otherwise the run ended there with a
// non-zero status and the message as its last console line. The report, whatever
// happened, ends with a complete line and holds `report_holds` (a line written before
// the fault). No temporary file of an interrupted write is left behind.
inline void expect_clean_outcome(const test_support::ScratchDir& dir, const ChildRun& r, bool run_ends,
                                 const std::string& message, const std::string& report_holds,
                                 const std::string& report_name = "veskan.out") {
  if (run_ends) {
    EXPECT_NE(r.status, 0) << r.console;
    EXPECT_NE(r.status, -1) << "the program did not end by itself\n" << r.console;
    EXPECT_NE(last_line(r.console).find(message), std::string::npos)
        << "last console line: " << last_line(r.console) << "\nexpected: " << message;
  } else {
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find(message), std::string::npos) << r.console << "\nexpected: " << message;
  }
  const std::string report = test_support::read_text(dir.file(report_name));
  if (!report.empty()) {
    EXPECT_EQ(report.back(), '\n') << "the report ends in the middle of a line";
  }
  EXPECT_NE(report.find(report_holds), std::string::npos) << "report lacks: " << report_holds << "\n" << report;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path() << " left behind";
  }
  EXPECT_EQ(test_support::read_text(dir.file("errors.txt")), "") << "the program wrote on its error output";
}

}  // namespace robustness
