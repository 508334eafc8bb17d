/*
 * Converts a CurrentModel to the bytes of an element-current file and back, and copies such files
 * record by record. CURCOM and CUREQU share header_count and require_records, which settle the
 * header and the length before any point is touched. CURCOM then decodes the points and checks
 * their values, whereas CUREQU passes the bytes on undecoded. current_file_bytes and the loop in
 * CURCOM mirror each other, so a change of layout has to be made in both.
 */
#include "files/current_file.hpp"

#include <cmath>
#include <span>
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

// Byte offsets within a point record. Real components follow each other at 4 bytes; complex ones
// at 8, with the imaginary part 4 bytes after the real part.
constexpr std::size_t kPositionAt = layout::current::kPosition;
constexpr std::size_t kElectricAt = layout::current::kElectric;
constexpr std::size_t kMagneticAt = layout::current::kMagnetic;

std::string records_text(long long n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

// The point count in the header record of a file's bytes.
int header_count(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  // Both the matrix test and the count below read header fields, so a complete header record is
  // required first.
  if (bytes.size() < kCurrentRecordBytes) {
    throw FatalError("read", name,
                     "Element current file '" + name + "' is too short: it holds no complete header record of 76 bytes");
  }
  // A coupling-matrix file holds its PIVSGN (+1 or -1) where this header holds zeros: read
  // as currents, its admittances would give a pattern of garbage, so it is refused.
  std::string why;
  if (header_fits(FileKind::matrix, bytes, why)) {
    throw FatalError("format", name,
                     "Element current file '" + name + "' is " + a_kind(FileKind::matrix) + " (its header gives " +
                         std::to_string(load_i16(bytes, layout::matrix::kNel)) +
                         " elements and a row-interchange sign): name the element-current file saved with the matrix");
  }
  // Returned unjudged, possibly negative: CURCOM refuses such a count, CUREQU copies nothing for
  // it.
  return load_i32(bytes, layout::current::kCount);
}

// records includes the header. The division drops an incomplete last record: 200 bytes hold 2
// records of 76 with 48 bytes left over, so a count of 2, which needs 3 records, is refused.
void require_records(const std::vector<std::uint8_t>& bytes, long long records, const std::string& name) {
  const long long present = static_cast<long long>(bytes.size() / kCurrentRecordBytes);
  if (present < records) {
    throw FatalError("read", name,
                     "Element current file '" + name + "' is truncated: its header announces " +
                         records_text(records) + " in all but it holds " + records_text(present));
  }
}

// A current or position that is not a finite number would turn every pattern value
// into a NaN, shown as a deep null: such a file is refused.
void check_finite(const CurrentModel& model, const std::string& name) {
  // k is the 0-based index; the message counts points from 1, as the file's description does.
  auto check = [&](float v, std::size_t k) {
    if (!std::isfinite(v)) {
      throw FatalError("format", name,
                       "Element current file '" + name + "' holds the value " + value_text(v) + " at current point " +
                           std::to_string(k + 1) + ", which is not a finite number");
    }
  };
  // Goes by the size of position alone and relies on electric and magnetic being equally long, as
  // CURCOM makes them.
  for (std::size_t k = 0; k < model.position.size(); ++k) {
    for (std::size_t i = 0; i < 3; ++i) {
      check(model.position[k][i], k);
      check(model.electric[k][i].re, k);
      check(model.electric[k][i].im, k);
      check(model.magnetic[k][i].re, k);
      check(model.magnetic[k][i].im, k);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> current_file_bytes(const CurrentModel& model) {
  // The negative count is tested first, since the casts after it would turn it into a huge size.
  // The vectors may be longer than count; the points beyond it are not written. A model that fails
  // is a mistake of the caller and not of a file, hence invalid_argument instead of FatalError.
  if (model.count < 0 || model.count > capacity::kCurrentPoints ||
      model.position.size() < static_cast<std::size_t>(model.count) ||
      model.electric.size() < static_cast<std::size_t>(model.count) ||
      model.magnetic.size() < static_cast<std::size_t>(model.count)) {
    throw std::invalid_argument("write_current_file: the current model holds fewer points than its count, or more than 20000");
  }
  const std::size_t points = static_cast<std::size_t>(model.count);
  // The zeros remain in the reserved words of each point record and in the rest of the header.
  std::vector<std::uint8_t> bytes((points + 1) * kCurrentRecordBytes, 0);
  std::span<std::uint8_t> all(bytes);
  store_i32(all, layout::current::kCount, model.count);
  store_i32(all, layout::current::kMode, model.mode);
  store_f32(all, layout::current::kWaveNumber, model.k);
  for (std::size_t k = 0; k < points; ++k) {
    // Point k, counted from 0, follows the header and so takes record index k + 1.
    auto r = all.subspan((k + 1) * kCurrentRecordBytes, kCurrentRecordBytes);
    for (std::size_t i = 0; i < 3; ++i) {
      store_f32(r, kPositionAt + 4 * i, model.position[k][i]);
      store_f32(r, kElectricAt + 8 * i, model.electric[k][i].re);
      // For i = 2 this is offset 8 * 2 + 4 = 20, the last of the six words of the electric
      // current.
      store_f32(r, kElectricAt + 8 * i + 4, model.electric[k][i].im);
      store_f32(r, kMagneticAt + 8 * i, model.magnetic[k][i].re);
      store_f32(r, kMagneticAt + 8 * i + 4, model.magnetic[k][i].im);
    }
  }
  return bytes;
}

void write_current_file(const std::string& name, const CurrentModel& model) {
  // The bytes are complete before the file is opened, so a model that is refused leaves an
  // existing file untouched.
  overwrite_file_start(name, current_file_bytes(model));
}

CurrentModel CURCOM(const std::string& name) {
  const std::vector<std::uint8_t> bytes = read_whole_file(name, most_bytes(FileKind::current, capacity::kElements));
  const int count = header_count(bytes, name);
  // Checked before the vectors are sized, so a garbage count cannot ask for a huge allocation. A
  // count of 0 is valid and gives a model without points.
  if (count < 0 || count > capacity::kCurrentPoints) {
    throw FatalError("format", name,
                     "Element current file '" + name + "' announces " + std::to_string(count) +
                         " current points; an element model holds 0 to " + std::to_string(capacity::kCurrentPoints));
  }
  // The decoding loop takes its subspans without further checks and depends on this one.
  require_records(bytes, static_cast<long long>(count) + 1, name);

  CurrentModel model;
  model.count = count;
  model.mode = load_i32(bytes, layout::current::kMode);
  model.k = load_f32(bytes, layout::current::kWaveNumber);  // the integer word, bit for bit
  // Every element model has a positive wave number: a header of zeros (/dev/zero, a file
  // of another kind) would give no field at all, shown as a deep null everywhere.
  if (!(model.k > 0.0f) || !std::isfinite(model.k)) {
    // A NaN wave number also ends here, because the negated comparison is true for it.
    throw FatalError("format", name,
                     "Element current file '" + name + "' gives the wave number " + value_text(model.k) +
                         " in its header; an element model has a positive one");
  }
  model.position.resize(static_cast<std::size_t>(count));
  model.electric.resize(static_cast<std::size_t>(count));
  model.magnetic.resize(static_cast<std::size_t>(count));
  const std::span<const std::uint8_t> all(bytes);
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    const auto r = all.subspan((k + 1) * kCurrentRecordBytes, kCurrentRecordBytes);
    for (std::size_t i = 0; i < 3; ++i) {
      model.position[k][i] = load_f32(r, kPositionAt + 4 * i);
      model.electric[k][i] = {load_f32(r, kElectricAt + 8 * i), load_f32(r, kElectricAt + 8 * i + 4)};
      model.magnetic[k][i] = {load_f32(r, kMagneticAt + 8 * i), load_f32(r, kMagneticAt + 8 * i + 4)};
    }
  }
  check_finite(model, name);
  return model;
}

// The source is read completely and closed before the destination is opened, so both names may
// even denote the same file. Wave number, capacity and point values are not examined here; CURCOM
// does that when it loads the copy.
void CUREQU(const std::string& source, const std::string& destination) {
  const std::vector<std::uint8_t> bytes = read_whole_file(source, most_bytes(FileKind::current, capacity::kElements));
  // Widened before the 1 is added, so the largest 32-bit count does not overflow.
  const long long records = static_cast<long long>(header_count(bytes, source)) + 1;
  // A count below zero copies nothing, as a record loop from 1 to count+1 would.
  const long long copied = records > 0 ? records : 0;
  require_records(bytes, copied, source);
  // A count of 2 copies 3 * 76 = 228 bytes and a count of 0 the header alone. With a negative
  // count no bytes are written, but a missing destination is still created.
  overwrite_file_start(destination,
                       std::span<const std::uint8_t>(bytes).first(static_cast<std::size_t>(copied) * kCurrentRecordBytes));
}

}  // namespace files
