#pragma once
// What every stage of the run works with: the program's traits, the dialogue, the
// console, the report file and the run's state.

#include "console/dialogue.hpp"
#include "driver/program.hpp"
#include "driver/run_state.hpp"
#include "console/text_out.hpp"

namespace driver {

struct Run {
  const ProgramInfo& program;
  console::Dialogue& dialogue;
  console::TextOut& console;
  console::TextOut& report;
  RunState& state;

  // A line written to the console and then, the same, to the report file.
  template <class... A>
  void to_console_and_report(std::string_view layout, const A&... a) {
    const std::string text = numeric::edit(layout, a...);
    console.put(text);
    report.put(text);
  }
};

}  // namespace driver
