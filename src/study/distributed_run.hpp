#pragma once
// A study on the processes of an MPI job (mpirun -np P arraystudy STUDY.toml). Process 0
// reads the study and runs it as on one machine (run_study.hpp) with two stages taken by
// all processes together: the memory check, which weighs every process's share against the
// memory of its node, and the coupled solver, whose matrix lives spread over the processes
// (distributed_solver.hpp). The other processes read nothing and write nothing: they
// take process 0's requests until it is done. Only process 0 writes files and progress.
//
// A process that fails in a stage taken together ends the whole job with MPI_Abort and the
// front's failure status; a study refused by process 0 before then ends every process
// with JobEnd::refused and the refusal, for the front end to say.

#include <functional>
#include <string>

#include "study/distributed_solver.hpp"
#include "study/run_study.hpp"

namespace study::distributed {

// Whether this process is one of several started by mpirun (Open MPI gives every process
// the size of the job in OMPI_COMM_WORLD_SIZE). With one process a study runs without MPI.
bool several_processes();

enum class JobEnd {
  done,     // the study ran to its end
  refused,  // process 0 refused the study or failed in it
};

struct JobOutcome {
  JobEnd end = JobEnd::done;
  std::string refusal;  // why, on process 0, when refused
};

// Runs the study on every process of the job. Its diagnostics and the job's own notes
// (the processes' shares, the stages' times) go to `options.on_diagnostic` on process 0,
// the refusal comes back in the outcome: the front end says them. Only process 0 holds the
// study: `study` is called there alone (a front end reading a study file reads it once).
JobOutcome run_on_all_processes(const std::function<Study()>& study, const RunOptions& options, const JobFront& front);

// The same for a study in hand.
inline JobOutcome run_on_all_processes(const Study& study, const RunOptions& options, const JobFront& front) {
  return run_on_all_processes([&study] { return study; }, options, front);
}

}  // namespace study::distributed
