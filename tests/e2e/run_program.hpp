#pragma once
// The one way the tests run a built program or tool: in a folder, with arguments and a
// standard input, as a child process whose standard output, error output, exit status
// and peak memory are returned. A file-size limit can stand in for a disk that fills up
// in the middle of a write, a memory limit for a computer without enough memory, and
// standard output can go to a device such as /dev/full.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace e2e {

struct RunOptions {
  std::vector<std::string> args = {};
  std::string input = {};                    // standard input (the keyboard), kept in keyboard.txt
  std::string output = "console.txt";      // where standard output goes, in the folder
  long file_size_bytes = 0;                // 0: no limit; otherwise writes beyond it fail (EFBIG)
  long memory_bytes = 0;                   // 0: no limit; otherwise the program's address space
};

struct RunResult {
  std::string out;        // standard output: a program's console
  std::string err;        // error output, kept in errors.txt
  int status = -1;        // exit status, or -1 when the program did not exit normally
  long peak_rss_kb = 0;   // peak resident memory of the program
};

inline std::string program_path(const std::string& name) { return std::string(PA_BUILD_DIR) + "/" + name; }

// Runs build/<program> in `folder`.
inline RunResult run(const std::string& folder, const std::string& program, const RunOptions& options = {}) {
  test_support::write_text(folder + "/keyboard.txt", options.input);
  const std::string path = program_path(program);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    const int in = ::open("keyboard.txt", O_RDONLY);
    const int out = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.file_size_bytes > 0) {
      // A write beyond the limit then fails with "File too large" instead of a signal.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit r{static_cast<rlim_t>(options.file_size_bytes), static_cast<rlim_t>(options.file_size_bytes)};
      ::setrlimit(RLIMIT_FSIZE, &r);
    }
    if (options.memory_bytes > 0) {
      const rlimit r{static_cast<rlim_t>(options.memory_bytes), static_cast<rlim_t>(options.memory_bytes)};
      ::setrlimit(RLIMIT_AS, &r);
    }
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  RunResult r;
  int raw = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &raw, 0, &usage) == pid) {
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.peak_rss_kb = usage.ru_maxrss;
  }
  r.out = test_support::read_text(folder + "/" + options.output);
  r.err = test_support::read_text(folder + "/errors.txt");
  return r;
}

// Joins answer lines into an answer file.
inline std::string answers(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Runs `program` in `dir` with its answers from the answer file `answer_file`.
inline RunResult run_with_answers(const test_support::ScratchDir& dir, const std::string& program,
                                  const std::vector<std::string>& lines, RunOptions options = {},
                                  const std::string& answer_file = "run.ans") {
  test_support::write_text(dir.file(answer_file), answers(lines));
  options.input = "1\n" + answer_file + "\n";
  return run(dir.path().string(), program, options);
}

// Runs a companion tool in `folder` with `args`, `input` on its standard input; what it
// prints goes to tool_output.txt, so that a program's console.txt in the folder is kept.
inline RunResult run_tool(const std::string& folder, const std::string& tool, const std::vector<std::string>& args,
                          const std::string& input = "") {
  return run(folder, tool, {.args = args, .input = input, .output = "tool_output.txt"});
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace e2e
