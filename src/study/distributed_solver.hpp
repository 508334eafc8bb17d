#pragma once
// The coupled solver of a study whose matrix lives spread over the processes of an MPI job
// (distributed_admittance.hpp). Process 0 runs the study and holds the solver; each of its
// calls asks the other processes, which serve its requests (check, allocate, fill,
// factorise, solve, the analyses' products) until it is done.
//
// A process that fails in a stage taken together (its share cannot be allocated, a
// routine fails) tells the front end which process it is and why (JobFront::on_failure),
// and ends the whole job with MPI_Abort. The engine prints nothing itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "study/run_study.hpp"
#include "study/solver.hpp"

namespace study::distributed {

// Who runs the job: the program's name, which begins every line it writes on standard
// error, the status a process's failure ends the job with, and who hears that failure
// ("process 1 of 4: cannot allocate ...", a warning) on the process where it happened,
// before the job ends; run_on_all_processes gives it the run's on_diagnostic when the
// front end gives none.
struct JobFront {
  std::string program;
  int failure_status = 1;
  std::function<void(const Diagnostic&)> on_failure;
};

int world_rank();
int world_size();

// Process 0's side. The memory check taken by all processes: a node that cannot hold the
// shares of its processes (or, with a limit, a process that cannot hold its own) refuses
// the study. `extra` is what process 0 needs besides its share.
std::optional<std::string> check_memory_together(int n, int directions, std::uint64_t extra,
                                                 std::optional<std::uint64_t> limit, int threads,
                                                 const JobFront& front);
// The solver of N elements, its matrix allocated on every process.
std::unique_ptr<CoupledSolver> spread_solver(int n, int threads, const JobFront& front);
// Lets the other processes go.
void end_service();

// The other processes' side: takes process 0's requests until end_service().
void serve(std::optional<std::uint64_t> memory_limit, const JobFront& front);

}  // namespace study::distributed
