#pragma once
// Reads the HP-GL of a plot file into its instructions: a two-letter mnemonic with its
// numeric parameters, or LB with the label text up to the terminator (ETX, code 3, unless
// DT chose another). Line ends only separate instructions, except inside a label text,
// which may run over a line end up to its terminator.

#include <string>
#include <string_view>
#include <vector>

namespace tools::hpgl {

struct Instruction {
  std::string mnemonic;        // upper case, e.g. "PA"
  std::vector<double> params;  // numbers in the order given
  std::string text;            // LB: the label text without its terminator
  bool terminated = true;      // LB: false when the file ended before the terminator
  bool bad_params = false;     // a parameter was not a number (e.g. the asterisks of a field overflow)
  int line = 0;                // line of the file where the instruction starts (from 1)
};

struct Program {
  std::vector<Instruction> instructions;
  std::vector<std::string> warnings;  // text that is not HP-GL, with its line
};

Program read_program(std::string_view text);

}  // namespace tools::hpgl
