#pragma once
// The array analyses a study runs once its scan directions are done, one module each
// (src/study/analyses/<name>.cpp): its run, what it asks of the network and of memory.
// The runner (run_study.cpp) and the memory estimate (memory_check.cpp) go through this
// one list in its order; a new analysis is a module and a row of the list (registry.cpp).
// The analyses of each scan direction (the currents, the efficiency, the cuts, surveys and
// beam figures) are the scan pipeline's, in run_study.cpp; the beam figures' module is
// beam_figures.hpp.

#include <cstdint>
#include <span>

#include "study/array_analyses.hpp"
#include "study/output_sink.hpp"
#include "study/study.hpp"

namespace study {

struct AnalysisModule {
  const char* table;                     // its table of the study file: "[analyses.active_reflection]"
  bool (*asked)(const Analyses& a);      // whether the study asks for it
  // The progress stage the runner begins for it, or nullptr when it begins its own.
  const char* stage;
  bool sweep;                            // timed as the admittance sweep (else as the analyses)
  // Whether it asks its questions of the analyses' network (the elements uncoupled when
  // the scan is); otherwise of the study's own matrix, or of none.
  bool solves;
  // The memory it holds besides the matrices for n elements; nullptr: nothing that counts.
  std::uint64_t (*memory)(const Study& study, std::uint64_t n);
  void (*run)(const AnalysisInputs& in, OutputSink& out);
};

// In the order they run and their outputs are written.
std::span<const AnalysisModule> analysis_modules();

// The modules, each in its file.
AnalysisModule admittance_sweep_module();
AnalysisModule active_reflection_module();
AnalysisModule embedded_patterns_module();
AnalysisModule monte_carlo_module();
AnalysisModule infinite_array_module();

}  // namespace study
