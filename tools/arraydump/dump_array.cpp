// Dump of an array definition file: 68-byte records, header (NEL, file frequency) and one
// record per element (x, y, z in radians, complex feeding coefficient).
#include <cmath>
#include <numbers>

#include "dump.hpp"
#include "files/array_file.hpp"
#include "files/byte_order.hpp"
#include "files/fatal_error.hpp"
#include "files/record_layouts.hpp"
#include "numeric/capacities.hpp"
#include "numeric/edit_format.hpp"

namespace tools::dump {
namespace {

namespace at = files::layout::array;
constexpr std::size_t kRecord = at::kRecordBytes;

// Tests the half-open range from..to-1; an empty range counts as zero.
bool bytes_zero(std::span<const std::uint8_t> b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (b[i] != 0) return false;
  return true;
}

// The header record: NEL and the file frequency, with the faults and notes they give.
struct Header {
  int nel = 0;
  std::size_t announced = 0;  // NEL, or 0 when below 1
  std::size_t present = 0;    // element records the file holds
};

// Needs at least one whole record: the loads read a full header, and records - 1 would wrap around
// at zero.
Header check_header(const std::vector<std::uint8_t>& bytes, std::size_t records, Output& out, Findings& f) {
  const std::span<const std::uint8_t> all(bytes);
  Header h;
  h.nel = files::load_i16(all, at::kNel);
  const float ghz = files::load_f32(all, at::kFrequency);
  out.summary("Elements (NEL): " + std::to_string(h.nel));
  if (ghz > 0 && std::isfinite(ghz)) {
    // The constant is the speed of light in mm times GHz, so 30 GHz prints a wavelength of 9.99308
    // mm.
    out.summary("File frequency: " + plain(ghz) + " GHz (free-space wavelength " + plain(299.7925 / ghz) + " mm)");
  } else {
    out.summary("File frequency: " + plain(ghz) + " GHz");
  }

  if (h.nel < 1 || h.nel > capacity::kElements) {
    f.fault("the header announces " + std::to_string(h.nel) + " elements; the programs take 1 to " +
            std::to_string(capacity::kElements));
  }
  // Written as a negation so that NaN is a fault too.
  if (!(ghz > 0) || !std::isfinite(ghz)) f.fault("the file frequency is not a positive number");
  if (bytes.size() % kRecord != 0) {
    f.fault("the file ends with a partial record of " + std::to_string(bytes.size() % kRecord) + " bytes");
  }
  // A negative NEL must not reach the cast, where it would become a huge count and distort the
  // comparisons below.
  h.announced = h.nel > 0 ? static_cast<std::size_t>(h.nel) : 0;
  h.present = records - 1;
  // With 17 whole records, present is 16: a NEL of 20 is a truncation fault, while a NEL of 12
  // only gives a note about 4 extra records.
  if (h.present < h.announced) {
    f.fault("truncated: the header announces " + std::to_string(h.announced) + " elements but the file holds " +
            std::to_string(h.present) + " element records");
  } else if (h.present > h.announced && h.nel >= 1) {
    f.note(std::to_string(h.present - h.announced) +
           " record(s) after the last element; the programs ignore them and the adjusted copy drops them");
  }
  // Checks the two gaps around the header's fields: between the 2-byte count and the frequency,
  // and from the end of the 4-byte frequency to the end of the record.
  if (!bytes_zero(all, at::kNel + 2, at::kFrequency) || !bytes_zero(all, at::kFrequency + 4, kRecord)) {
    f.note("header bytes 2-3 or 8-67 are not zero; the programs do not read them and the adjusted copy keeps them");
  }
  return h;
}

// The element records 1..listed: values that are not finite, data in the unused bytes,
// elements that are not fed.
void check_elements(std::span<const std::uint8_t> all, std::size_t listed, Findings& f) {
  std::size_t unused_nonzero = 0, non_finite = 0, unfed = 0;
  std::string first_non_finite;
  // Record 0 is the header, so element i sits at byte i * 68 and the numbering starts at 1.
  for (std::size_t i = 1; i <= listed; ++i) {
    const auto r = all.subspan(i * kRecord, kRecord);
    if (!bytes_zero(r, at::kUsedBytes, kRecord)) ++unused_nonzero;
    bool finite = true;
    // Steps through the used part one 4-byte float at a time; a single bad value marks the whole
    // record.
    for (std::size_t b = 0; b < at::kUsedBytes; b += 4) finite = finite && std::isfinite(files::load_f32(r, b));
    // The increment runs only for bad records, and its old value is 0 just once, so every bad
    // record is counted but only the first is named.
    if (!finite && non_finite++ == 0) first_non_finite = std::to_string(i);
    // Negative zero compares equal to zero and counts as not fed; NaN does not.
    if (files::load_f32(r, at::kCoefficientRe) == 0.0f && files::load_f32(r, at::kCoefficientIm) == 0.0f) ++unfed;
  }
  if (non_finite > 0) {
    f.fault(std::to_string(non_finite) + " element record(s) hold a value that is not a finite number (first: element " +
            first_non_finite + ")");
  }
  if (unused_nonzero > 0) {
    f.note(std::to_string(unused_nonzero) + " element record(s) have data in the unused bytes 20-67 (kept by the adjusted copy)");
  }
  if (unfed > 0) f.note(std::to_string(unfed) + " element(s) have the coefficient (0, 0): they are not fed");
}

// The verdict of the programs' own reader.
void check_with_reader(const std::string& name, Findings& f) {
  try {
    // Opens the file again by name instead of using the bytes already loaded, so name must still
    // lead to the same file.
    const files::ArrayFile file = files::ArrayFile::open(name);
    if (const auto pair = files::find_coincident_elements(file)) {
      f.fault("elements " + std::to_string(pair->first) + " and " + std::to_string(pair->second) +
              " sit at the same x, y: the coupling computation cannot separate them");
    }
  } catch (const files::FatalError& e) {
    // A refusal is reported only when no fault is recorded yet, which is why this check has to
    // follow the header and element checks. The coincidence fault above is added regardless.
    if (!f.faulty) f.fault(std::string("the programs refuse it: ") + e.what());
  }
}

// The element records as a table, as many as the options show.
void list_elements(std::span<const std::uint8_t> all, std::size_t listed, Output& out) {
  const std::size_t shown = out.shown(listed);
  if (shown == 0) return;
  // Positions are phases in radians, and one wavelength is 2 pi of them: an x of 3.14159 is listed
  // as 0.5 lambda.
  const float to_wl = static_cast<float>(1.0 / (2.0 * std::numbers::pi));
  out.blank();
  if (out.options().csv) {
    out.row("record,element,x_rad,y_rad,z_rad,re,im\n");
  } else {
    // The heading text is 15 characters wide, matching I7 and I8 in the rows; the A15 and A12
    // columns match E15.6 and F12.5. Change both formats together.
    out.row(numeric::edit("(' Record Element',5A15,2A12)", "x (rad)", "y (rad)", "z (rad)", "Re(c)", "Im(c)",
                          "x (lambda)", "y (lambda)"));
  }
  for (std::size_t i = 1; i <= shown; ++i) {
    const auto r = all.subspan(i * kRecord, kRecord);
    const float x = files::load_f32(r, at::kX), y = files::load_f32(r, at::kY), z = files::load_f32(r, at::kZ);
    const float re = files::load_f32(r, at::kCoefficientRe), im = files::load_f32(r, at::kCoefficientIm);
    if (out.options().csv) {
      // Record numbers count the header as record 1, so element 1 is in record 2.
      out.row(std::to_string(i + 1) + "," + std::to_string(i) + "," + exact(x) + "," + exact(y) + "," + exact(z) +
              "," + exact(re) + "," + exact(im) + "\n");
    } else {
      // 1P puts one digit before the point in the E columns. 0P cancels it, since in Fortran
      // formats the scale factor would multiply the F columns by 10.
      out.row(numeric::edit("(I7,I8,1P,5E15.6,0P,2F12.5)", i + 1, i, x, y, z, re, im, x * to_wl, y * to_wl));
    }
  }
  // Reached only when some rows were written; a listing suppressed altogether returns earlier
  // without this line.
  if (shown < listed) out.summary("... " + std::to_string(listed - shown) + " more element record(s) not shown");
}

}  // namespace

// Collects findings from the header, the elements and the reader in turn, then prints the table
// and puts the findings last. The same findings go back to the caller.
Findings dump_array(const std::string& name, const std::vector<std::uint8_t>& bytes, Output& out) {
  Findings f;
  const std::span<const std::uint8_t> all(bytes);
  // Integer division drops a partial last record; check_header reports its bytes from the
  // remainder.
  const std::size_t records = bytes.size() / kRecord;
  out.summary("File: " + name + " (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(records) +
              " whole records of 68 bytes)");
  out.summary(std::string("Kind: ") + kind_name(Kind::array));
  // Must return before check_header, which relies on a complete header record.
  if (records == 0) {
    f.fault("the file is shorter than one 68-byte header record");
    out.findings(f);
    return f;
  }
  const Header h = check_header(bytes, records, out, f);
  // The elements the file announces and holds; with a header that makes no sense, all records.
  const std::size_t listed =
      (h.nel >= 1 && h.nel <= capacity::kElements) ? std::min(h.announced, h.present) : h.present;
  // Both this check and the table stop at listed, so records after the last announced element are
  // neither tested nor shown when NEL is in range. The checks cover all of listed even when the
  // options shorten the table.
  check_elements(all, listed, f);
  check_with_reader(name, f);
  list_elements(all, listed, out);
  out.findings(f);
  return f;
}

}  // namespace tools::dump
