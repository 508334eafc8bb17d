#pragma once
// The mutual admittance matrix of an array as a Touchstone (version 1) file of N ports:
// Y-parameters, real and imaginary parts, at one frequency. Written by arraydump
// --touchstone from a coupling-matrix file, by arraystudy from its matrix and by the Python
// package from its matrix.

#include <optional>
#include <string>

#include "numeric/complex_matrix.hpp"

namespace tools::touchstone {

// What the file says besides the matrix.
struct Description {
  std::string source;                 // where the matrix comes from (a file name, or a few words)
  float fnorm = 1.0f;                 // FNORM of the matrix
  std::optional<float> frequency_ghz; // the operating frequency, when the array file's frequency is known
};

// The text of the file for the leading n x n block of `ymut` as the coupling-matrix file
// keeps it: each entry of YMUT is a dimensionless admittance, normalised to the element's
// conductance (the diagonal holds 2.0). The option line "# GHZ Y RI R 1" states a
// reference of 1 ohm: Touchstone writes Y-parameters normalised as Y times R, so the
// numbers written are the entries of YMUT unchanged, and a reader's Y-parameters in
// siemens equal them. Values in 17 significant digits (every entry read back as the same
// number). Without a frequency the frequency column holds FNORM, and the comment says so.
// Data: row by row, four entries to a line (for two ports the Touchstone order 11 21 12 22).
std::string text(const numeric::ComplexMatrix& ymut, int n, const Description& d);

// The file extension for n ports: ".s<n>p".
std::string extension(int n);

}  // namespace tools::touchstone

namespace tools::touchstone {

// arraydump --touchstone: reads the coupling-matrix file `matrix_file` and writes its YMUT
// to `out`; with `array_file` (whose element count must match) the frequency is the
// operating frequency, the array's frequency times FNORM. A file refused throws
// files::FatalError; a write that fails throws tools::InputError.
void convert(const std::string& matrix_file, const std::string& out, const std::optional<std::string>& array_file);

}  // namespace tools::touchstone
