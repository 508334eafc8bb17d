/*
 * Turns a coupling matrix into Touchstone text, as S-parameters or as YMUT itself, streaming it so
 * that a large matrix's text need not be held whole. One string carries the comment lines, the
 * option line and the frequency, and is then handed on with no line break, so the first data line
 * starts with the frequency. The S form first obtains LU factors, the caller's or its own, and
 * solves for blocks of rows; the Y form prints the entries directly. The matrices are indexed from
 * 1, the row buffers from 0. Reading a matrix file and committing the output file are wrapped
 * around this same writer.
 */
#include "touchstone.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "numeric/lu_solver.hpp"
#include "numeric/scattering.hpp"
#include "files/text_input.hpp"
#include "files/array_file.hpp"
#include "files/file_identity.hpp"
#include "files/output_file.hpp"
#include "files/matrix_file.hpp"

namespace files::touchstone {

namespace {

// 17 significant digits bring any finite double back unchanged: 0.1 prints as 0.10000000000000001.
// The longest such text has 24 characters (sign, 17 digits, point, e-308), so 40 leave room for it
// and the closing null.
std::string full(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// " re im", appended piece by piece (GCC 12 warns falsely about a chain of string sums).
void append_pair(std::string& t, const std::complex<double>& y) {
  t += ' ';
  t += full(y.real());
  t += ' ';
  t += full(y.imag());
}

// The option line stands last because write appends the frequency straight after these notes. A
// comment added later belongs above the "#" line and must start with "!".
constexpr const char* kScatteringNotes =
    "! Entries: S-parameters of the array's own ports (the patch elements and their coupling,\n"
    "! without the sources), each port's reference its matched admittance, the isolated\n"
    "! element's self admittance: a lone element reads S11 = 0, and a port's active reflection\n"
    "! under incident waves a is (S a)_n / a_n. R 1 is that reference in the matrix file's\n"
    "! normalised units, not 1 ohm; the S-parameters do not depend on its value.\n"
    "# GHZ S RI R 1\n";

constexpr const char* kAdmittanceNotes =
    "! Entries: YMUT as the coupling-matrix file keeps it, dimensionless admittances normalised\n"
    "! to the element's conductance; the diagonal is 2.0, twice the normalised self admittance.\n"
    "! Reference R 1: Touchstone writes Y-parameters as Y times R, so the numbers below are\n"
    "! YMUT unchanged and a reader's Y-parameters (in siemens) equal YMUT.\n"
    "# GHZ Y RI R 1\n";

// The factors the export solves with: the caller's, or those of a copy of YMUT made here.
struct ExportFactors {
  // A 1 x 1 stand-by, replaced only when the factors are computed here. lu may then point at this
  // member, so a copied ExportFactors would still refer to the first object's matrix.
  numeric::ComplexMatrix own{1};
  std::vector<int> pivrec;
  const numeric::ComplexMatrix* lu = nullptr;
};

// Leaves f.lu and f.pivrec ready for scattering_rows. With the caller's factors only the pointer
// is taken, so that matrix must outlive f, and d.pivrec must hold at least n entries, since the
// first n are copied.
void factors_for_export(const numeric::ComplexMatrix& ymut, int n, const Description& d, ExportFactors& f) {
  if (d.lu) {
    f.lu = d.lu;
    f.pivrec.assign(d.pivrec.begin(), d.pivrec.begin() + n);
    return;
  }
  // LUDCMC leaves the factors in the matrix it is given, while the solve needs YMUT as well as its
  // factors, hence a copy of the leading n x n block.
  f.own = numeric::ComplexMatrix(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) f.own(i, j) = ymut(i, j);
  f.pivrec.assign(static_cast<std::size_t>(n), 0);
  float sign = 1.0f;
  bool zero_row = false;
  numeric::SolverOptions options;
  options.threads = d.threads;
  // The factorisation looks for a stop between its pieces: it reports no rows done yet.
  if (d.progress) options.progress = [&d](double) { d.progress(0.0); };
  // The callback only sets a flag; the refusal is thrown after LUDCMC has returned, before f.lu is
  // set.
  numeric::LUDCMC(f.own, n, f.pivrec, sign, [&] { zero_row = true; }, options);
  if (zero_row) throw std::invalid_argument("the admittance matrix is singular");
  f.lu = &f.own;
}

// S a block of rows at a time (scattering_rows), each row written as it is made: row by
// row, four entries to a line; for two ports or one the Touchstone order 11 21 12 22.
void write_scattering_rows(std::ostream& out, std::string& t, const numeric::ComplexMatrix& ymut, int n,
                           const Description& d) {
  // f owns the pivots, and perhaps the factors, that m refers to, so it has to live until the last
  // block is solved.
  ExportFactors f;
  factors_for_export(ymut, n, d, f);
  const numeric::FactorisedYmut m{ymut, *f.lu, f.pivrec, n};
  const auto nn = static_cast<std::size_t>(n);
  if (n <= 2) {
    std::vector<std::complex<double>> s(nn * nn);
    numeric::scattering_rows(m, 1, n, s, d.threads);
    // s is stored by rows, so running j outside and i inside reads it by columns: for two ports
    // s[0], s[2], s[1], s[3], which is 11 21 12 22.
    for (std::size_t j = 0; j < nn; ++j)
      for (std::size_t i = 0; i < nn; ++i) append_pair(t, s[i * nn + j]);
    out << t << "\n";
    return;
  }
  std::vector<std::complex<double>> rows;
  for (int first = 1; first <= n; first += numeric::kScatteringRowsPerBlock) {
    // The last block may be short. With blocks of 64 rows and n = 100, the second starts at row 65
    // and takes min(64, 36) = 36 rows.
    const int count = std::min(numeric::kScatteringRowsPerBlock, n - first + 1);
    rows.resize(static_cast<std::size_t>(count) * nn);
    numeric::scattering_rows(m, first, count, rows, d.threads);
    for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
      for (std::size_t j = 0; j < nn; ++j) {
        append_pair(t, rows[r * nn + j]);
        // A line ends after each fourth entry and at the end of the row, so every matrix row
        // starts a new line: six ports give lines of 4 and 2 pairs. Clearing t here keeps the text
        // held down to one line.
        if ((j + 1) % 4 == 0 || j + 1 == nn) {
          t += "\n";
          out << t;
          t.clear();
        }
      }
    }
    // first + count - 1 is the number of rows written so far, so the last block reports exactly 1.
    // One and two ports return earlier and report nothing here.
    if (d.progress) d.progress(static_cast<double>(first + count - 1) / n);
  }
  out << t;
}

}  // namespace

std::string extension(int n) { return ".s" + std::to_string(n) + "p"; }

void write(std::ostream& out, const numeric::ComplexMatrix& ymut, int n, const Description& d) {
  // Built a line at a time: the text of a large matrix is never held whole.
  std::string t;
  const bool scattering = d.form == Form::scattering;
  t += scattering ? "! S-parameters of an array of " : "! Mutual admittance matrix YMUT of an array of ";
  t += std::to_string(n);
  t += " patch elements";
  if (!d.source.empty()) {
    t += ", from ";
    t += d.source;
  }
  t += "\n! Normalised frequency FNORM ";
  t += full(d.fnorm);
  t += " (operating frequency over the array file's frequency)\n";
  if (d.frequency_ghz) {
    t += "! Operating frequency ";
    t += full(*d.frequency_ghz);
    t += " GHz\n";
  } else {
    t += "! The array file's frequency is not known: the frequency column holds FNORM, not GHz\n";
  }
  t += scattering ? kScatteringNotes : kAdmittanceNotes;
  // No line break follows: the frequency must share its line with the first entries, which the
  // code below appends to t.
  t += full(d.frequency_ghz ? *d.frequency_ghz : d.fnorm);
  if (scattering) {
    write_scattering_rows(out, t, ymut, n, d);
    return;
  }
  const auto entry = [&](int i, int j) -> std::complex<double> { return {ymut(i, j).re, ymut(i, j).im}; };
  if (n <= 2) {
    // i counts columns here and j rows, since entry takes the row first; for two ports this gives
    // 11 21 12 22, unlike the row order used for larger n.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) append_pair(t, entry(j, i));  // 11 21 12 22
    out << t << "\n";
    return;
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      append_pair(t, entry(i, j));
      if (j % 4 == 0 || j == n) {
        t += "\n";
        out << t;
        t.clear();
      }
    }
  }
  out << t;
}

// Calling str() on the moved stream lets the finished text be taken out instead of copied, which
// matters as the whole file is in memory here.
std::string text(const numeric::ComplexMatrix& ymut, int n, const Description& d) {
  std::ostringstream out;
  write(out, ymut, n, d);
  return std::move(out).str();
}

void convert(const std::string& matrix_file, const std::string& out, const std::optional<std::string>& array_file,
             Form form) {
  // Both inputs are noted before the output is taken, so that an output naming one of them can be
  // refused before anything is read or written.
  files::RunFileSet run_files;
  run_files.note_input("the coupling-matrix file", matrix_file);
  if (array_file) run_files.note_input("the array file", *array_file);
  run_files.take_output("the Touchstone file", out);
  numeric::ComplexMatrix ymut, ylu;
  std::vector<int> pivrec(capacity::kLdim);
  const files::MatrixFileHeader h = files::read_matrix_file(matrix_file, ymut, ylu, pivrec);
  Description d{matrix_file, h.fnorm, std::nullopt, form};
  // d only refers to ylu and pivrec, locals that outlive the write below. pivrec is sized for the
  // largest matrix; the export uses its first nel entries.
  d.lu = &ylu;  // the factors the matrix file keeps
  d.pivrec = pivrec;
  if (array_file) {
    const files::ArrayFile array = files::ArrayFile::open(*array_file);
    if (array.element_count() != h.nel) {
      throw files::DataError("'" + *array_file + "' has " + std::to_string(array.element_count()) +
                       " elements, the matrix " + std::to_string(h.nel));
    }
    // FNORM scales the array file's frequency: 10 GHz with FNORM 1.05 is written as about 10.5
    // GHz.
    d.frequency_ghz = array.frequency_ghz() * h.fnorm;
  }
  // Opened only once both inputs are read and their element counts agree. An exception from write
  // skips the commit, which is what makes the file final.
  files::OutputFile file(out);
  write(file.stream(), ymut, h.nel, d);
  file.commit();
}

}  // namespace files::touchstone
