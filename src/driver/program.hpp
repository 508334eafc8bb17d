#pragma once
// What distinguishes the two programs, each difference a field of its own: their names
// and fixed file names, the element model that fills the admittance matrix, whether the
// admittance sweep echoes its answers, the spelling of one prompt, and the parameter
// block of the report.

#include <string_view>

#include "array/element.hpp"
#include "console/dialogue.hpp"
#include "console/text_out.hpp"

namespace driver {

// Writes the element parameters into the report: the parameters as entered, the label
// of the length unit, and FNORM.
using ParameterBlock = void (*)(console::TextOut& report, const array::ElementParameters& element,
                                std::string_view unit_label, float fnorm);

// veskan's block: length, polarisation, points, edge ratio, normalized frequency.
void square_patch_block(console::TextOut& report, const array::ElementParameters& element, std::string_view unit_label,
                        float fnorm);
// vorkan's block: the same with the width after the length.
void rectangular_patch_block(console::TextOut& report, const array::ElementParameters& element,
                             std::string_view unit_label, float fnorm);

struct ProgramInfo {
  std::string_view name;          // "veskan" or "vorkan"
  std::string_view report_file;   // "veskan.out" / "vorkan.out", replaced by each run
  std::string_view scratch_file;  // "vesjun.cur" / "vorjun.cur", element currents of the model
  array::ElementModel element_model;
  // Whether the element number, plane and theta range of the admittance sweep are
  // echoed from the answer file (vorkan) or not (veskan).
  console::Echo sweep_echo = console::Echo::no;
  std::string_view susceptance_prompt;  // "(' Plot susceptance? ',$)" or with a capital S
  ParameterBlock parameter_block = square_patch_block;
};

// The two programs.
ProgramInfo veskan();
ProgramInfo vorkan();

// Runs the whole dialogue of one program on standard input and output. Returns the exit
// status: 0 for a normal end, non-zero when the run ended on a failure (the message has
// been written on the console).
int run_program(const ProgramInfo& program);

}  // namespace driver
