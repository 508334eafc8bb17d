#pragma once
// The progress callback of the long calls, in one place: `progress(done, total)` from
// Python, called with the interpreter lock held between pieces of work that run without
// it. None means no reports. A callback that raises stops the call with its exception.
// (The engine's own progress interface, when it reaches the fills and surveys, is wired
// here and nowhere else.)

#include <pybind11/pybind11.h>

namespace patcharray {

namespace py = pybind11;

class Progress {
 public:
  explicit Progress(py::object callback) : callback_(std::move(callback)) {}

  // Reports `done` of `total` steps; call with the interpreter lock held. A signal that
  // came meanwhile (Ctrl-C) raises its exception here, KeyboardInterrupt by default, which
  // stops the call as a raising callback does.
  void operator()(long long done, long long total) const {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!callback_.is_none()) callback_(done, total);
  }

 private:
  py::object callback_;
};

}  // namespace patcharray
