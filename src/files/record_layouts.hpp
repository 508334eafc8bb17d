#pragma once
// Where each value stands in the records of the three binary files: record sizes and the
// byte offset of every field, little-endian. The readers and writers of the programs and
// the companion tools (arraydump, mkarray) take their positions from here.

#include <cstddef>

namespace files::layout {

// The array definition file: a header record, then one record per element.
namespace array {
inline constexpr std::size_t kRecordBytes = 68;
// Header record.
inline constexpr std::size_t kNel = 0;        // element count, INT16
inline constexpr std::size_t kFrequency = 4;  // file frequency in GHz, REAL32
// Element record: position in radians of free-space phase at the file frequency, then
// the complex feeding coefficient, each a REAL32. The bytes from kUsedBytes on are not used.
inline constexpr std::size_t kX = 0;
inline constexpr std::size_t kY = 4;
inline constexpr std::size_t kZ = 8;
inline constexpr std::size_t kCoefficientRe = 12;
inline constexpr std::size_t kCoefficientIm = 16;
inline constexpr std::size_t kUsedBytes = 20;
}  // namespace array

// The coupling-matrix file: a header record, then one record per matrix entry (column by
// column, rows within columns).
namespace matrix {
inline constexpr std::size_t kRecordBytes = 18;
// Header record; bytes 2-7 are zero.
inline constexpr std::size_t kNel = 0;     // element count, INT16
inline constexpr std::size_t kGnorm = 8;   // REAL32
inline constexpr std::size_t kFnorm = 12;  // REAL32
inline constexpr std::size_t kPivsgn = 16; // INT16
// Entry record: YMUT(j,i) and YLU(j,i), each real part then imaginary part (REAL32), and
// PIVREC(j) (INT16).
inline constexpr std::size_t kYmut = 0;
inline constexpr std::size_t kYlu = 8;
inline constexpr std::size_t kPivrec = 16;
}  // namespace matrix

// The element-current file: a header record, then one record per current point.
namespace current {
inline constexpr std::size_t kRecordBytes = 76;
// Header record; the bytes from kHeaderUsedBytes on are zero.
inline constexpr std::size_t kCount = 0;       // point count, INT32
inline constexpr std::size_t kMode = 4;        // mode word, INT32
inline constexpr std::size_t kWaveNumber = 8;  // REAL32, rad/m
inline constexpr std::size_t kHeaderUsedBytes = 12;
// Point record: position (3 REAL32), four reserved words, the electric current J and the
// magnetic current M (3 complex components each, real part then imaginary part, REAL32).
inline constexpr std::size_t kPosition = 0;
inline constexpr std::size_t kReserved = 12;
inline constexpr std::size_t kElectric = 28;
inline constexpr std::size_t kMagnetic = 52;
}  // namespace current

}  // namespace files::layout
