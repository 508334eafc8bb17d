#pragma once
// arraystudy on the processes of an MPI job (mpirun -np P arraystudy STUDY.toml). Process 0
// reads the study and runs it as on one machine (run_study.hpp) with two stages taken by
// all processes together: the memory check, which weighs every process's share against the
// memory of its node, and the coupled solver, whose matrix lives spread over the processes
// (distributed_admittance.hpp). The other processes read nothing and write nothing: they
// take process 0's requests (check, allocate, fill, factorise, solve) until it is done.
// Only process 0 writes files and progress.
//
// A process that fails in a stage taken together (its share cannot be allocated, a
// routine fails) says which process it is and ends the whole job with MPI_Abort; a study
// refused by process 0 before then ends every process with status 1.

#include <string>

#include "study/run_study.hpp"

namespace study::distributed {

// Whether this process is one of several started by mpirun (Open MPI gives every process
// the size of the job in OMPI_COMM_WORLD_SIZE). With one process arraystudy runs without MPI.
bool several_processes();

// Runs the study file on every process of the job; returns the exit status.
int run_on_all_processes(const std::string& file, const RunOptions& options);

}  // namespace study::distributed
