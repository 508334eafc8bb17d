#pragma once
// What arrayscan checks of its inputs before the study layer runs them, and the helpers
// every command's output uses.

#include <cstdio>
#include <string>

#include "options.hpp"

namespace scan_tool {

// The array file's size and frequency, read once for the checks of the command line
// against it; the study layer reads the array, the matrix and the element currents itself.
struct Inputs {
  int elements = 0;
  float file_ghz = 0.0f;
  bool has_model = false;  // an element current model: --currents, or the fill of --model
};

// Reads the array file's header and refuses what the options ask of it: an operating
// frequency outside the programs' range, elements it does not have.
Inputs load(const Options& o);

// Where the readable summary goes: standard output, or standard error when the CSV goes
// to standard output.
inline std::FILE* text_out(const Options& o) { return o.csv == "-" ? stderr : stdout; }

// Writes `text` to FILE ('-' standard output), whole or not at all.
void write_out(const std::string& name, const std::string& text);

// A number with `decimals` decimals; "nan", "inf", "-inf" as such.
std::string fmt(double v, int decimals = 4);

}  // namespace scan_tool
