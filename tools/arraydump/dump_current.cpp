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

std::string mode_meaning(int mode) {
  if (mode <= 0) return "electric and magnetic currents";
  if (mode == 1) return "electric currents only";
  return "magnetic currents only";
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
  const int count = files::load_i32(all, at::kCount);
  const int mode = files::load_i32(all, at::kMode);
  const float k = files::load_f32(all, at::kWaveNumber);
  out.summary("Current points: " + std::to_string(count));
  out.summary("Mode word: " + std::to_string(mode) + " (" + mode_meaning(mode) + ")");
  std::string wave = "Wave number K: " + plain(k) + " rad/m";
  if (k > 0 && std::isfinite(k)) {
    wave += " (operating frequency " + plain(k * 0.299792498 / (2.0 * std::numbers::pi)) + " GHz)";
  }
  out.summary(wave);

  const bool count_ok = count >= 0 && count <= capacity::kCurrentPoints;
  if (!count_ok) {
    f.fault("the header announces " + std::to_string(count) + " current points; the programs hold 0 to " +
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
  const std::size_t announced = count_ok ? static_cast<std::size_t>(count) : 0;
  const std::size_t present = records - 1;
  if (count_ok && present < announced) {
    f.fault("truncated: the header announces " + std::to_string(announced) + " current points but the file holds " +
            std::to_string(present) + " point records");
  } else if (count_ok && present > announced) {
    f.note(std::to_string(present - announced) +
           " record(s) after the last point (left from an earlier, longer file); the programs ignore them");
  }

  const std::size_t listed = count_ok ? std::min(announced, present) : present;
  std::size_t non_finite = 0, reserved = 0, electric = 0, magnetic = 0;
  std::string first_non_finite;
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
    reserved += reserved_zero ? 0 : 1;
    if (!finite && non_finite++ == 0) first_non_finite = std::to_string(p);
    electric += j_zero ? 0 : 1;
    magnetic += m_zero ? 0 : 1;
  }
  if (non_finite > 0) {
    f.fault(std::to_string(non_finite) + " point record(s) hold a value that is not a finite number (first: point " +
            first_non_finite + ")");
  }
  // The verdict of the programs' own reader.
  if (!f.faulty) {
    try {
      files::CURCOM(name);
    } catch (const files::FatalError& e) {
      f.fault(std::string("the programs refuse it: ") + e.what());
    }
  }
  if (reserved > 0) f.note(std::to_string(reserved) + " point record(s) have data in the reserved words 4-7");
  if (listed > 0) {
    out.summary("Points with electric current: " + std::to_string(electric) + ", with magnetic current: " +
                std::to_string(magnetic));
  }
  if (mode >= 2 && electric > 0) f.note("the mode word says magnetic only: the electric currents of the file are not used");
  if (mode == 1 && magnetic > 0) f.note("the mode word says electric only: the magnetic currents of the file are not used");

  const std::size_t shown = out.shown(listed);
  if (shown > 0) {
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
  out.findings(f);
  return f;
}

}  // namespace tools::dump
