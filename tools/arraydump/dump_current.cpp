// Dump of an element-current file: 76-byte records, header (point count, mode word, wave
// number K) and one record per current point: position in metres, electric current J and
// magnetic current M, each component as real then imaginary part.
#include <cmath>
#include <numbers>

#include "dump.hpp"
#include "files/byte_order.hpp"
#include "files/current_file.hpp"
#include "files/fatal_error.hpp"
#include "files/record_layouts.hpp"
#include "numeric/capacities.hpp"
#include "numeric/edit_format.hpp"

namespace tools::dump {
namespace {

namespace at = files::layout::current;
constexpr std::size_t kRecord = at::kRecordBytes;

// What the programs read in a mode word: 0 or below both currents, 1 electric only, 2 or
// more magnetic only.
std::string mode_meaning(int mode) {
  if (mode <= 0) return "electric and magnetic currents";
  if (mode == 1) return "electric currents only";
  return "magnetic currents only";
}

// The mode words written by the element models (2) or named by the file format (0, 1);
// any other is read by range, and said to be unknown.
bool mode_known(int mode) { return mode >= 0 && mode <= 2; }

std::string mode_text(int mode) {
  if (mode_known(mode)) return "Mode word: " + std::to_string(mode) + " (" + mode_meaning(mode) + ")";
  return "Mode word: " + std::to_string(mode) + " (unknown; the programs read it as " + mode_meaning(mode) + ")";
}

// The header record: point count, mode word, wave number, with the faults and notes
// they give.
struct Header {
  int count = 0;
  int mode = 0;
  bool count_ok = false;
  std::size_t announced = 0;  // the point count when it makes sense, else 0
  std::size_t present = 0;    // point records the file holds
};

Header check_header(const std::vector<std::uint8_t>& bytes, std::size_t records, Output& out, Findings& f) {
  const std::span<const std::uint8_t> all(bytes);
  Header h;
  h.count = files::load_i32(all, at::kCount);
  h.mode = files::load_i32(all, at::kMode);
  const float k = files::load_f32(all, at::kWaveNumber);
  out.summary("Current points: " + std::to_string(h.count));
  out.summary(mode_text(h.mode));
  std::string wave = "Wave number K: " + plain(k) + " rad/m";
  if (k > 0 && std::isfinite(k)) {
    wave += " (operating frequency " + plain(k * 0.299792498 / (2.0 * std::numbers::pi)) + " GHz)";
  }
  out.summary(wave);

  h.count_ok = h.count >= 0 && h.count <= capacity::kCurrentPoints;
  if (!h.count_ok) {
    f.fault("the header announces " + std::to_string(h.count) + " current points; the programs hold 0 to " +
            std::to_string(capacity::kCurrentPoints));
  }
  if (!(k > 0) || !std::isfinite(k)) f.fault("the wave number is not a positive number");
  if (bytes.size() % kRecord != 0) {
    f.fault("the file ends with a partial record of " + std::to_string(bytes.size() % kRecord) + " bytes");
  }
  for (std::size_t b = at::kHeaderUsedBytes; b < kRecord; ++b) {
    if (all[b] != 0) {
      f.note("header words 4-19 are not zero; the programs do not read them");
      break;
    }
  }
  h.announced = h.count_ok ? static_cast<std::size_t>(h.count) : 0;
  h.present = records - 1;
  if (h.count_ok && h.present < h.announced) {
    f.fault("truncated: the header announces " + std::to_string(h.announced) + " current points but the file holds " +
            std::to_string(h.present) + " point records");
  } else if (h.count_ok && h.present > h.announced) {
    f.note(std::to_string(h.present - h.announced) +
           " record(s) after the last point (left from an earlier, longer file); the programs ignore them");
  }
  return h;
}

// What the point records hold.
struct PointCounts {
  std::size_t non_finite = 0, reserved = 0, electric = 0, magnetic = 0;
  std::string first_non_finite;
};

PointCounts count_points(std::span<const std::uint8_t> all, std::size_t listed) {
  PointCounts c;
  for (std::size_t p = 1; p <= listed; ++p) {
    const auto r = all.subspan(p * kRecord, kRecord);
    bool finite = true, j_zero = true, m_zero = true, reserved_zero = true;
    for (std::size_t b = 0; b < kRecord; b += 4) {
      const float v = files::load_f32(r, b);
      if (b >= at::kReserved && b < at::kElectric) {  // reserved words: not read by the programs
        reserved_zero = reserved_zero && files::load_u32(r, b) == 0;
        continue;
      }
      finite = finite && std::isfinite(v);
      if (b >= at::kElectric && b < at::kMagnetic && v != 0.0f) j_zero = false;
      if (b >= at::kMagnetic && v != 0.0f) m_zero = false;
    }
    c.reserved += reserved_zero ? 0 : 1;
    if (!finite && c.non_finite++ == 0) c.first_non_finite = std::to_string(p);
    c.electric += j_zero ? 0 : 1;
    c.magnetic += m_zero ? 0 : 1;
  }
  return c;
}

// The findings of the point records, the verdict of the programs' own reader among them.
void check_points(const std::string& name, const Header& h, const PointCounts& c, std::size_t listed, Output& out,
                  Findings& f) {
  if (c.non_finite > 0) {
    f.fault(std::to_string(c.non_finite) + " point record(s) hold a value that is not a finite number (first: point " +
            c.first_non_finite + ")");
  }
  if (!f.faulty) {
    try {
      files::CURCOM(name);
    } catch (const files::FatalError& e) {
      f.fault(std::string("the programs refuse it: ") + e.what());
    }
  }
  if (c.reserved > 0) f.note(std::to_string(c.reserved) + " point record(s) have data in the reserved words 4-7");
  if (!mode_known(h.mode)) {
    f.note("the mode word " + std::to_string(h.mode) + " is not 0, 1 or 2: the programs read it as " +
           mode_meaning(h.mode));
  }
  if (listed > 0) {
    out.summary("Points with electric current: " + std::to_string(c.electric) + ", with magnetic current: " +
                std::to_string(c.magnetic));
  }
  if (h.mode >= 2 && c.electric > 0) {
    f.note("the mode word says magnetic only: the electric currents of the file are not used");
  }
  if (h.mode == 1 && c.magnetic > 0) {
    f.note("the mode word says electric only: the magnetic currents of the file are not used");
  }
}

// The point records as a table, as many as the options show.
void list_points(std::span<const std::uint8_t> all, std::size_t listed, Output& out) {
  const std::size_t shown = out.shown(listed);
  if (shown == 0) return;
  out.blank();
  if (out.options().csv) {
    out.row("record,point,x_m,y_m,z_m,jx_re,jx_im,jy_re,jy_im,jz_re,jz_im,mx_re,mx_im,my_re,my_im,mz_re,mz_im\n");
  } else {
    out.row(numeric::edit("(' Record  Point',3A13,12A11)", "x (m)", "y (m)", "z (m)", "Jx re", "Jx im", "Jy re",
                          "Jy im", "Jz re", "Jz im", "Mx re", "Mx im", "My re", "My im", "Mz re", "Mz im"));
  }
  for (std::size_t p = 1; p <= shown; ++p) {
    const auto r = all.subspan(p * kRecord, kRecord);
    float v[15];
    for (std::size_t w = 0; w < 3; ++w) v[w] = files::load_f32(r, at::kPosition + 4 * w);
    for (std::size_t w = 0; w < 12; ++w) v[3 + w] = files::load_f32(r, at::kElectric + 4 * w);
    if (out.options().csv) {
      std::string line = std::to_string(p + 1) + "," + std::to_string(p);
      for (float x : v) {
        line += ',';
        line += exact(x);
      }
      out.row(line + "\n");
    } else {
      out.row(numeric::edit("(I7,I7,1P,3E13.5,12E11.3)", p + 1, p, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                            v[8], v[9], v[10], v[11], v[12], v[13], v[14]));
    }
  }
  if (shown < listed) out.summary("... " + std::to_string(listed - shown) + " more point record(s) not shown");
}

}  // namespace

Findings dump_current(const std::string& name, const std::vector<std::uint8_t>& bytes, Output& out) {
  Findings f;
  const std::span<const std::uint8_t> all(bytes);
  const std::size_t records = bytes.size() / kRecord;
  out.summary("File: " + name + " (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(records) +
              " whole records of 76 bytes)");
  out.summary(std::string("Kind: ") + kind_name(Kind::current));
  if (records == 0) {
    f.fault("the file is shorter than one 76-byte header record");
    out.findings(f);
    return f;
  }
  const Header h = check_header(bytes, records, out, f);
  const std::size_t listed = h.count_ok ? std::min(h.announced, h.present) : h.present;
  check_points(name, h, count_points(all, listed), listed, out, f);
  list_points(all, listed, out);
  out.findings(f);
  return f;
}

}  // namespace tools::dump
