#pragma once
// How far a study's long work is, and how a front end stops it. The computations of the
// study layer (the fill, the factorisation, the solves of many scan directions, the
// surveys, the array analyses) tell a ProgressReport which stage they are in and how many
// of its steps are done, between pieces of their work. A report that throws cancels the
// work: the computation ends at that piece and the exception reaches its caller (how the
// Python package stops on Ctrl-C). The run's Progress (below), which a front end shows as
// it likes (arraystudy: a line on standard error), and the Python package's callback are
// the two reports.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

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

// What a front end shows of the run's progress: the stage, its detail ("3 of 10 steps",
// "done in 1.20 s (processor time 4.10 s)"; "" as it begins) and whether it has ended.
struct ProgressLine {
  const std::string& stage;
  const std::string& detail;
  bool ended;
};
using ProgressDisplay = std::function<void(const ProgressLine&)>;

// The run's progress: its stages, their steps and their seconds, handed to the front end's
// display (nothing shown when it has none).
class Progress final : public ProgressReport {
 public:
  // `listener`, when given, hears every stage and step too: one that throws cancels the
  // run there (the Python package's look at Ctrl-C).
  explicit Progress(ProgressDisplay display = {}, ProgressReport* listener = nullptr)
      : display_(std::move(display)), listener_(listener) {}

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
    if (display_) show(std::to_string(done) + " of " + std::to_string(total) + " " + what);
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
    show(text);
    return s;
  }
  // The stage begun last ("" before the first), and whether it has ended.
  const std::string& stage() const { return stage_; }
  bool stage_ended() const { return ended_; }

 private:
  void show(const std::string& detail) const {
    if (display_) display_({stage_, detail, ended_});
  }

  ProgressDisplay display_;
  ProgressReport* listener_;
  std::string stage_;
  bool ended_ = false;
  std::chrono::steady_clock::time_point start_;
  std::clock_t cpu_start_ = 0;
};

}  // namespace study
