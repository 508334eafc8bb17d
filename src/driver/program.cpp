#include "driver/program.hpp"

#include <cstdio>
#include <string>

#include "driver/dialogue.hpp"
#include "driver/opening.hpp"
#include "files/fatal_error.hpp"
#include "files/text_file.hpp"

namespace driver {

int run_program(const ProgramInfo& program) {
  files::TextOut console = files::TextOut::console();
  try {
    Dialogue dialogue(stdin, console);
    files::TextOut report = files::TextOut::create(std::string(program.report_file));
    // The scratch element-current file is created when missing and otherwise kept as it is.
    if (std::FILE* scratch = std::fopen(std::string(program.scratch_file).c_str(), "ab")) std::fclose(scratch);
    ask_opening_questions(dialogue);
    console.put(" The rest of the run is not built yet.\n");
    report.close();
    console.flush();
    return 0;
  } catch (const files::FatalError& e) {
    if (console.line_open()) console.put("\n");
    console.put(std::string(" ") + e.what() + "\n");
    console.flush();
    return 2;
  }
}

}  // namespace driver
