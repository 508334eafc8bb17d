#pragma once
// The progress callback of the long calls: `progress(done, total)` from Python, the Python
// package's study::ProgressReport. Reports come between pieces of work that run without
// the interpreter lock; each takes the lock for the callback. None means no callback, but
// the reports still look at the signals. A callback that raises stops the call with its
// exception. A long call without a callback of its own (the array analyses, the infinite
// array, the Touchstone text) takes a Progress of None, or signal_checks() where a lower
// layer hears the share done, so that Ctrl-C stops it at its next piece too.

#include <pybind11/pybind11.h>

#include <string>

#include "numeric/progress.hpp"
#include "study/progress.hpp"

namespace patcharray {

namespace py = pybind11;

// Raises the exception of a signal that came meanwhile (Ctrl-C: KeyboardInterrupt), from
// work running without the interpreter lock. Only the main thread sees the signals;
// elsewhere this does nothing.
inline void raise_pending_signal() {
  const py::gil_scoped_acquire lock;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The same look as a lower layer's report of the share done.
inline numeric::Progress signal_checks() {
  return [](double) { raise_pending_signal(); };
}

class Progress final : public study::ProgressReport {
 public:
  explicit Progress(py::object callback) : callback_(std::move(callback)) {}

  void begin(const std::string& stage) override { stage_ = stage; }

  // Reports `done` of `total` steps. A signal that came meanwhile (Ctrl-C) raises its
  // exception here, KeyboardInterrupt by default, which stops the call as a raising
  // callback does; the signals are seen on the main thread, where the long calls report.
  void step(long long done, long long total) override {
    raise_pending_signal();
    if (callback_.is_none()) return;
    const py::gil_scoped_acquire lock;
    callback_(done, total);
  }

 private:
  py::object callback_;
  std::string stage_;
};

}  // namespace patcharray
