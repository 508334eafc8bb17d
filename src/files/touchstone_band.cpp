/*
 * Writes S-parameters over a band by asking a source for a few columns at a time and printing each
 * column as the row of the same number, which holds only for a symmetric matrix. The input is
 * checked first, then come the header and one buffer that is reused for every block of every
 * frequency. Frequencies are written in the order given, each starting its own line. The version
 * decides the header, whether rows are full or start at the diagonal, and whether an end mark
 * closes the text.
 */
#include "files/touchstone_band.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "files/output_file.hpp"

namespace files::touchstone_band {
namespace {

using CD = std::complex<double>;

std::string full(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void append_pair(std::string& t, const CD& z) {
  t += ' ';
  t += full(z.real());
  t += ' ';
  t += full(z.imag());
}

// Runs before any text is written or the buffer is sized. The tests have the form !(x > 0) so that
// NaN, for which every comparison is false, is refused too.
void require_input(int n, std::span<const double> f, const BandDescription& d) {
  if (n < 1) throw std::invalid_argument("band Touchstone: " + std::to_string(n) + " ports (1 or more)");
  if (f.empty()) throw std::invalid_argument("band Touchstone: no frequencies");
  for (std::size_t i = 0; i < f.size(); ++i) {
    // Each frequency must exceed the one before it, so a repeat is refused as well: 9, 9 fails
    // because 9 > 9 is false.
    if (!(f[i] > 0.0) || !std::isfinite(f[i]) || (i > 0 && !(f[i] > f[i - 1])))
      throw std::invalid_argument("band Touchstone: frequency " + full(f[i]) +
                                  " GHz (frequencies must be positive and increasing)");
  }
  if (!(d.port_ohm > 0.0) || !std::isfinite(d.port_ohm))
    throw std::invalid_argument("band Touchstone: port impedance " + full(d.port_ohm) + " ohm must be positive");
  if (d.block_columns < 1)
    throw std::invalid_argument("band Touchstone: blocks of " + std::to_string(d.block_columns) + " columns (1 or more)");
}

void header(std::ostream& out, int n, std::size_t frequencies, const BandDescription& d) {
  std::string t = "! S-parameters of an array of " + std::to_string(n) + " patch elements";
  if (!d.source.empty()) t += ", " + d.source;
  t += "\n! Each port against " + full(d.port_ohm) + " ohm; " + std::to_string(frequencies) + " frequencies\n";
  // Version 2 states the port and frequency counts and the matrix format before the data; version
  // 1 has only the option line, so a reader takes the port count from elsewhere, usually the file
  // extension. The two-port order keyword belongs to two-port files alone.
  if (d.version == Version::two_upper) {
    t += "[Version] 2.0\n# GHZ S RI R " + full(d.port_ohm) + "\n[Number of Ports] " + std::to_string(n) + "\n";
    if (n == 2) t += "[Two-Port Data Order] 12_21\n";
    t += "[Number of Frequencies] " + std::to_string(frequencies) + "\n[Matrix Format] Upper\n[Network Data]\n";
  } else {
    t += "# GHZ S RI R " + full(d.port_ohm) + "\n";
  }
  out << t;
}

// Row `row` of the matrix from its column (reciprocity), entries first..n-1, four pairs to a
// line; `lead` starts the first line (the frequency, or indentation).
void write_row(std::ostream& out, std::span<const CD> column, int first, const std::string& lead) {
  std::string t = lead;
  int on_line = 0;
  for (int i = first; i < static_cast<int>(column.size()); ++i) {
    // The break comes before a fifth entry, not after the fourth, so a row of exactly four or
    // eight entries leaves no empty line behind. In the upper form with n = 6, row 1 (from 0) has
    // five entries: one line of 4, one of 1.
    if (on_line == 4) {
      t += "\n";
      out << t;
      t.clear();
      on_line = 0;
    }
    append_pair(t, column[static_cast<std::size_t>(i)]);
    ++on_line;
  }
  t += "\n";
  out << t;
}

// Writes one frequency's matrix, overwriting block. The buffer must hold n times the larger of 2
// and min(n, d.block_columns) entries, as export_bytes counts them.
void write_frequency(std::ostream& out, int n, double f, const ColumnSource& source, const BandDescription& d,
                     std::vector<CD>& block) {
  const std::size_t nn = static_cast<std::size_t>(n);
  if (n <= 2 && d.version == Version::one) {
    // Touchstone 1's one- and two-port lines: 11 (21 12 22), column-major, on one line.
    source(f, 0, n - 1, std::span<CD>(block.data(), nn * nn));
    std::string t = full(f);
    // The source delivers column-major, so a straight pass over the buffer already gives 11 21 12
    // 22.
    for (std::size_t k = 0; k < nn * nn; ++k) append_pair(t, block[k]);
    out << t << "\n";
    return;
  }
  for (int j0 = 0; j0 < n; j0 += d.block_columns) {
    // j1 is included in the block. With n = 100 and 64 columns the blocks are 0..63 and 64..99,
    // the second of 36 columns.
    const int j1 = std::min(n - 1, j0 + d.block_columns - 1);
    const std::size_t cols = static_cast<std::size_t>(j1 - j0 + 1);
    source(f, j0, j1, std::span<CD>(block.data(), nn * cols));
    for (int j = j0; j <= j1; ++j) {
      const std::span<const CD> column(block.data() + static_cast<std::size_t>(j - j0) * nn, nn);
      // The source fills whole columns in either version; the upper form merely skips the entries
      // before the diagonal when printing row j.
      const int first = d.version == Version::two_upper ? j : 0;
      write_row(out, column, first, j == 0 ? full(f) : std::string(" "));
    }
  }
}

}  // namespace

std::size_t export_bytes(int n, int block_columns) {
  // At least two columns, because the version 1 two-port line asks for the whole matrix at once: n
  // = 2 with block_columns = 1 still needs 4 entries, not 2.
  const std::size_t cols = static_cast<std::size_t>(std::max(2, std::min(n, block_columns)));
  return static_cast<std::size_t>(n) * cols * sizeof(CD);
}

std::string extension(int n, Version version) { return version == Version::two_upper ? ".ts" : ".s" + std::to_string(n) + "p"; }

void write(std::ostream& out, int n, std::span<const double> f_ghz, const ColumnSource& source, const BandDescription& d) {
  require_input(n, f_ghz, d);
  header(out, n, f_ghz.size(), d);
  // Sized from export_bytes so that the storage announced to callers and the storage used stay
  // equal.
  std::vector<CD> block(export_bytes(n, d.block_columns) / sizeof(CD));
  for (const double f : f_ghz) write_frequency(out, n, f, source, d, block);
  if (d.version == Version::two_upper) out << "[End]\n";
}

void write_file(const std::string& name, int n, std::span<const double> f_ghz, const ColumnSource& source,
                const BandDescription& d) {
  // The checks inside write run after this object exists, but a refusal there, or an exception
  // from the source, leaves before commit.
  OutputFile file(name);
  write(file.stream(), n, f_ghz, source, d);
  file.commit();
}

}  // namespace files::touchstone_band
