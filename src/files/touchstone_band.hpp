#pragma once
// An N-port over a band as one Touchstone file in ohms: S-parameters against one port
// impedance (50 ohm by default) at every frequency, real and imaginary parts.
//  - Touchstone 1 (".s<N>p", "# GHZ S RI R 50"): per frequency the full matrix, row by row,
//    four entries to a line (two ports in the format's order 11 21 12 22);
//  - Touchstone 2 (".ts", "[Version] 2.0", "[Matrix Format] Upper"): per frequency row i
//    from its diagonal on, half the text for a large N.
// The writer never holds the matrix: it asks its source for a block of columns j0..j1 at
// one frequency at a time and writes them out. A row of a reciprocal network is its
// column (S = S^T), which is what lets both forms be written from columns; the networks
// written here (the patch array in ohms) are reciprocal, and the source must be.
// Values in 17 significant digits. Frequencies in GHz.

#include <complex>
#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string>

namespace files::touchstone_band {

enum class Version { one, two_upper };

// Columns j0..j1 (from 0, both included) of the n x n S at f_ghz into `out`, column-major
// (entry (i, j) at [(j - j0) n + i]).
using ColumnSource = std::function<void(double f_ghz, int j0, int j1, std::span<std::complex<double>> out)>;

struct BandDescription {
  std::string source;          // a few words on what the network is (a comment line)
  double port_ohm = 50.0;      // the reference impedance of every port
  Version version = Version::one;
  int block_columns = 64;      // columns asked of the source at once
};

// The storage the export holds besides its source: one block of columns (bytes).
std::size_t export_bytes(int n, int block_columns);

// The file extension for n ports in `version`: ".s<n>p" or ".ts".
std::string extension(int n, Version version);

// Writes the file to `out` as it goes. Throws std::invalid_argument for no ports, no
// frequencies, frequencies that are not positive and increasing, a port impedance that is
// not positive or a block of fewer than one column.
void write(std::ostream& out, int n, std::span<const double> f_ghz, const ColumnSource& source,
           const BandDescription& d);

// The same into the file `name`, written under a temporary name and renamed when whole
// (files/output_file.hpp).
void write_file(const std::string& name, int n, std::span<const double> f_ghz, const ColumnSource& source,
                const BandDescription& d);

}  // namespace files::touchstone_band
