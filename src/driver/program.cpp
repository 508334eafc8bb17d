#include "driver/program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "driver/opening.hpp"
#include "driver/pattern_stage.hpp"
#include "driver/run.hpp"
#include "driver/scan_stage.hpp"
#include "driver/setup_stage.hpp"
#include "driver/sweep_stage.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"
#include "console/text_out.hpp"
#include "plot/plot_file.hpp"

namespace driver {
namespace {

// The scratch element-current file is created when missing and otherwise left as it is:
// the element model overwrites it from its start.
void create_scratch_file(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "ab");
  if (!f) {
    throw files::FatalError("open", name,
                            "Cannot create the element-current file '" + name + "': " + std::strerror(errno));
  }
  std::fclose(f);
}

// The run's state, whose two admittance matrices are the bulk of a run's memory.
std::unique_ptr<RunState> allocate_run_state() {
  try {
    return std::make_unique<RunState>();
  } catch (const std::bad_alloc&) {
    const std::size_t mib = sizeof(numeric::Complex) * 2 * capacity::kLdim * capacity::kLdim >> 20;
    throw files::FatalError("memory", "",
                            "Not enough memory for the run: its two admittance matrices of " +
                                std::to_string(capacity::kLdim) + " x " + std::to_string(capacity::kLdim) +
                                " complex values need " + std::to_string(mib) + " MiB");
  }
}

// The stages of a run in their order, with the two loop questions.
int run_stages(const ProgramInfo& program, console::TextOut& console) {
  auto state = allocate_run_state();
  state->plot.plotif.chw = 0.114f;  // the default character cell of the plot labels, inches
  state->plot.plotif.chh = 0.15f;
  console::Dialogue dialogue(stdin, console);
  const std::string report_name(program.report_file);
  const std::string scratch_name(program.scratch_file);
  console::TextOut report;
  Run run{program, dialogue, console, report, *state};

  // The report of an earlier run is replaced only once this run can go on.
  state->units = ask_opening_questions(
      dialogue, {{"the report", report_name}, {"the scratch element-current file", scratch_name}}, [&] {
        report = console::TextOut::create(report_name);
        create_scratch_file(scratch_name);
        dialogue.run_files().note("the report", report_name);
        dialogue.run_files().note("the scratch element-current file", scratch_name);
      });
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

  // Closed here rather than as the state goes, so that a write error that the buffers
  // still held (a full disk) is reported instead of lost.
  plot::close_plot_file(state->plot);
  report.close();
  console.flush();
  return 0;
}

// The closing message of a run that cannot go on, on a line of its own.
void end_line_with_message(console::TextOut& console, const std::string& message) {
  try {
    if (console.line_open()) console.put("\n");
    console.put(" " + message + "\n");
    console.flush();
  } catch (const files::FatalError&) {
    // The console itself cannot be written: nothing more can be said.
  }
}

}  // namespace

void square_patch_block(console::TextOut& report, const array::ElementParameters& e, std::string_view unit_label,
                        float fnorm) {
  report.write("(' Effective Length of Patch:       ',F8.3,A4,/,' Pol. 0 Linear, -1 RHC, +1 LHC:   ',F8.1,/,"
               "' Points in mutual imped. integral:',I8,/,' Ratio of edge currents dB:       ',F8.2,/,"
               "' Normalized Frequency:            ',F8.4)",
               e.length, unit_label, e.pol, e.npts, e.ratio_db, fnorm);
}

void rectangular_patch_block(console::TextOut& report, const array::ElementParameters& e, std::string_view unit_label,
                             float fnorm) {
  report.write("(' Effective Length of Patch:       ',F8.3,A4,/,' Effective Width of Patch:        ',F8.3,/,"
               "' Pol. 0 Linear, -1 RHC, +1 LHC:   ',F8.1,/,' Points in mutual imped. integral:',I8,/,"
               "' Ratio of edge currents dB:       ',F8.2,/,' Normalized Frequency:            ',F8.4)",
               e.length, unit_label, e.width, e.pol, e.npts, e.ratio_db, fnorm);
}

ProgramInfo veskan() {
  return {.name = "veskan",
          .report_file = "veskan.out",
          .scratch_file = array::kEdgePairModel.scratch_file,
          .element_model = array::kEdgePairModel,
          .sweep_echo = console::Echo::no,
          .susceptance_prompt = "(' Plot susceptance? ',$)",
          .parameter_block = square_patch_block};
}

ProgramInfo vorkan() {
  return {.name = "vorkan",
          .report_file = "vorkan.out",
          .scratch_file = array::kRectPatchModel.scratch_file,
          .element_model = array::kRectPatchModel,
          .sweep_echo = console::Echo::yes,
          .susceptance_prompt = "(' Plot Susceptance? ',$)",
          .parameter_block = rectangular_patch_block};
}

int run_program(const ProgramInfo& program) {
  console::TextOut console = console::TextOut::console();
  try {
    return run_stages(program, console);
  } catch (const std::bad_alloc&) {
    end_line_with_message(console, "Not enough memory for the run to go on");
    return 2;
  } catch (const files::FatalError& e) {
    // The files written so far are closed, complete, as the stages unwind.
    end_line_with_message(console, e.what());
    return 2;
  } catch (const std::exception& e) {
    // A fault of the program itself: the files written so far are still closed complete,
    // and the run ends with a message rather than an abort that would lose them.
    end_line_with_message(console, std::string("Internal error, the run cannot go on: ") + e.what());
    return 3;
  }
}

}  // namespace driver
