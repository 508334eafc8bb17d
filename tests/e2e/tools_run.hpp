#pragma once
// Runs one of the built companion tools with arguments, as a user at a shell would, and
// returns what it printed on standard output and standard error and its exit status.

#include <sys/wait.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace e2e {

struct ToolResult {
  std::string out;
  std::string err;
  int status = -1;
};

// Quotes a word for the shell.
inline std::string shell_word(const std::string& w) {
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs build/<tool> in `folder` with `args`; `input` goes to its standard input.
inline ToolResult run_tool(const std::string& folder, const std::string& tool, const std::vector<std::string>& args,
                           const std::string& input = "") {
  test_support::write_text(folder + "/tool_stdin.txt", input);
  std::string command = "cd " + shell_word(folder) + " && " + shell_word(std::string(PA_BUILD_DIR) + "/" + tool);
  for (const std::string& a : args) {
    command += ' ';
    command += shell_word(a);
  }
  command += " < tool_stdin.txt > tool_stdout.txt 2> tool_stderr.txt";
  const int raw = std::system(command.c_str());
  ToolResult r;
  r.out = test_support::read_text(folder + "/tool_stdout.txt");
  r.err = test_support::read_text(folder + "/tool_stderr.txt");
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace e2e
