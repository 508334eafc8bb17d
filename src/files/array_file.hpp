#pragma once
// The array definition file: 68-byte little-endian records. Record 1 is the header
// (element count NEL as INT16 in bytes 0-1, file frequency in GHz as REAL32 in bytes 4-7);
// record i+1 describes element i: x, y, z in radians of free-space phase at the file
// frequency (bytes 0-11) and the complex feeding coefficient (bytes 12-19). All other
// bytes are not used and are carried unchanged into an adjusted copy.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "files/record_layouts.hpp"
#include "numeric/capacities.hpp"
#include "numeric/complex.hpp"

namespace files {

inline constexpr std::size_t kArrayRecordBytes = layout::array::kRecordBytes;
using ArrayRecord = std::array<std::uint8_t, kArrayRecordBytes>;

struct ArrayElement {
  float x = 0.0f;  // radians at the file frequency
  float y = 0.0f;
  float z = 0.0f;
  numeric::Complex coefficient;
};

class ArrayFile {
 public:
  // Opens an existing file and checks that its header NEL lies in 1..max_elements (the
  // programs' 1024 unless a batch front end takes more), that its frequency is a positive
  // number within the frequency bounds of capacities.hpp, that the file holds the header
  // and NEL element records, that every position is a number within the position bound
  // and every coefficient a finite number; anything else is refused with a FatalError
  // naming the file, the element and the value. Records beyond NEL+1 are ignored.
  static ArrayFile open(const std::string& name, int max_elements = capacity::kElements);

  // An array held in memory only, as a batch front end builds it: the records
  // write_array_file would write, with no element limit but memory (beyond 32767 the
  // header's INT16 count is not stored; element_count() gives the true N). `name` labels
  // it in messages.
  static ArrayFile in_memory(const std::string& name, float frequency_ghz, std::span<const ArrayElement> elements);

  const std::string& name() const { return name_; }
  int element_count() const { return nel_; }
  float frequency_ghz() const { return frequency_; }
  // Element i, 1 <= i <= NEL.
  ArrayElement element(int i) const;
  // Record n, 1 <= n <= NEL+1, as stored.
  const ArrayRecord& record(int n) const { return records_.at(static_cast<std::size_t>(n - 1)); }

 private:
  std::string name_;
  int nel_ = 0;
  float frequency_ = 0.0f;
  std::vector<ArrayRecord> records_;  // header and NEL element records
};

// The first two elements (by element number) that stand at the same x, y position, if
// any: the coupling between two coincident elements is not defined.
std::optional<std::pair<int, int>> find_coincident_elements(const ArrayFile& array);

// The adjusted copy: the header and the first NEL element records of `source`, with
// bytes 12-19 of element record i replaced by coefficients[i-1] (REAL32, exactly as
// given) and every other byte copied. The front ends write it whole
// (replace_file_atomically); the programs with write_adjusted_copy, which overwrites an
// existing file from its start, as their records are written one by one.
std::vector<std::uint8_t> adjusted_copy(const ArrayFile& source, std::span<const numeric::Complex> coefficients);
void write_adjusted_copy(const ArrayFile& source, std::span<const numeric::Complex> coefficients,
                         const std::string& name);

// Writes a new array definition file from the frequency and the elements; unused bytes
// are zero. Used by the tools and the tests.
void write_array_file(const std::string& name, float frequency_ghz, std::span<const ArrayElement> elements);

}  // namespace files
