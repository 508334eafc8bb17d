/*
 * Turns a factorised coupling matrix into one packed byte image and back, so that the order, both
 * matrices and the interchanges travel together. The writer fills the whole image before handing
 * it to the atomic replace; the reader loads the bytes first and checks size and header before it
 * touches the caller's storage. Both directions share the size formula and the storage check, and
 * walk the records in the same column-by-column order, so a change to one loop needs the same
 * change in the other.
 */
#include "files/matrix_file.hpp"

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "files/binary_file.hpp"
#include "files/file_kind.hpp"
#include "files/output_file.hpp"
#include "files/byte_order.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"

namespace files {
namespace {

// Order 2 gives 2 * 2 + 1 = 5 records, 90 bytes. The count is widened before it is squared, so the
// product is not formed in int.
std::size_t file_bytes(int nel) {
  const auto n = static_cast<std::size_t>(nel);
  return (n * n + 1) * kMatrixRecordBytes;
}

// The caller's storage must hold the whole matrix: a programming error otherwise.
void check_storage(int nel, const numeric::ComplexMatrix& ymut, const numeric::ComplexMatrix& ylu,
                   std::size_t pivrec_size) {
  if (nel > ymut.ldim() || nel > ylu.ldim() || static_cast<std::size_t>(nel) > pivrec_size) {
    throw std::invalid_argument("coupling-matrix file: storage for " + std::to_string(nel) +
                                " elements is too small");
  }
}

}  // namespace

void write_matrix_file(const std::string& name, int nel, float gnorm, float fnorm, float pivsgn,
                       const numeric::ComplexMatrix& ymut, const numeric::ComplexMatrix& ylu,
                       std::span<const int> pivrec, LinkPolicy links) {
  check_storage(nel, ymut, ylu, pivrec.size());
  std::vector<std::uint8_t> bytes;
  try {
    // The zero fill matters: header bytes 2-7 are never stored below and must be zero in the file.
    bytes.assign(file_bytes(nel), 0);
  } catch (const std::bad_alloc&) {
    throw FatalError("memory", name,
                     "Not enough memory to write the matrix file '" + name + "': its " + std::to_string(file_bytes(nel)) +
                         " bytes are built in memory");
  }
  std::span<std::uint8_t> all(bytes);

  using namespace layout::matrix;
  store_i16(all, kNel, nel);
  store_f32(all, kGnorm, gnorm);
  store_f32(all, kFnorm, fnorm);
  store_i16(all, kPivsgn, static_cast<std::int32_t>(pivsgn));  // +1 or -1, truncated towards zero

  // Starts just past the header and moves one record per entry. With nel = 3, column 2 row 1 is
  // record 5, at byte 18 + 3 * 18 = 72.
  std::size_t at = kMatrixRecordBytes;
  for (int i = 1; i <= nel; ++i) {
    // The pointer is taken anew for each column because the storage may have more rows than nel,
    // while the file holds the block without gaps.
    const numeric::Complex* m = ymut.column(i).data();
    const numeric::Complex* f = ylu.column(i).data();
    for (int j = 0; j < nel; ++j, at += kMatrixRecordBytes) {
      store_f32(all, at + kYmut, m[j].re);
      store_f32(all, at + kYmut + 4, m[j].im);
      store_f32(all, at + kYlu, f[j].re);
      store_f32(all, at + kYlu + 4, f[j].im);
      // Depends on the row alone, so the same nel values are repeated in every column.
      store_i16(all, at + kPivrec, pivrec[static_cast<std::size_t>(j)]);
    }
  }
  replace_file_atomically(name, bytes, links);
}

MatrixFileHeader read_matrix_file(const std::string& name, numeric::ComplexMatrix& ymut,
                                  numeric::ComplexMatrix& ylu, std::span<int> pivrec) {
  const std::vector<std::uint8_t> bytes = read_whole_file(name, most_bytes(FileKind::matrix, capacity::kElements));
  const std::span<const std::uint8_t> all(bytes);
  if (bytes.size() < kMatrixRecordBytes) {
    throw FatalError("read", name,
                     "Matrix file '" + name + "' is too short: it holds no complete header record of 18 bytes");
  }
  using namespace layout::matrix;
  const MatrixFileHeader header{load_i16(all, kNel), load_f32(all, kGnorm), load_f32(all, kFnorm)};
  // Must come before the size is computed: a count of -1 would wrap in file_bytes to 2 records, 36
  // bytes, and pass as a tiny file.
  if (header.nel < 1 || header.nel > capacity::kElements) {
    throw FatalError("format", name,
                     "Matrix file '" + name + "' announces " + std::to_string(header.nel) +
                         " elements; the programs take 1 to " + std::to_string(capacity::kElements));
  }
  const std::size_t needed = file_bytes(header.nel);
  if (bytes.size() < needed) {
    throw FatalError("read", name,
                     "Matrix file '" + name + "' is truncated: its header announces " + std::to_string(header.nel) +
                         " elements (" + std::to_string(needed) + " bytes) but it holds " +
                         std::to_string(bytes.size()) + " bytes");
  }
  // The negated comparison also catches NaN, which compares false with everything; isfinite then
  // stops infinity.
  if (!(header.fnorm > 0.0f) || !std::isfinite(header.fnorm)) {
    throw FatalError("format", name,
                     "Matrix file '" + name + "' gives the normalized frequency " + value_text(header.fnorm) +
                         "; it must be a positive number");
  }
  // The order is known only from the header, so the check waits until here, still ahead of the
  // first store.
  check_storage(header.nel, ymut, ylu, pivrec.size());

  std::size_t at = kMatrixRecordBytes;
  for (int i = 1; i <= header.nel; ++i) {
    numeric::Complex* m = ymut.column(i).data();
    numeric::Complex* f = ylu.column(i).data();
    for (int j = 0; j < header.nel; ++j, at += kMatrixRecordBytes) {
      m[j] = {load_f32(all, at + kYmut), load_f32(all, at + kYmut + 4)};
      f[j] = {load_f32(all, at + kYlu), load_f32(all, at + kYlu + 4)};
      // Each column overwrites these entries, so the last column's copy stands: records 8 to 10
      // for order 3.
      pivrec[static_cast<std::size_t>(j)] = load_i16(all, at + kPivrec);
    }
  }
  // The solves exchange entry J with entry PIVREC(J): a row number outside the matrix
  // would reach outside the currents, so such a file is refused.
  for (int j = 1; j <= header.nel; ++j) {
    // By now the matrices and pivrec are already overwritten, so after this refusal the caller
    // must not use them.
    const int row = pivrec[static_cast<std::size_t>(j - 1)];
    if (row < 1 || row > header.nel) {
      throw FatalError("format", name,
                       "Matrix file '" + name + "' is damaged: its row interchange " + std::to_string(j) + " names row " +
                           std::to_string(row) + " of a matrix of " + std::to_string(header.nel) + " rows");
    }
  }
  return header;
}

}  // namespace files
