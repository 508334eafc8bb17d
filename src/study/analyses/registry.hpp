#pragma once
// The array analyses a study runs once its scan directions are done, one module each
// (src/study/analyses/<name>.cpp): its run, what it asks of the network and of memory.
// The runner (run_study.cpp), the memory estimate (memory_check.cpp), the study file's
// reader (study_file.cpp) and its key reference (study_keys.cpp) go through this one list
// in its order; a new analysis is a module and a row of the list (registry.cpp).
// The analyses of each scan direction (the currents, the efficiency, the cuts, surveys and
// beam figures) are the scan pipeline's, in run_study.cpp; the beam figures' module is
// beam_figures.hpp.

#include <cstdint>
#include <span>
#include <string_view>

#include "study/array_analyses.hpp"
#include "study/output_sink.hpp"
#include "study/study.hpp"

namespace study {

struct StudyTable;  // study_reader.hpp: a table of the study file and its reader
struct StudyKey;    // study_keys.hpp: a key's row of the reference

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
  // Its part of the study file: its table (`table`, read into `a` when the study file
  // gives it) and its keys' rows (docs/study-file.md). nullptr: read elsewhere.
  void (*read)(const StudyTable& table, Analyses& a) = nullptr;
  std::span<const StudyKey> (*keys)() = nullptr;
};

// "active_reflection" of the module's table "[analyses.active_reflection]": its key in [analyses].
std::string_view analysis_key(const AnalysisModule& m);

// In the order they run and their outputs are written.
std::span<const AnalysisModule> analysis_modules();

// The modules, each in its file.
AnalysisModule admittance_sweep_module();
AnalysisModule active_reflection_module();
AnalysisModule embedded_patterns_module();
AnalysisModule monte_carlo_module();
AnalysisModule infinite_array_module();

}  // namespace study
