/*
 * Judges raw bytes against three fixed-record layouts, each a header record followed by as many
 * records as its count calls for. detect_kind tries the header checks for every kind and turns to
 * the exact size only when several headers fit. The size functions use the same
 * header-plus-records arithmetic, one from the count in the bytes and the other from the largest
 * count allowed. Nothing here opens a file or throws a FatalError: a misfit comes back as text for
 * the caller's message.
 */
#include "files/file_kind.hpp"

#include <cmath>
#include <vector>

#include "files/byte_order.hpp"
#include "files/fatal_error.hpp"
#include "files/record_layouts.hpp"
#include "numeric/capacities.hpp"

namespace files {
namespace {

namespace array = layout::array;
namespace matrix = layout::matrix;
namespace current = layout::current;

}  // namespace

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::array: return "array definition file";
    case FileKind::matrix: return "coupling-matrix file";
    case FileKind::current: return "element-current file";
  }
  return "";
}

std::string a_kind(FileKind kind) { return std::string(kind == FileKind::matrix ? "a " : "an ") + kind_name(kind); }

// The count is taken as it stands, without the range checks of header_fits, so the result is a
// size to compare with and no proof that the header is sound.
std::size_t complete_size(FileKind kind, std::span<const std::uint8_t> s) {
  switch (kind) {
    case FileKind::array:
      if (s.size() < array::kRecordBytes) return 0;
      // The cast through the unsigned 16-bit type keeps a negative count from being sign-extended
      // into a huge size: -1 counts as 65535. A count of 3 gives 4 records of 68 bytes, 272 in
      // all.
      return (static_cast<std::size_t>(static_cast<std::uint16_t>(load_i16(s, array::kNel))) + 1) * array::kRecordBytes;
    case FileKind::matrix: {
      if (s.size() < matrix::kRecordBytes) return 0;
      const auto n = static_cast<std::size_t>(static_cast<std::uint16_t>(load_i16(s, matrix::kNel)));
      // One record per matrix entry plus the header: 2 elements give 5 records of 18 bytes, 90 in
      // all.
      return (n * n + 1) * matrix::kRecordBytes;
    }
    case FileKind::current:
      if (s.size() < current::kRecordBytes) return 0;
      return (static_cast<std::size_t>(static_cast<std::uint32_t>(load_i32(s, current::kCount))) + 1) *
             current::kRecordBytes;
  }
  return 0;
}

bool header_fits(FileKind kind, std::span<const std::uint8_t> s, std::string& why) {
  switch (kind) {
    case FileKind::array: {
      // The comma expression sets the reason and yields false in one return. On success `why` is
      // left untouched. The size test comes first because the loads below need a whole header
      // record.
      if (s.size() < array::kRecordBytes) return why = "shorter than one 68-byte header record", false;
      const int nel = load_i16(s, array::kNel);
      const float f = load_f32(s, array::kFrequency);
      if (nel < 1 || nel > capacity::kElements) return why = "element count " + std::to_string(nel) + " is not 1 to 1024", false;
      // A frequency from 1 kHz to 1000 THz; the bytes of another kind of file rarely make one.
      if (!(f >= 1e-6f && f <= 1e6f)) return why = "file frequency " + value_text(f) + " GHz is not a plausible frequency", false;
      return true;
    }
    case FileKind::matrix: {
      if (s.size() < matrix::kRecordBytes) return why = "shorter than one 18-byte header record", false;
      const int nel = load_i16(s, matrix::kNel);
      const int pivsgn = load_i16(s, matrix::kPivsgn);
      if (nel < 1 || nel > capacity::kElements) return why = "element count " + std::to_string(nel) + " is not 1 to 1024", false;
      if (pivsgn != 1 && pivsgn != -1) return why = "PIVSGN " + std::to_string(pivsgn) + " is not +1 or -1", false;
      if (!std::isfinite(load_f32(s, matrix::kGnorm)) || !std::isfinite(load_f32(s, matrix::kFnorm))) {
        return why = "GNORM or FNORM is not a finite number", false;
      }
      return true;
    }
    case FileKind::current: {
      if (s.size() < current::kRecordBytes) return why = "shorter than one 76-byte header record", false;
      const int count = load_i32(s, current::kCount);
      const int mode = load_i32(s, current::kMode);
      const float k = load_f32(s, current::kWaveNumber);
      // Zero points is accepted, unlike zero elements in the other two kinds: such a file is the
      // header record alone.
      if (count < 0 || count > capacity::kCurrentPoints) {
        return why = "point count " + std::to_string(count) + " is not 0 to 20000", false;
      }
      if (mode < -1000 || mode > 1000) return why = "mode word " + std::to_string(mode) + " is not a small number", false;
      // Written as !(k > 0) so that a NaN, which fails every comparison, is refused too; infinity
      // passes that test and needs the second one.
      if (!(k > 0.0f) || !std::isfinite(k)) return why = "wave number " + value_text(k) + " is not a positive number", false;
      return true;
    }
  }
  return false;
}

KindDetection detect_kind(std::span<const std::uint8_t> bytes) {
  std::vector<FileKind> fitting;
  std::string reasons;
  for (FileKind k : {FileKind::array, FileKind::matrix, FileKind::current}) {
    std::string why;
    if (header_fits(k, bytes, why)) fitting.push_back(k);
    else reasons += std::string(reasons.empty() ? "" : "; ") + "not " + a_kind(k) + ": " + why;
  }
  if (fitting.size() > 1) {
    std::vector<FileKind> exact;
    for (FileKind k : fitting)
      if (complete_size(k, bytes) == bytes.size()) exact.push_back(k);
    // The tie is broken only by a single exact match. With none, as when extra bytes follow the
    // records, or with several, the list stays whole and the kind is reported as ambiguous.
    if (exact.size() == 1) fitting = exact;
  }
  KindDetection d;
  if (fitting.size() == 1) {
    d.kind = fitting.front();
  } else if (fitting.empty()) {
    // Holds one reason per kind, joined by semicolons; an empty input gives three "shorter than"
    // reasons.
    d.explanation = reasons;
  } else {
    d.explanation = "the header fits more than one kind (";
    for (std::size_t i = 0; i < fitting.size(); ++i) d.explanation += std::string(i ? ", " : "") + kind_name(fitting[i]);
    d.explanation += ")";
  }
  return d;
}

std::size_t most_bytes(FileKind kind, int max_elements) {
  switch (kind) {
    case FileKind::array: return (static_cast<std::size_t>(max_elements) + 1) * array::kRecordBytes;
    case FileKind::matrix: {
      // `max_elements` plays no part here: the bound is that of 1024 elements, 18 874 386 bytes,
      // whatever the caller passes.
      const auto n = static_cast<std::size_t>(capacity::kElements);
      return (n * n + 1) * matrix::kRecordBytes;
    }
    case FileKind::current: return (static_cast<std::size_t>(capacity::kCurrentPoints) + 1) * current::kRecordBytes;
  }
  return 0;
}

}  // namespace files
