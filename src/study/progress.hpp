#pragma once
// How far a study's long work is, and how a front end stops it. The computations of the
// study layer (the fill, the factorisation, the solves of many scan directions, the
// surveys, the array analyses) tell a ProgressReport which stage they are in and how many
// of its steps are done, between pieces of their work. A report that throws cancels the
// work: the computation ends at that piece and the exception reaches its caller (how the
// Python package stops on Ctrl-C). arraystudy's line on standard error (below) and the
// Python package's callback are the two reports.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include <unistd.h>

#include "numeric/progress.hpp"

namespace study {

class ProgressReport {
 public:
  virtual ~ProgressReport() = default;
  // A stage begins: "fill", "factorisation", "scan directions", "survey", "array analyses".
  virtual void begin(const std::string& stage) = 0;
  // `done` of `total` steps of the stage, never fewer than at the report before. Never
  // called from two threads at once. Throwing cancels the work.
  virtual void step(long long done, long long total) = 0;
};

// One stage of a computation, reported to `report`, or to nobody when it is null.
class ProgressStage {
 public:
  ProgressStage(ProgressReport* report, const std::string& stage) : report_(report) {
    if (report_ != nullptr) report_->begin(stage);
  }
  void step(long long done, long long total) const {
    if (report_ != nullptr) report_->step(done, total);
  }
  // The same stage for the lower layers' reports of the share done, in thousandths;
  // nothing when nobody listens.
  numeric::Progress shares() const {
    if (report_ == nullptr) return {};
    return [report = report_](double share) { report->step(std::llround(share * kSteps), kSteps); };
  }

 private:
  static constexpr long long kSteps = 1000;
  ProgressReport* report_;
};

// The progress line of a front end (arraystudy) on standard error, after its name: a line
// per stage, rewritten in place while the stage runs, with the seconds it took when it
// ends. Nothing at all when quiet.
class Progress final : public ProgressReport {
 public:
  // `listener`, when given, hears every stage and step too: one that throws cancels the
  // run there (the Python package's look at Ctrl-C).
  explicit Progress(bool quiet, std::string program = "arraystudy", ProgressReport* listener = nullptr)
      : quiet_(quiet), terminal_(::isatty(2) == 1), program_(std::move(program)), listener_(listener) {}

  void begin(const std::string& stage) override {
    if (listener_ != nullptr) listener_->begin(stage);
    stage_ = stage;
    ended_ = false;
    start_ = std::chrono::steady_clock::now();
    cpu_start_ = std::clock();
    show("");
  }
  void step(long long done, long long total) override { step(done, total, "steps"); }
  void step(long long done, long long total, const char* what) {
    if (listener_ != nullptr) listener_->step(done, total);
    show(std::to_string(done) + " of " + std::to_string(total) + " " + what);
  }
  // The lower layers' reports of the share done, shown in thousandths of the stage.
  numeric::Progress thousandths() {
    return [this](double share) { step(std::llround(share * 1000.0), 1000, "thousandths"); };
  }
  // Ends the stage; returns its seconds.
  double end() {
    ended_ = true;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The processor time of all threads beside the wall time: on a machine shared with
    // other work the wall time says little.
    const double cpu = static_cast<double>(std::clock() - cpu_start_) / CLOCKS_PER_SEC;
    char text[64];
    std::snprintf(text, sizeof text, "done in %.2f s (processor time %.2f s)", s, cpu);
    show(text, true);
    return s;
  }
  // The stage begun last ("" before the first), and whether it has ended.
  const std::string& stage() const { return stage_; }
  bool stage_ended() const { return ended_; }

 private:
  // On a terminal the line is rewritten in place; elsewhere (a log file) only the end of
  // each stage is written.
  void show(const std::string& detail, bool last = false) {
    if (quiet_ || (!terminal_ && !last)) return;
    std::fprintf(stderr, "%s%s: %s%s%s%s", terminal_ ? "\r" : "", program_.c_str(), stage_.c_str(),
                 detail.empty() ? "" : ": ",
                 detail.c_str(), terminal_ ? "\033[K" : "");
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

  bool quiet_;
  bool terminal_;
  std::string program_;
  ProgressReport* listener_;
  std::string stage_;
  bool ended_ = false;
  std::chrono::steady_clock::time_point start_;
  std::clock_t cpu_start_ = 0;
};

}  // namespace study
