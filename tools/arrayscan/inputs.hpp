#pragma once
// The array, its network and its element as arrayscan's options give them, and the
// helpers every command's output uses.

#include <cstdio>
#include <optional>
#include <string>

#include "array/array.hpp"
#include "files/current_model.hpp"
#include "options.hpp"
#include "study/coupling_study.hpp"

namespace scan_tool {

// The array, its network and its element, as the options give them. The matrix and its
// factors belong to the study layer's one owner (`study`, when filled or loaded); the
// network is its view for the analyses, or the uncoupled elements'.
struct Inputs {
  files::CurrentModel model;
  array::ArrayLayout layout;
  std::optional<study::CouplingStudy> study;
  std::optional<array::CoupledNetwork> network;
  int singular_rows = 0;  // rows of zeros met by the factorisation of a filled matrix
  bool has_model = false;
  float file_ghz = 0.0f;
};

// Reads the array and the matrix (or fills it with the element model), warning of patches
// that touch or overlap and refusing a fill whose entries are not finite.
void load(const Options& o, Inputs& in);

// Where the readable summary goes: standard output, or standard error when the CSV goes
// to standard output.
inline std::FILE* text_out(const Options& o) { return o.csv == "-" ? stderr : stdout; }

// Writes `text` to FILE ('-' standard output), whole or not at all.
void write_out(const std::string& name, const std::string& text);

// A number with `decimals` decimals; "nan", "inf", "-inf" as such.
std::string fmt(double v, int decimals = 4);

}  // namespace scan_tool
