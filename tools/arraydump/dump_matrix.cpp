// Dump of a coupling-matrix file: 18-byte records, header (NEL, GNORM, FNORM, PIVSGN) and
// one record per matrix position, column by column, rows within a column: YMUT(j,i),
// YLU(j,i) and the row-interchange entry PIVREC(j).
#include <cmath>

#include "dump.hpp"
#include "files/byte_order.hpp"
#include "files/fatal_error.hpp"
#include "files/matrix_file.hpp"
#include "files/record_layouts.hpp"
#include "numeric/capacities.hpp"
#include "numeric/edit_format.hpp"

namespace tools::dump {
namespace {

namespace at = files::layout::matrix;
constexpr std::size_t kRecord = at::kRecordBytes;

}  // namespace

Findings dump_matrix(const std::string& name, const std::vector<std::uint8_t>& bytes, Output& out) {
  Findings f;
  const std::span<const std::uint8_t> all(bytes);
  const std::size_t records = bytes.size() / kRecord;
  out.summary("File: " + name + " (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(records) +
              " whole records of 18 bytes)");
  out.summary(std::string("Kind: ") + kind_name(Kind::matrix));
  if (records == 0) {
    f.fault("the file is shorter than one 18-byte header record");
    out.findings(f);
    return f;
  }
  const int nel = files::load_i16(all, at::kNel);
  const float gnorm = files::load_f32(all, at::kGnorm);
  const float fnorm = files::load_f32(all, at::kFnorm);
  const int pivsgn = files::load_i16(all, at::kPivsgn);
  out.summary("Elements (NEL, order of the matrix): " + std::to_string(nel));
  out.summary("GNORM (element model normalisation): " + plain(gnorm));
  out.summary("FNORM (normalised frequency): " + plain(fnorm));
  out.summary("PIVSGN (sign of the row interchanges): " + std::to_string(pivsgn));

  const bool nel_ok = nel >= 1 && nel <= capacity::kElements;
  if (!nel_ok) {
    f.fault("the header announces " + std::to_string(nel) + " elements; the programs take 1 to " +
            std::to_string(capacity::kElements));
  }
  if (pivsgn != 1 && pivsgn != -1) f.fault("PIVSGN is " + std::to_string(pivsgn) + ", not +1 or -1");
  if (!std::isfinite(gnorm) || !std::isfinite(fnorm)) f.fault("GNORM or FNORM is not a finite number");
  if (bytes.size() % kRecord != 0) {
    f.fault("the file ends with a partial record of " + std::to_string(bytes.size() % kRecord) + " bytes");
  }
  for (std::size_t b = at::kNel + 2; b < at::kGnorm; ++b) {
    if (all[b] != 0) {
      f.note("header bytes 2-7 are not zero; the programs do not read them");
      break;
    }
  }

  const std::size_t n = nel_ok ? static_cast<std::size_t>(nel) : 0;
  const std::size_t needed = n * n;
  const std::size_t present = records - 1;
  if (nel_ok) out.summary("Matrix records: " + std::to_string(present) + " present, " + std::to_string(needed) + " needed (NEL squared)");
  if (nel_ok && present < needed) {
    f.fault("truncated: " + std::to_string(needed) + " matrix records needed, " + std::to_string(present) + " present");
  } else if (nel_ok && present > needed) {
    f.note(std::to_string(present - needed) + " record(s) after the matrix (left from an earlier, larger file); the programs ignore them");
  }

  // Record-level checks over the records that are there.
  const std::size_t listed = nel_ok ? std::min(needed, present) : present;
  auto record = [&](std::size_t k) { return all.subspan(k * kRecord, kRecord); };  // k = 1 .. listed
  std::size_t non_finite = 0, pivot_out = 0, pivot_mismatch = 0;
  std::string first_non_finite, first_mismatch;
  for (std::size_t k = 1; k <= listed; ++k) {
    const auto r = record(k);
    bool finite = true;
    for (std::size_t b = at::kYmut; b < at::kPivrec; b += 4) finite = finite && std::isfinite(files::load_f32(r, b));
    if (!finite && non_finite++ == 0) first_non_finite = std::to_string(k + 1);
    if (!nel_ok) continue;
    const int piv = files::load_i16(r, at::kPivrec);
    const std::size_t row = (k - 1) % n;  // 0-based row j-1
    if (piv < 1 || piv > nel) ++pivot_out;
    if (k > n && piv != files::load_i16(record(row + 1), at::kPivrec) && pivot_mismatch++ == 0) {
      first_mismatch = "record " + std::to_string(k + 1) + ", row " + std::to_string(row + 1);
    }
  }
  if (non_finite > 0) {
    f.fault(std::to_string(non_finite) + " record(s) hold a value that is not a finite number (first: record " +
            first_non_finite + ")");
  }
  if (pivot_out > 0) f.fault(std::to_string(pivot_out) + " record(s) have a PIVREC outside 1.." + std::to_string(nel));
  if (pivot_mismatch > 0) {
    f.fault(std::to_string(pivot_mismatch) + " record(s) disagree with the first column about their row's PIVREC (first: " +
            first_mismatch + ")");
  }
  // The verdict of the programs' own reader.
  if (!f.faulty) {
    try {
      numeric::ComplexMatrix ymut, ylu;
      std::vector<int> pivrec(capacity::kElements);
      files::read_matrix_file(name, ymut, ylu, pivrec);
    } catch (const files::FatalError& e) {
      f.fault(std::string("the programs refuse it: ") + e.what());
    }
  }
  // Both element models fill a symmetric admittance matrix; say how far this one is from it.
  if (nel_ok && present >= needed && non_finite == 0) {
    double largest = 0.0, asym = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        const auto a = record(i * n + j + 1), b = record(j * n + i + 1);
        const float are = files::load_f32(a, at::kYmut), aim = files::load_f32(a, at::kYmut + 4);
        const double dre = are - files::load_f32(b, at::kYmut), dim = aim - files::load_f32(b, at::kYmut + 4);
        largest = std::max(largest, std::hypot(static_cast<double>(are), static_cast<double>(aim)));
        asym = std::max(asym, std::hypot(dre, dim));
      }
    }
    out.summary("YMUT: largest modulus " + plain(largest) + ", largest |YMUT(j,i) - YMUT(i,j)| " + plain(asym) +
                (asym == 0.0 ? " (symmetric)" : ""));
  }

  const std::size_t shown = out.shown(listed);
  if (shown > 0) {
    out.blank();
    if (out.options().csv) {
      out.row("record,row,column,ymut_re,ymut_im,ylu_re,ylu_im,pivrec\n");
    } else {
      out.row(numeric::edit("(' Record   Row  Col',4A15,A8)", "YMUT re", "YMUT im", "YLU re", "YLU im", "PIVREC"));
    }
    for (std::size_t k = 1; k <= shown; ++k) {
      const auto r = record(k);
      const std::size_t row = n ? (k - 1) % n + 1 : 0, col = n ? (k - 1) / n + 1 : 0;
      const float a = files::load_f32(r, at::kYmut), b = files::load_f32(r, at::kYmut + 4);
      const float c = files::load_f32(r, at::kYlu), d = files::load_f32(r, at::kYlu + 4);
      const int piv = files::load_i16(r, at::kPivrec);
      if (out.options().csv) {
        out.row(std::to_string(k + 1) + "," + std::to_string(row) + "," + std::to_string(col) + "," + exact(a) + "," +
                exact(b) + "," + exact(c) + "," + exact(d) + "," + std::to_string(piv) + "\n");
      } else {
        out.row(numeric::edit("(I7,2I5,1P,4E15.6,0P,I8)", k + 1, row, col, a, b, c, d, piv));
      }
    }
    if (shown < listed) out.summary("... " + std::to_string(listed - shown) + " more matrix record(s) not shown");
  }
  out.findings(f);
  return f;
}

}  // namespace tools::dump
