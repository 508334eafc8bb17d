/*
 * Decides from raw bytes which of three record-based formats a file has. detect runs header_fits
 * for each kind, gathering the kinds that pass and the reasons of those that fail. When several
 * pass, size_matches narrows the list, and only a single exact match settles the tie. The result
 * carries either a kind or an explanation, not both. size_matches reads the count without a length
 * check of its own, so it must run only on kinds that header_fits has accepted.
 */
#include "detect.hpp"

#include <cmath>

#include "files/byte_order.hpp"
#include "files/record_layouts.hpp"
#include "numeric/capacities.hpp"

namespace tools::dump {
namespace {

namespace array = files::layout::array;
namespace matrix = files::layout::matrix;
namespace current = files::layout::current;

// Whether the size is exactly that of a complete file of `kind` with the header's count.
bool size_matches(Kind kind, const std::vector<std::uint8_t>& b) {
  const std::span<const std::uint8_t> s(b);
  switch (kind) {
    case Kind::array:
      // The count leaves out the header, hence the + 1: 16 elements need 17 * 68 = 1156 bytes.
      // header_fits has already ruled out a negative count, which the cast would turn into a huge
      // one.
      return b.size() == (static_cast<std::size_t>(files::load_i16(s, array::kNel)) + 1) * array::kRecordBytes;
    case Kind::matrix: {
      const auto n = static_cast<std::size_t>(files::load_i16(s, matrix::kNel));
      // One record per matrix position plus the header: an order of 3 needs (9 + 1) * 18 = 180
      // bytes.
      return b.size() == (n * n + 1) * matrix::kRecordBytes;
    }
    case Kind::current:
      return b.size() == (static_cast<std::size_t>(files::load_i32(s, current::kCount)) + 1) * current::kRecordBytes;
  }
  return false;
}

}  // namespace

bool header_fits(Kind kind, const std::vector<std::uint8_t>& b, std::string& why) {
  const std::span<const std::uint8_t> s(b);
  switch (kind) {
    case Kind::array: {
      // The length test comes before the loads, which need a whole header. The comma operator
      // stores the reason in why and then returns false.
      if (b.size() < array::kRecordBytes) return why = "shorter than one 68-byte header record", false;
      const int nel = files::load_i16(s, array::kNel);
      const float f = files::load_f32(s, array::kFrequency);
      if (nel < 1 || nel > capacity::kElements) return why = "element count " + std::to_string(nel) + " is not 1 to 1024", false;
      // A frequency from 1 kHz to 1000 THz; the bytes of another kind of file rarely make one.
      if (!(f >= 1e-6f && f <= 1e6f)) return why = "file frequency " + plain(f) + " GHz is not a plausible frequency", false;
      return true;
    }
    case Kind::matrix: {
      if (b.size() < matrix::kRecordBytes) return why = "shorter than one 18-byte header record", false;
      const int nel = files::load_i16(s, matrix::kNel);
      const int pivsgn = files::load_i16(s, matrix::kPivsgn);
      if (nel < 1 || nel > capacity::kElements) return why = "element count " + std::to_string(nel) + " is not 1 to 1024", false;
      if (pivsgn != 1 && pivsgn != -1) return why = "PIVSGN " + std::to_string(pivsgn) + " is not +1 or -1", false;
      if (!std::isfinite(files::load_f32(s, matrix::kGnorm)) || !std::isfinite(files::load_f32(s, matrix::kFnorm))) {
        return why = "GNORM or FNORM is not a finite number", false;
      }
      return true;
    }
    case Kind::current: {
      if (b.size() < current::kRecordBytes) return why = "shorter than one 76-byte header record", false;
      const int count = files::load_i32(s, current::kCount);
      const int mode = files::load_i32(s, current::kMode);
      const float k = files::load_f32(s, current::kWaveNumber);
      // Zero passes here, unlike the element counts above: a header with no points after it still
      // fits.
      if (count < 0 || count > capacity::kCurrentPoints) {
        return why = "point count " + std::to_string(count) + " is not 0 to 20000", false;
      }
      if (mode < -1000 || mode > 1000) return why = "mode word " + std::to_string(mode) + " is not a small number", false;
      // The negated comparison also rejects NaN, which compares false with everything; isfinite is
      // left to reject infinity.
      if (!(k > 0.0f) || !std::isfinite(k)) return why = "wave number " + plain(k) + " is not a positive number", false;
      return true;
    }
  }
  return false;
}

Detection detect(const std::vector<std::uint8_t>& bytes) {
  std::vector<Kind> fitting;
  std::string reasons;
  for (Kind k : {Kind::array, Kind::matrix, Kind::current}) {
    std::string why;
    if (header_fits(k, bytes, why)) fitting.push_back(k);
    else reasons += std::string(reasons.empty() ? "" : "; ") + "not " + a_kind(k) + ": " + why;
  }
  // Size only breaks ties. A lone fitting header is accepted whatever the size, so truncated or
  // overlong files are still recognised.
  if (fitting.size() > 1) {
    std::vector<Kind> exact;
    for (Kind k : fitting)
      if (size_matches(k, bytes)) exact.push_back(k);
    // With no exact match, or several, the list stays whole and the explanation below names every
    // candidate.
    if (exact.size() == 1) fitting = exact;
  }
  Detection d;
  if (fitting.size() == 1) {
    d.kind = fitting.front();
  } else if (fitting.empty()) {
    d.explanation = reasons;
  } else {
    d.explanation = "the header fits more than one kind (";
    for (std::size_t i = 0; i < fitting.size(); ++i) d.explanation += std::string(i ? ", " : "") + kind_name(fitting[i]);
    d.explanation += ")";
  }
  return d;
}

}  // namespace tools::dump
