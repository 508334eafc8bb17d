#pragma once
// Runs one of the built programs in a folder with a given keyboard input and returns its
// console output and exit status, as a user at a terminal would see them.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.hpp"

namespace e2e {

struct RunResult {
  std::string console;
  int status = -1;
};

inline std::string program_path(const std::string& name) { return std::string(PA_BUILD_DIR) + "/" + name; }

// Runs build/<program> in `folder` with `keyboard` as its standard input.
inline RunResult run_in(const std::string& folder, const std::string& program, const std::string& keyboard) {
  test_support::write_text(folder + "/keyboard.txt", keyboard);
  const std::string command = "cd '" + folder + "' && '" + program_path(program) +
                              "' < keyboard.txt > console.txt 2> errors.txt";
  const int raw = std::system(command.c_str());
  RunResult r;
  r.console = test_support::read_text(folder + "/console.txt");
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace e2e
