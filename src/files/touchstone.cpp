#include "touchstone.hpp"

#include <cstdio>
#include <fstream>
#include <vector>

#include "files/text_input.hpp"
#include "files/array_file.hpp"
#include "files/matrix_file.hpp"

namespace tools::touchstone {

namespace {

std::string full(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// " re im", appended piece by piece (GCC 12 warns falsely about a chain of string sums).
void append_pair(std::string& t, const numeric::Complex& y) {
  t += ' ';
  t += full(y.re);
  t += ' ';
  t += full(y.im);
}

}  // namespace

std::string extension(int n) { return ".s" + std::to_string(n) + "p"; }

std::string text(const numeric::ComplexMatrix& ymut, int n, const Description& d) {
  std::string t;
  t += "! Mutual admittance matrix YMUT of an array of ";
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
  t += "! Entries: YMUT as the coupling-matrix file keeps it, dimensionless admittances normalised\n"
       "! to the element's conductance; the diagonal is 2.0, twice the normalised self admittance.\n"
       "! Reference R 1: Touchstone writes Y-parameters as Y times R, so the numbers below are\n"
       "! YMUT unchanged and a reader's Y-parameters (in siemens) equal YMUT.\n"
       "# GHZ Y RI R 1\n";
  t += full(d.frequency_ghz ? *d.frequency_ghz : d.fnorm);
  if (n <= 2) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) append_pair(t, ymut(j, i));  // 11 21 12 22
    return t + "\n";
  }
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      append_pair(t, ymut(i, j));
      if (j % 4 == 0 || j == n) t += "\n";
    }
  }
  return t;
}

void convert(const std::string& matrix_file, const std::string& out, const std::optional<std::string>& array_file) {
  numeric::ComplexMatrix ymut, ylu;
  std::vector<int> pivrec(capacity::kLdim);
  const files::MatrixFileHeader h = files::read_matrix_file(matrix_file, ymut, ylu, pivrec);
  Description d{matrix_file, h.fnorm, std::nullopt};
  if (array_file) {
    const files::ArrayFile array = files::ArrayFile::open(*array_file);
    if (array.element_count() != h.nel) {
      throw InputError("'" + *array_file + "' has " + std::to_string(array.element_count()) +
                       " elements, the matrix " + std::to_string(h.nel));
    }
    d.frequency_ghz = array.frequency_ghz() * h.fnorm;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << text(ymut, h.nel, d);
  file.close();
  if (!file) throw InputError("cannot write '" + out + "'");
}

}  // namespace tools::touchstone
