#include "driver/program.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "driver/dialogue.hpp"
#include "driver/opening.hpp"
#include "driver/pattern_stage.hpp"
#include "driver/run.hpp"
#include "driver/scan_stage.hpp"
#include "driver/setup_stage.hpp"
#include "files/fatal_error.hpp"
#include "files/text_file.hpp"

namespace driver {
namespace {

// The scratch element-current file is created when missing and otherwise left as it is:
// the element model overwrites it from its start.
void create_scratch_file(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "ab");
  if (!f) throw files::FatalError("open", name, "Cannot create the element-current file '" + name + "'");
  std::fclose(f);
}

// The stages of a run in their order, with the two loop questions.
int run_stages(const ProgramInfo& program, files::TextOut& console) {
  auto state = std::make_unique<RunState>();
  state->plot.plotif.chw = 0.114f;  // the default character cell of the plot labels, inches
  state->plot.plotif.chh = 0.15f;
  Dialogue dialogue(stdin, console);
  files::TextOut report = files::TextOut::create(std::string(program.report_file));
  create_scratch_file(std::string(program.scratch_file));
  Run run{program, dialogue, console, report, *state};

  state->units = ask_opening_questions(dialogue);
  ask_efficiency_mode(run);
  do {
    if (!set_up_array(run)) return 1;
    do {
      scan_direction(run);
      pattern_loop(run);
      admittance_sweep(run);
      dialogue.say("(' Another scan angle? ',$)");
    } while (dialogue.nyes() == 1);
    dialogue.say("(' Another array? ',$)");
  } while (dialogue.nyes() == 1);

  report.close();
  console.flush();
  return 0;
}

}  // namespace

int run_program(const ProgramInfo& program) {
  files::TextOut console = files::TextOut::console();
  try {
    return run_stages(program, console);
  } catch (const files::FatalError& e) {
    // The files written so far are closed, complete, as the stages unwind.
    if (console.line_open()) console.put("\n");
    console.put(std::string(" ") + e.what() + "\n");
    console.flush();
    return 2;
  }
}

}  // namespace driver
