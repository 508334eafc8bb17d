#pragma once
// The coupling-matrix file: the mutual admittance matrix of one array, its LU factors
// and row-interchange record, saved so that a later run can skip the element model and
// the factorisation. Fixed records of 18 little-endian bytes, numbered from 1:
//  - record 1, the header: NEL (INT16, bytes 0-1), zeros (2-7), GNORM (REAL32, 8-11),
//    FNORM (REAL32, 12-15), PIVSGN truncated to an INT16 (16-17);
//  - record (i-1)*NEL + j + 1 for column i and row j (rows within columns): YMUT(j,i)
//    (COMPLEX, bytes 0-7), YLU(j,i) (8-15), PIVREC(j) (INT16, 16-17).
// A file of NEL elements therefore holds NEL^2 + 1 records (18 874 386 bytes for 1024).

#include <span>
#include <string>

#include "files/output_file.hpp"
#include "files/record_layouts.hpp"
#include "numeric/complex_matrix.hpp"

namespace files {

inline constexpr std::size_t kMatrixRecordBytes = layout::matrix::kRecordBytes;

// Writes the file `name` (trailing blanks already removed) for a matrix of order `nel`:
// the leading nel x nel blocks of `ymut` and `ylu` and the first nel entries of `pivrec`
// (pivrec[j-1] = PIVREC(J)). The file is built in memory and renamed into place, so a
// failed write never leaves a half-written matrix under the user's name. A write
// failure throws FatalError naming the file; so does a name that is a symbolic link
// unless `links` is LinkPolicy::follow (the programs' dialogue).
void write_matrix_file(const std::string& name, int nel, float gnorm, float fnorm, float pivsgn,
                       const numeric::ComplexMatrix& ymut, const numeric::ComplexMatrix& ylu,
                       std::span<const int> pivrec, LinkPolicy links = LinkPolicy::refuse);

// What the header gives back besides the matrices (PIVSGN is not read back: the solves do
// not need it).
struct MatrixFileHeader {
  int nel;
  float gnorm;
  float fnorm;
};

// Reads the file `name` into the leading NEL x NEL blocks of `ymut` and `ylu` and the
// first NEL entries of `pivrec`, values copied bit for bit. Refuses with a FatalError
// naming the file and the problem: a missing file, a header NEL outside 1..1024, a file
// shorter than NEL^2 + 1 records, an FNORM that is not a positive number, a row
// interchange PIVREC(J) outside 1..NEL. Longer files are accepted (records left over
// from an earlier, larger matrix are ignored).
// Writes no report line: that is the caller's.
MatrixFileHeader read_matrix_file(const std::string& name, numeric::ComplexMatrix& ymut,
                                  numeric::ComplexMatrix& ylu, std::span<int> pivrec);

}  // namespace files
