#pragma once
// The progress line of a study on standard error: one place, so that the engine's own
// progress interface can take its place. A line per stage, rewritten in place while the
// stage runs, with the seconds it took when it ends.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include <unistd.h>

namespace study {

class Progress {
 public:
  explicit Progress(bool quiet) : quiet_(quiet), terminal_(::isatty(2) == 1) {}

  void begin(const std::string& stage) {
    stage_ = stage;
    start_ = std::chrono::steady_clock::now();
    cpu_start_ = std::clock();
    show("");
  }
  void step(long done, long total, const char* what) {
    show(std::to_string(done) + " of " + std::to_string(total) + " " + what);
  }
  // Ends the stage; returns its seconds.
  double end() {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The processor time of all threads beside the wall time: on a machine shared with
    // other work the wall time says little.
    const double cpu = static_cast<double>(std::clock() - cpu_start_) / CLOCKS_PER_SEC;
    char text[64];
    std::snprintf(text, sizeof text, "done in %.2f s (processor time %.2f s)", s, cpu);
    show(text, true);
    return s;
  }
  void note(const std::string& text) {
    if (!quiet_) std::fprintf(stderr, "arraystudy: %s\n", text.c_str());
  }

 private:
  // On a terminal the line is rewritten in place; elsewhere (a log file) only the end of
  // each stage is written.
  void show(const std::string& detail, bool last = false) {
    if (quiet_ || (!terminal_ && !last)) return;
    std::fprintf(stderr, "%sarraystudy: %s%s%s%s", terminal_ ? "\r" : "", stage_.c_str(), detail.empty() ? "" : ": ",
                 detail.c_str(), terminal_ ? "\033[K" : "");
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  bool quiet_;
  bool terminal_;
  std::string stage_;
  std::chrono::steady_clock::time_point start_;
  std::clock_t cpu_start_ = 0;
};

}  // namespace study
