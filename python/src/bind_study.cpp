// A whole study file run from Python exactly as arraystudy runs it: the same reader, the
// same study runner, the same files written in the study's output folder.

#include "bindings.hpp"

#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "study/run_study.hpp"
#include "study/study.hpp"

namespace patcharray {

namespace {

// Runs the study file at `path` (no progress line); returns the seconds of each stage.
py::dict run_study_file(const std::string& path, std::optional<std::uint64_t> memory_limit) {
  study::StageTimes t;
  {
    py::gil_scoped_release unlocked;
    study::RunOptions options;
    options.quiet = true;
    options.memory_limit = memory_limit;
    t = study::run_study(study::read_study(path), options);
  }
  py::dict d;
  d["array"] = t.array;
  d["fill"] = t.fill;
  d["factorisation"] = t.factorisation;
  d["directions"] = t.directions;
  d["solves"] = t.solves;
  d["patterns"] = t.patterns;
  d["sweep"] = t.sweep;
  d["analyses"] = t.analyses;
  return d;
}

}  // namespace

void bind_study(py::module_& m) {
  m.def("run_study_file", &run_study_file, py::arg("path"), py::arg("memory_limit") = py::none(),
        "Runs a study file (TOML) as arraystudy does; returns the seconds of each stage.");
}

}  // namespace patcharray
