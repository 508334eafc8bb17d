/*
 * Converts between the bytes of array definition records and ArrayFile objects. open and in_memory
 * both fill the same state: the count, the frequency and a vector of raw records with the header
 * at index 0. Positions and coefficients are not kept separately; element() decodes them from
 * those records on demand, while adjusted_copy passes the raw records on, so bytes that no field
 * uses survive. open validates in a fixed order, each check relying on the ones before it, and
 * find_coincident_elements works on the decoded positions of an array from either source.
 */
#include "files/array_file.hpp"

#include <algorithm>
#include <cmath>

#include "files/binary_file.hpp"
#include "files/file_kind.hpp"
#include "files/output_file.hpp"
#include "files/byte_order.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"

namespace files {
namespace {

// A position beyond the bound, or a value that is not a number, would carry infinities
// and NaNs into the matrix, the currents and the patterns: such a file is refused.
void check_element(const std::string& name, int i, const ArrayElement& e) {
  for (const float p : {e.x, e.y, e.z}) {
    // Written as a negated <= because each comparison with a NaN is false: the NaN is refused here
    // together with infinities and far positions, while fabs(p) > limit would let it through.
    if (!(std::fabs(p) <= capacity::kLargestPositionRadians)) {
      throw FatalError("format", name,
                       "Array file '" + name + "' places element " + std::to_string(i) + " at " + value_text(p) +
                           " radians; positions are taken up to " +
                           value_text(capacity::kLargestPositionRadians) + " radians");
    }
  }
  // Coefficients have no bound on their size, only the demand that both parts are finite.
  for (const float c : {e.coefficient.re, e.coefficient.im}) {
    if (!std::isfinite(c)) {
      throw FatalError("format", name,
                       "Array file '" + name + "' gives element " + std::to_string(i) + " the coefficient value " +
                           value_text(c) + ", which is not a finite number");
    }
  }
}

}  // namespace

ArrayFile ArrayFile::open(const std::string& name, int max_elements) {
  const std::vector<std::uint8_t> bytes = read_whole_file(name, most_bytes(FileKind::array, max_elements));
  ArrayFile file;
  file.name_ = name;
  // The header fields lie within the first 68 bytes, so this test has to come before they are
  // loaded.
  if (bytes.size() < kArrayRecordBytes) {
    throw FatalError("format", name,
                     "Array file '" + name + "' is too short: it holds no complete header record of 68 bytes");
  }
  file.nel_ = load_i16(bytes, layout::array::kNel);
  file.frequency_ = load_f32(bytes, layout::array::kFrequency);
  // The file stores the count as INT16, so a file never announces more than 32767 elements however
  // large max_elements is.
  if (file.nel_ < 1 || file.nel_ > max_elements) {
    throw FatalError("format", name,
                     "Array file '" + name + "' announces " + std::to_string(file.nel_) +
                         " elements; the programs take 1 to " + std::to_string(max_elements));
  }
  // The negated > catches zero, negative values and NaN, and isfinite catches infinity. The range
  // test below could not replace this one: a NaN is neither below the lowest nor above the highest
  // frequency and would pass it.
  if (!(file.frequency_ > 0.0f) || !std::isfinite(file.frequency_)) {
    throw FatalError("format", name,
                     "Array file '" + name + "' gives no positive frequency in its header: the element positions "
                     "cannot be placed");
  }
  if (file.frequency_ < capacity::kLowestFrequencyGHz || file.frequency_ > capacity::kHighestFrequencyGHz) {
    throw FatalError("format", name,
                     "Array file '" + name + "' gives the frequency " + value_text(file.frequency_) +
                         " GHz; the programs take " + value_text(capacity::kLowestFrequencyGHz) + " to " +
                         value_text(capacity::kHighestFrequencyGHz) + " GHz");
  }
  // One record more than the elements, for the header: NEL = 3 needs (3 + 1) * 68 = 272 bytes. A
  // longer file is accepted, and the loop below copies just these records.
  const std::size_t needed = (static_cast<std::size_t>(file.nel_) + 1) * kArrayRecordBytes;
  if (bytes.size() < needed) {
    throw FatalError("format", name,
                     "Array file '" + name + "' is truncated: its header announces " + std::to_string(file.nel_) +
                         " elements (" + std::to_string(needed) + " bytes) but it holds " +
                         std::to_string(bytes.size()) + " bytes");
  }
  file.records_.resize(static_cast<std::size_t>(file.nel_) + 1);
  for (std::size_t r = 0; r < file.records_.size(); ++r) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(r * kArrayRecordBytes), kArrayRecordBytes,
                file.records_[r].begin());
  }
  // Runs once records_ is filled, since element() decodes from it. The numbers are 1-based, as the
  // messages show them.
  for (int i = 1; i <= file.nel_; ++i) check_element(name, i, file.element(i));
  return file;
}

ArrayFile ArrayFile::in_memory(const std::string& name, float frequency_ghz, std::span<const ArrayElement> elements) {
  ArrayFile file;
  file.name_ = name;
  file.nel_ = static_cast<int>(elements.size());
  file.frequency_ = frequency_ghz;
  // Zero-filled first, so the bytes that no store below touches are zero, as in write_array_file.
  file.records_.assign(elements.size() + 1, ArrayRecord{});
  // The frequency is kept twice, in frequency_ for the accessor and in the header record for
  // adjusted_copy, which sees only the records.
  store_f32(file.records_[0], layout::array::kFrequency, frequency_ghz);
  // The header's count where an INT16 holds it: the records are then write_array_file's,
  // and an adjusted copy has the bytes of the file's.
  if (elements.size() <= static_cast<std::size_t>(INT16_MAX))
    store_i16(file.records_[0], layout::array::kNel, static_cast<std::int32_t>(elements.size()));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // elements is 0-based and record 0 is the header, so elements[0] goes into records_[1].
    ArrayRecord& r = file.records_[i + 1];
    store_f32(r, layout::array::kX, elements[i].x);
    store_f32(r, layout::array::kY, elements[i].y);
    store_f32(r, layout::array::kZ, elements[i].z);
    store_f32(r, layout::array::kCoefficientRe, elements[i].coefficient.re);
    store_f32(r, layout::array::kCoefficientIm, elements[i].coefficient.im);
  }
  return file;
}

// Element i sits in record i + 1. An i above NEL makes the at() in record() throw, but i = 0 would
// decode the header as if it were an element, so callers count from 1.
ArrayElement ArrayFile::element(int i) const {
  const ArrayRecord& r = record(i + 1);
  using namespace layout::array;
  return {load_f32(r, kX), load_f32(r, kY), load_f32(r, kZ), {load_f32(r, kCoefficientRe), load_f32(r, kCoefficientIm)}};
}

// Sorts element indices rather than comparing all pairs, which keeps large arrays affordable. Only
// x and y count, z is ignored. With elements 1 to 5 at A, B, C, B, A and A < B < C, the sorted
// order is 1, 5, 2, 4, 3; the runs offer (1, 5) and (2, 4), and (1, 5) is returned because its
// first element has the lower number.
std::optional<std::pair<int, int>> find_coincident_elements(const ArrayFile& array) {
  const int n = array.element_count();
  std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    const ArrayElement e = array.element(i);
    x[static_cast<std::size_t>(i - 1)] = e.x;
    y[static_cast<std::size_t>(i - 1)] = e.y;
  }
  // Sorted by position (then number), equal positions stand together: the answer is the
  // run of equal positions whose first element comes first, its first two elements. A
  // position that is not a number equals none (nor does it sort), so it is left out.
  std::vector<std::size_t> order;
  order.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!std::isnan(x[i]) && !std::isnan(y[i])) order.push_back(i);
  // The index as last key puts the two lowest numbers of a run at its head; std::sort alone
  // promises no order among equal positions.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (x[a] != x[b]) return x[a] < x[b];
    if (y[a] != y[b]) return y[a] < y[b];
    return a < b;
  });
  std::optional<std::pair<int, int>> first;
  // Written as k + 1 < size because size() - 1 would wrap around for an empty order.
  for (std::size_t k = 0; k + 1 < order.size(); ++k) {
    const std::size_t a = order[k], b = order[k + 1];
    // A run of elements 2, 5 and 7 offers just its head pair (2, 5); the pair (5, 7) is passed
    // over.
    const bool run_start = k == 0 || x[order[k - 1]] != x[a] || y[order[k - 1]] != y[a];
    if (run_start && x[a] == x[b] && y[a] == y[b] && (!first || static_cast<int>(a + 1) < first->first))
      first = std::pair(static_cast<int>(a + 1), static_cast<int>(b + 1));
  }
  return first;
}

// coefficients must hold at least element_count() values, as it is indexed without a bounds check.
std::vector<std::uint8_t> adjusted_copy(const ArrayFile& source, std::span<const numeric::Complex> coefficients) {
  const int nel = source.element_count();
  std::vector<std::uint8_t> bytes((static_cast<std::size_t>(nel) + 1) * kArrayRecordBytes);
  for (int n = 1; n <= nel + 1; ++n) {
    // A copy of the record, so the source array keeps its own coefficients.
    ArrayRecord r = source.record(n);
    if (n > 1) {
      // Record 2 is element 1, whose coefficient has index 0, hence n - 2.
      const numeric::Complex c = coefficients[static_cast<std::size_t>(n - 2)];
      store_f32(r, layout::array::kCoefficientRe, c.re);
      store_f32(r, layout::array::kCoefficientIm, c.im);
    }
    std::copy(r.begin(), r.end(), bytes.begin() + static_cast<std::ptrdiff_t>((n - 1) * kArrayRecordBytes));
  }
  return bytes;
}

void write_adjusted_copy(const ArrayFile& source, std::span<const numeric::Complex> coefficients,
                         const std::string& name) {
  overwrite_file_start(name, adjusted_copy(source, coefficients));
}

void write_array_file(const std::string& name, float frequency_ghz, std::span<const ArrayElement> elements) {
  std::vector<std::uint8_t> bytes((elements.size() + 1) * kArrayRecordBytes, 0);
  std::span<std::uint8_t> all(bytes);
  store_i16(all, layout::array::kNel, static_cast<std::int32_t>(elements.size()));
  store_f32(all, layout::array::kFrequency, frequency_ghz);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    auto r = all.subspan((i + 1) * kArrayRecordBytes, kArrayRecordBytes);
    store_f32(r, layout::array::kX, elements[i].x);
    store_f32(r, layout::array::kY, elements[i].y);
    store_f32(r, layout::array::kZ, elements[i].z);
    store_f32(r, layout::array::kCoefficientRe, elements[i].coefficient.re);
    store_f32(r, layout::array::kCoefficientIm, elements[i].coefficient.im);
  }
  // Replaces the file as a whole, so unlike write_adjusted_copy it leaves no tail of an earlier,
  // longer file.
  replace_file_atomically(name, bytes);
}

}  // namespace files
