#pragma once
// An array as a Touchstone (version 1) file of N ports at one frequency, real and
// imaginary parts: by default the S-parameters of the array's own N-port (the elements
// and their coupling, the matched sources removed) against each element's matched
// admittance, so that a circuit tool sees the array (a lone element reads S11 = 0); or,
// as an option, YMUT itself as Y-parameters. Written by arraydump --touchstone from a
// coupling-matrix file, by arraystudy from its matrix and by the Python package from its
// matrix: the same matrix gives the same bytes.

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "numeric/complex_matrix.hpp"
#include "numeric/progress.hpp"

namespace files::touchstone {

// Which parameters the file holds.
enum class Form {
  scattering,  // "# GHZ S RI R 1": S of the array's own N-port (numeric/scattering.hpp)
  admittance,  // "# GHZ Y RI R 1": YMUT as the coupling-matrix file keeps it
};

// What the file says besides the matrix.
struct Description {
  std::string source;                 // where the matrix comes from (a file name, or a few words)
  float fnorm = 1.0f;                 // FNORM of the matrix
  std::optional<float> frequency_ghz; // the operating frequency, when the array file's frequency is known
  Form form = Form::scattering;
  // The S form solves with LUDCMC's factors of YMUT: these when the caller has them, else
  // those of a copy factorised for the export. On `threads` threads (0: all cores); the
  // share of the rows written goes to `progress`, after each block of rows (and a share of
  // 0 between the pieces of the copy's factorisation); a report that throws stops the text.
  const numeric::ComplexMatrix* lu = nullptr;
  std::span<const int> pivrec;
  int threads = 0;
  numeric::Progress progress;
};

// The text of the file for the leading n x n block of `ymut` as the coupling-matrix file
// keeps it (dimensionless admittances normalised to the element's conductance, the
// diagonal 2.0: the element and its matched source).
//  - S form: S = 2 sqrt(Y0) YMUT^-1 sqrt(Y0) - I, Y0 = YMUT(n,n)/2, in double precision,
//    a block of rows at a time from LUDCMC's factors (numeric/scattering.hpp).
//    The option line's "R 1" is the reference in YMUT's units, the element's matched
//    admittance; S-parameters do not depend on its value in ohms.
//  - Y form: the entries of YMUT unchanged; with "R 1" Touchstone's normalisation (Y
//    times R) leaves them as they are, and a reader's Y-parameters equal them.
// Values in 17 significant digits (every entry read back as the same number). Without a
// frequency the frequency column holds FNORM, and the comment says so. Data: row by row,
// four entries to a line (for two ports the Touchstone order 11 21 12 22).
// `write` sends it to a stream as it goes (at 16384 ports the text is about 12 GB, more
// than the matrix itself); `text` gives it whole, for small matrices.
void write(std::ostream& out, const numeric::ComplexMatrix& ymut, int n, const Description& d);
std::string text(const numeric::ComplexMatrix& ymut, int n, const Description& d);

// The file extension for n ports: ".s<n>p".
std::string extension(int n);

}  // namespace files::touchstone

namespace files::touchstone {

// arraydump --touchstone: reads the coupling-matrix file `matrix_file` and writes the
// array in `form` to `out`; with `array_file` (whose element count must match) the
// frequency is the operating frequency, the array's frequency times FNORM. An output that
// is one of the inputs, or not a regular file, is refused; the file is written whole under
// a temporary name or not at all. A file refused or a write that fails throws
// files::FatalError.
void convert(const std::string& matrix_file, const std::string& out, const std::optional<std::string>& array_file,
             Form form = Form::scattering);

}  // namespace files::touchstone
