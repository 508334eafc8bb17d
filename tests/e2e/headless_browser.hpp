#pragma once
// Opens a page in a real headless browser (Debian's chromium) as a reader would: a
// screenshot with the browser's console log, and the page's DOM after it has loaded.
// The pixels of a screenshot are read with libpng.

#include "png_pixels.hpp"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace e2e {

// Quotes a word for the shell.
inline std::string shell_word(const std::string& w) {
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool browser_installed() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

struct BrowserRun {
  std::string out;      // standard output: the DOM for dump_dom
  std::string log;      // standard error: the browser's log, console messages included
  int status = -1;
};

// Runs chromium headless on the page file `page` (an absolute path) with `mode`
// (--screenshot=FILE or --dump-dom). A profile of its own in `work` lets tests run side by
// side; as root the browser needs --no-sandbox. Virtual time lets every picture load.
inline BrowserRun run_browser(const std::string& work, const std::string& page, const std::string& mode) {
  const std::string command =
      "cd " + shell_word(work) + " && timeout 120 chromium --headless --disable-gpu --no-sandbox --no-first-run" +
      " --disable-dev-shm-usage --hide-scrollbars --user-data-dir=" + shell_word(work + "/browser-profile") +
      " --enable-logging=stderr --v=0 --window-size=1200,1400 --virtual-time-budget=10000 " + shell_word(mode) +
      " " + shell_word("file://" + page) + " > browser_out.txt 2> browser_log.txt";
  const int raw = std::system(command.c_str());
  BrowserRun r;
  r.out = test_support::read_text(work + "/browser_out.txt");
  r.log = test_support::read_text(work + "/browser_log.txt");
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The lines the page itself logged on the browser console (messages, uncaught errors).
inline std::vector<std::string> console_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(":CONSOLE") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

using test_support::Pixels;
using test_support::read_png;

}  // namespace e2e
