#pragma once
// The command line of veskan and vorkan. The programs are a dialogue and take no
// arguments; --help and --version print and end without starting the dialogue, so that
// the programs answer them as every other command-line tool does. Run without arguments,
// the dialogue starts as before.

#include "driver/program.hpp"

namespace driver {

// Runs `program`: with no arguments the dialogue (run_program); with --help or -h its
// description, with --version its name and version, each on standard output with exit
// status 0; any other argument is refused on standard error with exit status 2.
int program_main(const ProgramInfo& program, int argc, const char* const* argv);

}  // namespace driver
