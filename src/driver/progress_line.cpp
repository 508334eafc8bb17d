/*
 * Turns reports of the share done into a status line on standard error. terminal_progress hands
 * out a closure over a LineState, and each call of it runs report, which decides from the share,
 * the elapsed time and the last drawing whether to erase, skip or redraw.
 */
#include "driver/progress_line.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace driver {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kQuietSeconds = 2.0;    // a task shorter than this shows nothing
constexpr double kRedrawSeconds = 0.25;  // the line is rewritten at most this often

// Rounds to whole seconds before choosing the form: 59.6 gives "1 min 00 s", 125 gives "2 min 05
// s".
std::string time_text(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 60) {
    std::snprintf(text, sizeof text, "%ld min %02ld s", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld s", s);
  }
  return text;
}

struct LineState {
  std::string what;
  Clock::time_point start = Clock::now();
  Clock::time_point drawn{};
  bool shown = false;
};

void report(LineState& line, double share) {
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - line.start).count();
  if (share >= 1.0) {
    if (line.shown) std::fprintf(stderr, "\r%*s\r", 72, "");  // erase the line
    line.shown = false;
    return;
  }
  if (elapsed < kQuietSeconds || share <= 0.0) return;
  if (line.shown && std::chrono::duration<double>(now - line.drawn).count() < kRedrawSeconds) return;
  // Assumes a steady pace: 10 s spent at share 0.25 leaves 10 * 0.75 / 0.25 = 30 s.
  const double left = elapsed * (1.0 - share) / share;
  std::fprintf(stderr, "\r %s: %3d%% done, about %s left   ", line.what.c_str(), static_cast<int>(share * 100.0),
               time_text(left).c_str());
  std::fflush(stderr);
  line.shown = true;
  line.drawn = now;
}

}  // namespace

numeric::Progress terminal_progress(std::string what) {
  if (!isatty(STDERR_FILENO)) return {};
  // Shared, so that copies of the callback keep one start time and one redraw clock.
  auto line = std::make_shared<LineState>();
  line->what = std::move(what);
  return [line](double share) { report(*line, share); };
}

}  // namespace driver
