#pragma once
// What distinguishes the two programs: their names, the fixed file names, the element
// model that fills the admittance matrix, and the few questions and lines that differ.

#include <functional>
#include <string>
#include <string_view>

#include "driver/dialogue.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "numeric/complex_matrix.hpp"

namespace driver {

struct ElementParameters;

// Fills the leading NEL x NEL block of the matrix for the array, writes the element
// current model to the scratch file and loads it into `currents`; returns GNORM.
using MatrixFill = std::function<float(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm,
                                       const ElementParameters& element, const std::string& scratch_file,
                                       files::CurrentModel& currents)>;

struct ProgramInfo {
  std::string_view name;          // "veskan" or "vorkan"
  std::string_view report_file;   // "veskan.out" / "vorkan.out", replaced by each run
  std::string_view scratch_file;  // "vesjun.cur" / "vorjun.cur", element currents of the model
  bool rectangular_patch = false; // vorkan: the patch has a width as well as a length
  MatrixFill fill;

  // vorkan echoes the element number, plane and theta range of the admittance sweep
  // from the answer file; veskan does not.
  Echo sweep_echo() const { return rectangular_patch ? Echo::yes : Echo::no; }
  std::string_view susceptance_prompt() const {
    return rectangular_patch ? "(' Plot Susceptance? ',$)" : "(' Plot susceptance? ',$)";
  }
};

// Runs the whole dialogue of one program on standard input and output. Returns the exit
// status: 0 for a normal end, non-zero when the run ended on a failure (the message has
// been written on the console).
int run_program(const ProgramInfo& program);

}  // namespace driver
