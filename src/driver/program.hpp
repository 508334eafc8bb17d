#pragma once
// What distinguishes the two programs at the level of the run: their names and the fixed
// names of the report file and of the scratch element-current file.

#include <string_view>

namespace driver {

struct ProgramInfo {
  std::string_view name;          // "veskan" or "vorkan"
  std::string_view report_file;   // "veskan.out" / "vorkan.out", replaced by each run
  std::string_view scratch_file;  // "vesjun.cur" / "vorjun.cur", element currents of the model
};

// Runs the whole dialogue of one program on standard input and output. Returns the exit
// status: 0 for a normal end, non-zero when the run ended on a failure (the message has
// been written on the console).
int run_program(const ProgramInfo& program);

}  // namespace driver
