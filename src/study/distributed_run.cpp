#include "study/distributed_run.hpp"

#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "study/distributed_admittance.hpp"
#include "study/memory_check.hpp"

namespace study::distributed {
namespace {

JobOutcome run_root(const std::function<Study()>& study, RunOptions options, const JobFront& front) {
  // The job's own notes go where the front end hears the run's diagnostics.
  const auto note = [&options](const std::string& text) {
    if (options.on_diagnostic) options.on_diagnostic({Diagnostic::Kind::note, Diagnostic::Topic::general, text});
  };
  try {
    const Study s = study();
    const int directions = static_cast<int>(std::min(s.scan.directions.size(), kDirectionsPerBatch));
    const std::optional<std::uint64_t> limit = options.memory_limit;
    int noted = 0;  // a lattice is checked before it is built and again after
    options.check_memory = [&](const Study&, int n) {
      // Refused here rather than after the fill: no process holds the whole matrix.
      if (s.outputs.touchstone)
        throw StudyError(s.file + ": [output] formats \"touchstone\" needs the whole matrix, which a distributed run "
                                  "does not hold; run it on one machine");
      // Process 0 also keeps the study's batches of directions, its array and its pattern tables.
      const std::uint64_t outputs = memory_need(s, n).working;
      if (const auto refusal = check_memory_together(n, directions, outputs, limit, s.threads, front))
        throw MemoryRefusal(*refusal);
      if (n != noted)
        note(std::to_string(n) + " elements over " + std::to_string(world_size()) + " processes, " +
             bytes_text(bytes_per_process(matrix_layout(n, world_size(), 0), directions) + outputs) + " on process 0");
      noted = n;
    };
    options.make_solver = [&front](int n, int threads) { return spread_solver(n, threads, front); };
    const StageTimes t = run_study(s, options);
    char times[160];
    std::snprintf(times, sizeof times, "fill %.2f s, factorisation %.2f s, scan directions %.2f s on %d processes", t.fill,
                  t.factorisation, t.directions, world_size());
    note(times);
    end_service();
    return {JobEnd::done, {}};
  } catch (const std::exception& e) {
    end_service();
    return {JobEnd::refused, e.what()};
  }
}

}  // namespace

bool several_processes() {
  const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
  return size != nullptr && std::atoi(size) > 1;
}

JobOutcome run_on_all_processes(const std::function<Study()>& study, const RunOptions& options,
                                const JobFront& given) {
  JobFront front = given;
  if (!front.on_failure) front.on_failure = options.on_diagnostic;
  MPI_Init(nullptr, nullptr);
  JobOutcome end;
  if (world_rank() == 0) end = run_root(study, options, front);
  else serve(options.memory_limit, front);
  MPI_Finalize();
  return end;
}

}  // namespace study::distributed
