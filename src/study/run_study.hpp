#pragma once
// A study from its description to its outputs, in separate stages a distributed front
// end can take one by one: the array (study_array.hpp), the memory check
// (memory_check.hpp), the fill preparation, the fill, factorisation and solves through
// a CoupledSolver (solver.hpp), the analyses per scan direction, and the outputs, given
// to an output sink (output_sink.hpp): the files of outputs.hpp, or a front end's own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "study/convergence.hpp"
#include "study/output_sink.hpp"
#include "study/progress.hpp"
#include "study/solver.hpp"
#include "study/study.hpp"

namespace study {

// The study refused for want of memory, before anything was filled.
class MemoryRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Seconds of each stage, for the benchmarks and the closing line.
struct StageTimes {
  double array = 0, fill = 0, factorisation = 0;
  double directions = 0;  // all scan directions: excitations, solves, analyses, outputs
  double solves = 0;      // of which the coupled solves
  double patterns = 0;    // of which the cuts, surveys and beam figures
  double sweep = 0;
  double analyses = 0;    // active reflection, embedded patterns, Monte-Carlo
  double network_check = 0;  // the network's passivity and power agreement
  std::string solver_path;  // which path solved the currents, and why
  std::vector<UnconvergedSolve> unconverged;  // the solves short of their residual (convergence.hpp)
};

// What a run has to say besides its outputs: a note (the solver path, the memory, the
// network's figures) or a warning (a network that is not passive, patches that touch, a
// direction short of its residual, a matrix saved at another frequency). The engine
// prints nothing of it: each front end says it under its own name (arraystudy and
// arrayscan on standard error, the Python package with warnings.warn).
struct Diagnostic {
  enum class Kind { note, warning };
  // What the warning is about, for a front end that sorts them (Python's categories).
  enum class Topic { general, passivity, overlap, convergence, frequency, singular };
  Kind kind = Kind::note;
  Topic topic = Topic::general;
  std::string text;
};

// The run's summary: the seconds of its stages and what it said, in order.
struct RunSummary : StageTimes {
  std::vector<Diagnostic> diagnostics;
  int singular_rows = 0;  // rows of zeros the factorisation met
};

struct RunOptions {
  std::optional<std::uint64_t> memory_limit;  // instead of the system's available memory
  // Shows the run's progress as it goes (arraystudy's line on standard error); none: nothing shown.
  ProgressDisplay progress_display;
  // Hears each diagnostic as the run says it (they are also in the summary), so that a
  // front end prints them between its progress lines.
  std::function<void(const Diagnostic&)> on_diagnostic;
  // The front end's name of the element's normalised frequency, for the warning of a
  // matrix saved at another one.
  std::string fnorm_name = "[element] fnorm";
  // The front end's choice that makes a network passive, named in the warning of one that
  // is not.
  std::string passive_element_name = "[element] self_conductance = \"radiated\" (the default)";
  // The passivity of a coupled network and its power against the far field's at broadside.
  bool network_check = true;
  // Makes the solver for n elements; by default the one-machine LocalSolver.
  std::function<std::unique_ptr<CoupledSolver>(int n, int threads)> make_solver;
  // Takes the place of the one-machine memory check when given (a solver spread over
  // several machines weighs every process's share); throws MemoryRefusal.
  std::function<void(const Study& study, int n)> check_memory;
  // Hears every stage and step of the run; a report that throws cancels it there, its
  // outputs not written (the Python package stops on Ctrl-C so).
  ProgressReport* listener = nullptr;
};

// The element model's fill preparation for the study's element on `array`; the current
// model goes through a private scratch file of the run's own, never the output folder.
// Throws StudyError naming the [element] key whose value gives no finite current model.
coupling::FillPreparation prepare_study_fill(const Study& study, const files::ArrayFile& array);

// An element parameter of the study that gives no finite current model: `key` as the
// element's member is named ("length", "width", "ratio_db"), the value as given; what()
// says it in the study file's terms, a front end may say it in its own.
class ElementRefusal : public StudyError {
 public:
  ElementRefusal(const std::string& what, std::string key, double value, std::string refusal)
      : StudyError(what), key_(std::move(key)), value_(value), refusal_(std::move(refusal)) {}
  const std::string& key() const { return key_; }
  double value() const { return value_; }
  const std::string& refusal() const { return refusal_; }

 private:
  std::string key_;
  double value_;
  std::string refusal_;
};

// Runs the study and gives each output to `sink` as it is computed: the array, the matrix
// of the study's source (filled, a factors file, the programs' files, or none), the scan
// directions, the analyses. Throws StudyError, MemoryRefusal, files::FatalError,
// std::runtime_error.
RunSummary run(const Study& study, const RunOptions& options, OutputSink& sink);

// Runs the study and writes its outputs in its output folder (the file sink, outputs.hpp);
// the outputs of a run with solves short of their residual are marked so
// (unconverged_marks.hpp).
RunSummary run_study(const Study& study, const RunOptions& options);

}  // namespace study
