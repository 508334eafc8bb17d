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

#include "files/array_file.hpp"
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
};

struct RunOptions {
  std::optional<std::uint64_t> memory_limit;  // instead of the system's available memory
  bool quiet = false;                          // no progress line
  // Makes the solver for n elements; by default the one-machine LocalSolver.
  std::function<std::unique_ptr<CoupledSolver>(int n, int threads)> make_solver;
  // Takes the place of the one-machine memory check when given (a solver spread over
  // several machines weighs every process's share); throws MemoryRefusal.
  std::function<void(const Study& study, int n)> check_memory;
};

// The element model's fill preparation for the study's element on `array`; the current
// model goes through a private scratch file of the run's own, never the output folder.
// Throws StudyError naming the [element] key whose value gives no finite current model.
coupling::FillPreparation prepare_study_fill(const Study& study, const files::ArrayFile& array);

// Runs the study and gives each output to `sink` as it is computed. Throws StudyError,
// MemoryRefusal, files::FatalError, std::runtime_error.
StageTimes run(const Study& study, const RunOptions& options, OutputSink& sink);

// Runs the study and writes its outputs in its output folder (the file sink, outputs.hpp).
StageTimes run_study(const Study& study, const RunOptions& options);

}  // namespace study
