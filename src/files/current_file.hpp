#pragma once
// The element-current file: the sampled edge currents of one array element model in
// 76-byte little-endian records. Record 1 is the header (point count, mode word, wave
// number, zeros); record k+1 holds point k: position (words 1-3), four reserved words,
// the electric current J (words 8-13) and the magnetic current M (words 14-19), each
// complex component as real part then imaginary part. The element model writes it; the
// set-up stage reads it back, or copies it for a later run.

#include <cstdint>
#include <string>
#include <vector>

#include "files/current_model.hpp"
#include "files/record_layouts.hpp"

namespace files {

inline constexpr std::size_t kCurrentRecordBytes = layout::current::kRecordBytes;

// Writes the header and one record per point from the start of the file, creating it if
// missing. Records of an earlier, longer file beyond the new ones stay in place (they are
// ignored by the reader, which takes only the count the header announces).
void write_current_file(const std::string& name, const CurrentModel& model);
// The bytes of that file: the header and one record per point (the whole file a front
// end writes through replace_file_atomically, so that no records of an earlier file stay).
std::vector<std::uint8_t> current_file_bytes(const CurrentModel& model);

// CURCOM: loads an element-current file into a current model. The wave number comes back
// bit for bit. Refused with a FatalError naming the file: a missing file, a header
// record missing, a point count that is negative or above 20000 (the capacity of the
// current model), or fewer point records than the header announces.
CurrentModel CURCOM(const std::string& name);

// CUREQU: copies the header and the point records 1..count+1 of `source` unchanged over
// the start of `destination` (created if missing); the destination's records beyond
// those stay as they were. A source shorter than its header announces is refused with a
// FatalError naming it, before anything is written.
void CUREQU(const std::string& source, const std::string& destination);

}  // namespace files
