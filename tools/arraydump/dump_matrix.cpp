// Dump of a coupling-matrix file: 18-byte records, header (NEL, GNORM, FNORM, PIVSGN) and
// one record per matrix position, column by column, rows within a column: YMUT(j,i),
// YLU(j,i) and the row-interchange entry PIVREC(j).
#include <algorithm>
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

// The header record: NEL, GNORM, FNORM, PIVSGN, with the faults and notes they give,
// and how many matrix records the file needs and holds.
struct Header {
  int nel = 0;
  bool nel_ok = false;
  std::size_t n = 0;        // NEL when it makes sense, else 0
  std::size_t needed = 0;   // NEL squared
  std::size_t present = 0;  // matrix records the file holds
};

Header check_header(const std::vector<std::uint8_t>& bytes, std::size_t records, Output& out, Findings& f) {
  const std::span<const std::uint8_t> all(bytes);
  Header h;
  h.nel = files::load_i16(all, at::kNel);
  const float gnorm = files::load_f32(all, at::kGnorm);
  const float fnorm = files::load_f32(all, at::kFnorm);
  const int pivsgn = files::load_i16(all, at::kPivsgn);
  out.summary("Elements (NEL, order of the matrix): " + std::to_string(h.nel));
  out.summary("GNORM (element model normalisation): " + plain(gnorm));
  out.summary("FNORM (normalised frequency): " + plain(fnorm));
  out.summary("PIVSGN (sign of the row interchanges): " + std::to_string(pivsgn));

  h.nel_ok = h.nel >= 1 && h.nel <= capacity::kElements;
  if (!h.nel_ok) {
    f.fault("the header announces " + std::to_string(h.nel) + " elements; the programs take 1 to " +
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

  h.n = h.nel_ok ? static_cast<std::size_t>(h.nel) : 0;
  h.needed = h.n * h.n;
  h.present = records - 1;
  if (h.nel_ok) {
    out.summary("Matrix records: " + std::to_string(h.present) + " present, " + std::to_string(h.needed) +
                " needed (NEL squared)");
  }
  if (h.nel_ok && h.present < h.needed) {
    f.fault("truncated: " + std::to_string(h.needed) + " matrix records needed, " + std::to_string(h.present) +
            " present");
  } else if (h.nel_ok && h.present > h.needed) {
    f.note(std::to_string(h.present - h.needed) +
           " record(s) after the matrix (left from an earlier, larger file); the programs ignore them");
  }
  return h;
}

// Record k (1 .. listed) of the matrix.
std::span<const std::uint8_t> record(std::span<const std::uint8_t> all, std::size_t k) {
  return all.subspan(k * kRecord, kRecord);
}

// Record-level checks over the records that are there: values that are not finite,
// row interchanges outside the matrix or different from the first column's. Returns the
// count of records with a value that is not finite.
std::size_t check_records(std::span<const std::uint8_t> all, const Header& h, std::size_t listed, Findings& f) {
  std::size_t non_finite = 0, pivot_out = 0, pivot_mismatch = 0;
  std::string first_non_finite, first_mismatch;
  for (std::size_t k = 1; k <= listed; ++k) {
    const auto r = record(all, k);
    bool finite = true;
    for (std::size_t b = at::kYmut; b < at::kPivrec; b += 4) finite = finite && std::isfinite(files::load_f32(r, b));
    if (!finite && non_finite++ == 0) first_non_finite = std::to_string(k + 1);
    if (!h.nel_ok) continue;
    const int piv = files::load_i16(r, at::kPivrec);
    const std::size_t row = (k - 1) % h.n;  // 0-based row j-1
    if (piv < 1 || piv > h.nel) ++pivot_out;
    if (k > h.n && piv != files::load_i16(record(all, row + 1), at::kPivrec) && pivot_mismatch++ == 0) {
      first_mismatch = "record " + std::to_string(k + 1) + ", row " + std::to_string(row + 1);
    }
  }
  if (non_finite > 0) {
    f.fault(std::to_string(non_finite) + " record(s) hold a value that is not a finite number (first: record " +
            first_non_finite + ")");
  }
  if (pivot_out > 0) f.fault(std::to_string(pivot_out) + " record(s) have a PIVREC outside 1.." + std::to_string(h.nel));
  if (pivot_mismatch > 0) {
    f.fault(std::to_string(pivot_mismatch) + " record(s) disagree with the first column about their row's PIVREC (first: " +
            first_mismatch + ")");
  }
  return non_finite;
}

// The verdict of the programs' own reader, asked when nothing else is wrong.
void check_with_reader(const std::string& name, Findings& f) {
  if (f.faulty) return;
  try {
    numeric::ComplexMatrix ymut, ylu;
    std::vector<int> pivrec(capacity::kElements);
    files::read_matrix_file(name, ymut, ylu, pivrec);
  } catch (const files::FatalError& e) {
    f.fault(std::string("the programs refuse it: ") + e.what());
  }
}

// Both element models fill a symmetric admittance matrix; says how far this one is from it.
void report_symmetry(std::span<const std::uint8_t> all, std::size_t n, Output& out) {
  double largest = 0.0, asym = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const auto a = record(all, i * n + j + 1), b = record(all, j * n + i + 1);
      const float are = files::load_f32(a, at::kYmut), aim = files::load_f32(a, at::kYmut + 4);
      const double dre = are - files::load_f32(b, at::kYmut), dim = aim - files::load_f32(b, at::kYmut + 4);
      largest = std::max(largest, std::hypot(static_cast<double>(are), static_cast<double>(aim)));
      asym = std::max(asym, std::hypot(dre, dim));
    }
  }
  out.summary("YMUT: largest modulus " + plain(largest) + ", largest |YMUT(j,i) - YMUT(i,j)| " + plain(asym) +
              (asym == 0.0 ? " (symmetric)" : ""));
}

// The matrix records as a table, as many as the options show.
void list_records(std::span<const std::uint8_t> all, std::size_t n, std::size_t listed, Output& out) {
  const std::size_t shown = out.shown(listed);
  if (shown == 0) return;
  out.blank();
  if (out.options().csv) {
    out.row("record,row,column,ymut_re,ymut_im,ylu_re,ylu_im,pivrec\n");
  } else {
    out.row(numeric::edit("(' Record   Row  Col',4A15,A8)", "YMUT re", "YMUT im", "YLU re", "YLU im", "PIVREC"));
  }
  for (std::size_t k = 1; k <= shown; ++k) {
    const auto r = record(all, k);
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
  const Header h = check_header(bytes, records, out, f);
  const std::size_t listed = h.nel_ok ? std::min(h.needed, h.present) : h.present;
  const std::size_t non_finite = check_records(all, h, listed, f);
  check_with_reader(name, f);
  if (h.nel_ok && h.present >= h.needed && non_finite == 0) report_symmetry(all, h.n, out);
  list_records(all, h.n, listed, out);
  out.findings(f);
  return f;
}

}  // namespace tools::dump
