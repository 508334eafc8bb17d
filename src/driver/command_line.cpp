/*
 * Decides from the argument count and the first argument whether to start the dialogue, print
 * information or refuse the call. Only a call without arguments reaches run_program, whose result
 * becomes the exit status.
 */
#include "driver/command_line.hpp"

#include <iostream>
#include <string_view>

#include "patcharray_version.hpp"

namespace driver {

namespace {

void print_help(const ProgramInfo& program) {
  // Any name other than veskan gets the rectangular-patch text.
  const bool square = program.name == "veskan";
  std::cout << "Usage: " << program.name << "\n"
            << "       " << program.name << " --help | --version\n\n"
            << (square ? "Phased arrays of square microstrip patches whose four edges carry magnetic currents,\n"
                       : "Phased arrays of rectangular microstrip patches of a given length and width,\n")
            << "with the mutual coupling between the elements taken into account.\n\n"
            << "The run is a dialogue on standard input: answer the first question with 0 to type\n"
            << "every answer, or with 1 and the name of an answer file to replay one. The report goes\n"
            << "to " << program.report_file << " and the element currents of the model to " << program.scratch_file
            << ", in the\ncurrent folder; the plot and pattern files are named in the answers. Every question,\n"
            << "in order, is in docs/dialogue.md.\n\n"
            << "Options:\n"
            << "  -h, --help   this text\n"
            << "  --version    the name and version of the program\n";
}

}  // namespace

int program_main(const ProgramInfo& program, int argc, const char* const* argv) {
  // Also covers argc = 0, so argv[1] is read only when it exists.
  if (argc <= 1) return run_program(program);
  const std::string_view arg = argv[1];
  // The exact count matters: --help followed by another word is not help but falls through to the
  // refusal.
  if (argc == 2 && (arg == "--help" || arg == "-h")) {
    print_help(program);
    return 0;
  }
  if (argc == 2 && arg == "--version") {
    std::cout << program.name << ' ' << pa::kVersion << '\n';
    return 0;
  }
  // Quotes the argument that is at fault. A valid option gets here only with something after it,
  // so argv[2] exists: "--help x" names x, while "x --help" names x as the first argument.
  std::cerr << program.name << ": takes no arguments besides --help or --version, not '"
            << (arg == "--help" || arg == "-h" || arg == "--version" ? std::string_view(argv[2]) : arg) << "'\n"
            << "Try '" << program.name << " --help'.\n";
  return 2;
}

}  // namespace driver
