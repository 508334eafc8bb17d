// A whole study run from Python exactly as arraystudy runs it: the same reader (of a study
// file, or of a dict of its tables), or a study::Study built in Python (bind_study_class.cpp),
// the same rule table and the same study runner, with either the same files written in the
// study's output folder (run_study_file) or the outputs as NumPy arrays (run_study,
// numpy_sink.hpp).

#include "bindings.hpp"
#include "numpy_sink.hpp"
#include "progress.hpp"

#include "array/array_errors.hpp"
#include "numeric/thread_count.hpp"
#include "study/defaults.hpp"

#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "study/names.hpp"
#include "study/run_study.hpp"
#include "study/study.hpp"
#include "study/study_table.hpp"
#include "study/validate.hpp"

namespace patcharray {

namespace {

// The solves short of their residual, one line each (empty when all converged).
std::vector<std::string> unconverged_lines(const study::StageTimes& t) {
  std::vector<std::string> lines;
  for (const study::UnconvergedSolve& u : t.unconverged) lines.push_back(study::unconverged_line(u));
  return lines;
}

// The study with `threads` in place of its own `threads` key when given (0 keeps the
// key, itself 0 for the CPUs the process may use); refused outside 0 to kMostThreads.
study::Study with_threads(study::Study s, int threads) {
  if (threads < 0 || threads > numeric::kMostThreads)
    throw py::value_error("threads: " + std::to_string(threads) + " is outside 0 to " +
                          std::to_string(numeric::kMostThreads));
  if (threads > 0) s.threads = threads;
  return s;
}

const char* topic_name(study::Diagnostic::Topic t) {
  switch (t) {
    case study::Diagnostic::Topic::passivity: return "passivity";
    case study::Diagnostic::Topic::overlap: return "overlap";
    case study::Diagnostic::Topic::convergence: return "convergence";
    case study::Diagnostic::Topic::frequency: return "frequency";
    case study::Diagnostic::Topic::singular: return "singular";
    case study::Diagnostic::Topic::general: break;
  }
  return "general";
}

// The run's notes and warnings as (kind, topic, text), in order, for the package to warn
// of (patcharray/diagnostics.py).
py::list diagnostics_of(const study::RunSummary& summary) {
  py::list list;
  for (const study::Diagnostic& d : summary.diagnostics)
    list.append(py::make_tuple(d.kind == study::Diagnostic::Kind::warning ? "warning" : "note", topic_name(d.topic),
                               d.text));
  return list;
}

py::dict summary_dict(const study::RunSummary& t);

// `run` given the run's options, with the GIL released and Ctrl-C seen at every step of
// the run (no progress line).
template <class Run>
study::RunSummary interruptible(std::optional<std::uint64_t> memory_limit, const Run& run) {
  Progress interrupts{py::none()};
  py::gil_scoped_release unlocked;
  study::RunOptions options;
  options.memory_limit = memory_limit;
  options.listener = &interrupts;
  return run(options);
}

// Runs the study file at `path` (no progress line); returns the seconds of each stage and,
// under "solver_path", the path its coupled solve took with the reason.
py::dict run_study_file(const std::string& path, std::optional<std::uint64_t> memory_limit, int threads) {
  const study::Study s = with_threads(study::read_study(path), threads);
  return summary_dict(interruptible(memory_limit, [&](const study::RunOptions& o) { return study::run_study(s, o); }));
}

py::dict summary_dict(const study::RunSummary& t) {
  py::dict d;
  d["array"] = t.array;
  d["fill"] = t.fill;
  d["factorisation"] = t.factorisation;
  d["directions"] = t.directions;
  d["solves"] = t.solves;
  d["patterns"] = t.patterns;
  d["sweep"] = t.sweep;
  d["analyses"] = t.analyses;
  d["solver_path"] = t.solver_path;
  d["unconverged"] = unconverged_lines(t);
  d["diagnostics"] = diagnostics_of(t);
  return d;
}

// Runs the study with its outputs gathered as NumPy arrays instead of written: nothing
// goes to the output folder.
py::dict run_with_numpy_sink(const study::Study& s, std::optional<std::uint64_t> memory_limit) {
  NumpySink sink(s);
  const study::RunSummary t =
      interruptible(memory_limit, [&](const study::RunOptions& o) { return study::run(s, o, sink); });
  py::dict d = sink.to_dict();
  d["solver_path"] = t.solver_path;
  d["unconverged"] = unconverged_lines(t);
  d["diagnostics"] = diagnostics_of(t);
  return d;
}

py::dict run_study(const std::string& path, std::optional<std::uint64_t> memory_limit, int threads) {
  return run_with_numpy_sink(with_threads(study::read_study(path), threads), memory_limit);
}

// A Python value of the study's tables as TOML holds it: a boolean, an integer, a float, a
// string, a list of them, or a mapping (a table). NumPy's scalars are numbers as Python's.
toml::array toml_array_of(const py::handle& list, const std::string& key);
toml::table toml_table_of(const py::handle& mapping, const std::string& prefix);

template <class Insert>
void insert_toml_value(const py::handle& v, const std::string& key, Insert insert) {
  if (py::isinstance<py::bool_>(v)) return insert(v.cast<bool>());
  if (py::isinstance<py::str>(v)) return insert(v.cast<std::string>());
  if (py::hasattr(v, "keys")) return insert(toml_table_of(v, key));
  if (py::isinstance<py::list>(v) || py::isinstance<py::tuple>(v)) return insert(toml_array_of(v, key));
  // Integers (Python's and NumPy's) have an index; floats have none.
  if (py::hasattr(v, "__index__")) return insert(v.attr("__index__")().cast<std::int64_t>());
  if (py::hasattr(v, "__float__")) return insert(py::float_(py::reinterpret_borrow<py::object>(v)).cast<double>());
  throw py::type_error("a study value must be a number, a string, a boolean or a list of them, not " +
                       py::repr(v).cast<std::string>() + " (" + key + ")");
}

toml::array toml_array_of(const py::handle& list, const std::string& key) {
  toml::array a;
  for (const py::handle& item : list) insert_toml_value(item, key, [&a](auto&& value) { a.push_back(std::move(value)); });
  return a;
}

toml::table toml_table_of(const py::handle& mapping, const std::string& prefix) {
  toml::table t;
  for (const py::handle& k : mapping.attr("keys")()) {
    const std::string key = py::str(k).cast<std::string>();
    const std::string named = prefix.empty() ? key : prefix + "." + key;
    insert_toml_value(mapping[k], named, [&t, &key](auto&& value) { t.insert_or_assign(key, std::move(value)); });
  }
  return t;
}

// The study of a dict of the study file's tables, read by the study file's reader from
// the tables themselves: no text in between.
py::dict run_study_tables(const py::object& tables, const std::string& name,
                          std::optional<std::uint64_t> memory_limit, int threads) {
  return run_with_numpy_sink(with_threads(study::read_study_table(toml_table_of(tables, ""), name), threads),
                             memory_limit);
}

// A Study built or changed in Python, checked by the rule table as a study file's is
// (the sentences name the study file's keys), then run into NumPy arrays.
py::dict run_study_object(const study::Study& s, std::optional<std::uint64_t> memory_limit, int threads) {
  study::Study checked = with_threads(s, threads);
  study::validate(checked);
  return run_with_numpy_sink(checked, memory_limit);
}

// The same, writing the study's output folder as arraystudy does.
py::dict run_study_object_files(const study::Study& s, std::optional<std::uint64_t> memory_limit, int threads) {
  study::Study checked = with_threads(s, threads);
  study::validate(checked);
  return summary_dict(interruptible(memory_limit, [&](const study::RunOptions& o) { return study::run_study(checked, o); }));
}

// The same from the text of a study file, `name` standing for the file in messages.
py::dict run_study_text(const std::string& text, const std::string& name,
                        std::optional<std::uint64_t> memory_limit, int threads) {
  return run_with_numpy_sink(with_threads(study::read_study_text(text, name), threads), memory_limit);
}

}  // namespace

// The names of a table, in its order.
template <class Table>
py::list names_of(const Table& table) {
  py::list names;
  for (const auto& entry : table) names.append(std::string(entry.name));
  return names;
}

void bind_study(py::module_& m) {
  bind_study_class(m);
  py::dict names;
  names["survey_kinds"] = names_of(study::kSurveyKinds);
  names["element_patterns"] = names_of(study::kElementPatterns);
  py::dict efficiency;
  for (const auto& entry : study::kEfficiencyModes) efficiency[py::str(std::string(entry.name))] = entry.value;
  names["efficiency_modes"] = efficiency;
  py::dict models;
  // Each model's name and alias, valued by whether the model asks for a width.
  for (const auto& entry : coupling::kElementModels) {
    models[py::str(std::string(entry.name))] = entry.has_width;
    models[py::str(std::string(entry.alias))] = entry.has_width;
  }
  names["element_models"] = models;
  py::dict outputs;
  for (const auto& entry : study::kOutputs) outputs[py::str(std::string(entry.name))] = entry.value;
  names["outputs"] = outputs;
  // Each unit's number (the programs' UNITS answer) and metres (console/units.hpp).
  py::dict units;
  for (const auto& entry : study::kLengthUnits)
    units[py::str(std::string(entry.name))] = py::make_tuple(entry.value, console::length_unit(entry.value).metres);
  names["length_units"] = units;
  // Each table's names as the refusals list them ("a, b or c"), as the other front ends do.
  py::dict listed;
  listed["survey_kinds"] = study::names_text(study::kSurveyKinds);
  listed["element_patterns"] = study::names_text(study::kElementPatterns);
  listed["efficiency_modes"] = study::names_text(study::kEfficiencyModes);
  listed["element_models"] = coupling::element_model_names();
  listed["outputs"] = study::names_text(study::kOutputs);
  listed["length_units"] = study::names_text(study::kLengthUnits);
  names["listed"] = listed;
  m.attr("NAMES") = names;
  // The defaults every front end shares (study/defaults.hpp).
  py::dict defaults;
  defaults["points_per_edge"] = study::defaults::kPointsPerEdge;
  defaults["efficiency"] = std::string(study::defaults::kEfficiency);
  defaults["element_pattern"] = std::string(study::kElementPatterns[static_cast<std::size_t>(study::defaults::kElementPattern)].name);
  defaults["reference"] = std::string(study::defaults::kReference);
  // The output of the embedded element patterns, as the study file and arrayscan take it.
  defaults["embedded_output"] = study::defaults::kEmbeddedOutput;
  m.attr("DEFAULTS") = defaults;
  m.def("amplitude_sd_db_of_relative", &array::amplitude_sd_db_of_relative, py::arg("relative"),
        "The amplitude spread in dB whose amplitude ratio has the relative standard deviation given.");
  m.def("run_study_file", &run_study_file, py::arg("path"), py::arg("memory_limit") = py::none(),
        py::arg("threads") = 0,
        "Runs a study file (TOML) as arraystudy does; returns the seconds of each stage, the solver "
        "path taken (\"solver_path\") and the run's notes and warnings (\"diagnostics\": kind, topic, text).");
  m.def("run_study", &run_study, py::arg("path"), py::arg("memory_limit") = py::none(), py::arg("threads") = 0,
        "Runs a study file (TOML) and returns its outputs as NumPy arrays in a dict, writing no file.");
  m.def("run_study_tables", &run_study_tables, py::arg("tables"), py::arg("name"), py::arg("memory_limit") = py::none(),
        py::arg("threads") = 0,
        "The same as run_study from a dict of the study file's tables, read as the study file's text is.");
  m.def(
      "read_study", [](const std::string& path) { return study::read_study(path); }, py::arg("path"),
      "The Study of a study file (TOML), read as arraystudy reads it.");
  m.def(
      "study_of_tables",
      [](const py::object& tables, const std::string& name) {
        return study::read_study_table(toml_table_of(tables, ""), name);
      },
      py::arg("tables"), py::arg("name"), "The Study of a dict of the study file's tables.");
  m.def("run_study_object", &run_study_object, py::arg("study"), py::arg("memory_limit") = py::none(),
        py::arg("threads") = 0,
        "Runs a Study, checked by the rule table as a study file is, and returns its outputs as NumPy arrays.");
  m.def("run_study_object_files", &run_study_object_files, py::arg("study"), py::arg("memory_limit") = py::none(),
        py::arg("threads") = 0,
        "Runs a Study, checked as a study file is, writing its output folder as arraystudy does.");
  m.def("run_study_text", &run_study_text, py::arg("text"), py::arg("name"), py::arg("memory_limit") = py::none(),
        py::arg("threads") = 0, "The same as run_study from the text of a study file.");
}

}  // namespace patcharray
