#pragma once
// The progress callback of the long calls: `progress(done, total)` from Python, the Python
// package's study::ProgressReport. Reports come between pieces of work that run without
// the interpreter lock; each takes the lock for the callback. None means no callback, but
// the reports still look at the signals. A callback that raises stops the call with its
// exception.

#include <pybind11/pybind11.h>

#include <string>

#include "study/progress.hpp"

namespace patcharray {

namespace py = pybind11;

class Progress final : public study::ProgressReport {
 public:
  explicit Progress(py::object callback) : callback_(std::move(callback)) {}

  void begin(const std::string& stage) override { stage_ = stage; }

  // Reports `done` of `total` steps. A signal that came meanwhile (Ctrl-C) raises its
  // exception here, KeyboardInterrupt by default, which stops the call as a raising
  // callback does; the signals are seen on the main thread, where the long calls report.
  void step(long long done, long long total) override {
    const py::gil_scoped_acquire lock;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!callback_.is_none()) callback_(done, total);
  }

 private:
  py::object callback_;
  std::string stage_;
};

}  // namespace patcharray
