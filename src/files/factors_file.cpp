/*
 * Saves an array's admittance matrix and LU factors as .npy arrays laid end to end, and loads them
 * back after checking the layout and the checksums. factors_layout works out every offset from the
 * header alone, and the writer, the readers and the checksum functions all go by its result. On
 * reading, the description is parsed, written out again and compared byte for byte with the file,
 * so description and parse_description must change together. A file filled in parts needs this
 * order: headers and values at their offsets, seal_factors_file, then rename_into_place.
 * write_factors does the whole job at once through OutputFile.
 */
#include "files/factors_file.hpp"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "files/fatal_error.hpp"
#include "files/file_identity.hpp"
#include "files/output_file.hpp"

namespace files {
namespace {

constexpr char kMagic[] = "\x93NUMPY";
// Leaves out the terminating zero that kMagic also holds and the file does not.
constexpr std::size_t kMagicBytes = 6;
// The description is a few hundred bytes; more is not a factors file.
constexpr std::uint64_t kLongestDescription = 1 << 16;
// Bounds N before anything is sized by it: at 1048576 elements a matrix takes 8 N^2 = 2^43 bytes,
// so offsets stay well inside 64 bits.
constexpr int kMostElements = 1 << 20;
// Marked noreturn because callers go on as if the check had passed, as the key lookup in
// parse_description does with its iterator.
[[noreturn]] void refuse(const std::string& path, const std::string& what) {
  throw FatalError("factors file", path, path + ": " + what);
}

// Must agree with the sizes of kFactorsBlocks and FactorsLayout::blocks: one index picks a block's
// name, its place and its checksum.
constexpr std::uint64_t kChecksums = 6;
using Checksums = std::array<std::uint32_t, kChecksums>;

// zlib's CRC-32 of `bytes` continued from `crc` (crc32(0, "123456789") = 0xCBF43926).
std::uint32_t crc_of(std::uint32_t crc, const void* bytes, std::size_t count) {
  // crc32_z takes its length as size_t, where crc32 takes an unsigned int. A null pointer gives
  // the starting value 0.
  return static_cast<std::uint32_t>(::crc32_z(crc, static_cast<const Bytef*>(bytes), count));
}

// A matrix's checksum as its values lie in the file: the leading n entries of each column.
std::uint32_t matrix_crc(const numeric::ComplexMatrix& m, int n) {
  std::uint32_t crc = crc_of(0, nullptr, 0);
  // The matrix may have a row capacity above n, so its columns need not touch in memory, while in
  // the file they do. Chaining the CRC over 8 n bytes of each column (two 4-byte floats per entry)
  // gives the same sum as one pass over the file's block.
  for (int j = 1; j <= n; ++j) crc = crc_of(crc, m.column(j).data(), 8 * static_cast<std::size_t>(n));
  return crc;
}

// Keeps leading zeros, so 26 prints as 0000001a.
std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// Refuses the file at the first block whose checksum is not the recorded one.
void compare_checksums(const std::string& path, const Checksums& computed, const Checksums& recorded) {
  for (std::size_t k = 0; k < kChecksums; ++k)
    if (computed[k] != recorded[k])
      refuse(path, std::string("the ") + kFactorsBlocks[k] + " block is damaged (its checksum is " + hex(computed[k]) +
                       ", the file records " + hex(recorded[k]) + "): the file is not used; fill and save the factors again");
}


// A .npy 1.0 header for `descr` and `shape`, padded with blanks to a multiple of 64 bytes
// so that the values after it start aligned.
std::vector<char> npy_header(const std::string& descr, bool fortran, const std::vector<std::uint64_t>& shape) {
  std::string dict = "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': (";
  // The shape is a Python tuple, and a tuple of one needs its trailing comma: {3} gives (3,) and
  // {3, 3} gives (3, 3).
  for (std::size_t k = 0; k < shape.size(); ++k) dict += (k > 0 ? ", " : "") + std::to_string(shape[k]);
  dict += shape.size() == 1 ? ",), }" : "), }";
  // Counts the magic, the version and length bytes (4), the dictionary and the closing line feed.
  // For <i4 and shape (3,) the dictionary has 57 characters: total is 68, 60 blanks follow, the
  // header takes 128 bytes and its length field holds 118.
  std::size_t total = kMagicBytes + 4 + dict.size() + 1;
  dict.append((64 - total % 64) % 64, ' ');
  dict += '\n';
  std::vector<char> out(kMagic, kMagic + kMagicBytes);
  // Version 1.0, then the dictionary's length in two bytes, low byte first; read_description
  // undoes this.
  out.push_back(1);
  out.push_back(0);
  out.push_back(static_cast<char>(dict.size() & 0xff));
  out.push_back(static_cast<char>(dict.size() >> 8));
  out.insert(out.end(), dict.begin(), dict.end());
  return out;
}

// The same float must always give the same text, since the description's length moves every later
// block. 0.1f gives 0.100000001.
std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));  // nine digits give back the same float
  return text;
}

// These bytes are part of the format: read_factors_header makes the text again from the parsed
// values and compares it with the file, so a changed key, order or number form makes saved files
// unreadable. The strings go in as they are and must hold no line break, which would cut the value
// on reading. The line of blocks is compared but not parsed.
std::string description(const FactorsHeader& h) {
  const FactorsOrigin& o = h.origin;
  std::ostringstream t;
  t << "# admittance matrix and LU factors of a patch array\n"
    << "format = 2\n"
    << "elements = " << o.size() << "\n"
    << "model = " << o.model << "\n"
    << "length = " << number(o.length) << "\n"
    << "width = " << number(o.width) << "\n"
    << "metres_per_unit = " << number(o.metres_per_unit) << "\n"
    << "pol = " << number(o.pol) << "\n"
    << "points_per_edge = " << o.points_per_edge << "\n"
    << "ratio_db = " << number(o.ratio_db) << "\n"
    << "fnorm = " << number(o.fnorm) << "\n"
    << "frequency_ghz = " << number(o.frequency_ghz) << "\n"
    << "self_conductance = " << o.self_conductance << "\n"
    << "substrate = " << o.substrate << "\n"
    << "gnorm = " << number(h.gnorm) << "\n"
    << "pivsgn = " << number(h.pivsgn) << "\n"
    << "blocks = description positions ymut ylu pivrec row_scales checksums\n";
  return t.str();
}

// Row after row, x, y and z of one element together, as a header of shape (N, 3) without Fortran
// order says. y and z must be as long as x, whose length alone gives N.
std::vector<char> positions_bytes(const FactorsOrigin& o) {
  std::vector<char> out(12 * o.x.size());
  for (std::size_t i = 0; i < o.x.size(); ++i) {
    const float p[3] = {o.x[i], o.y[i], o.z[i]};
    std::memcpy(out.data() + 12 * i, p, 12);
  }
  return out;
}

// Text for a message, for example (0, 3.14159274, 0).
std::string triple(const float (&v)[3]) {
  std::string t = "(";
  t += number(v[0]);
  t += ", ";
  t += number(v[1]);
  t += ", ";
  t += number(v[2]);
  t += ")";
  return t;
}

void append(std::vector<char>& to, const std::vector<char>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// The description block's text from the file's first block.
std::string read_description(std::ifstream& in, const std::string& path) {
  char head[10];
  if (!in.read(head, 10) || std::memcmp(head, kMagic, kMagicBytes) != 0 || head[6] != 1 || head[7] != 0)
    refuse(path, "not a factors file (it does not begin with a NumPy array)");
  // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into a huge
  // length. Bytes 0x76 0x00 give 118.
  const std::size_t length = static_cast<unsigned char>(head[8]) | (static_cast<std::size_t>(static_cast<unsigned char>(head[9])) << 8);
  std::string dict(length, '\0');
  if (!in.read(dict.data(), static_cast<std::streamsize>(length))) refuse(path, "ends inside its description");
  const std::string key = "'shape': (";
  const std::size_t at = dict.find(key);
  if (dict.find("'descr': '|u1'") == std::string::npos || at == std::string::npos)
    refuse(path, "not a factors file (its first array is not the description text)");
  // strtoull stops at the comma, so a shape of (412,) gives 412; no digits give 0, which is
  // refused. The bound is checked before the text is allocated.
  const std::uint64_t bytes = std::strtoull(dict.c_str() + at + key.size(), nullptr, 10);
  if (bytes == 0 || bytes > kLongestDescription) refuse(path, "description of " + std::to_string(bytes) + " bytes");
  std::string text(bytes, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(bytes))) refuse(path, "ends inside its description");
  return text;
}

// Unknown keys are ignored here, and of a key given twice the last value holds. Such a text is
// still refused by read_factors_header, because it differs from the one made from the parsed
// values.
FactorsHeader parse_description(const std::string& text, const std::string& path) {
  std::map<std::string, std::string> v;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first separator, so a value may itself contain one.
    const std::size_t eq = line.find(" = ");
    if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 3);
  }
  const auto get = [&](const char* key) {
    const auto it = v.find(key);
    if (it == v.end()) refuse(path, std::string("the description has no ") + key);
    return it->second;
  };
  const auto real = [&](const char* key) {
    const std::string s = get(key);
    char* end = nullptr;
    const float f = std::strtof(s.c_str(), &end);
    // The whole value must be a number: 0.5x stops at the x and is refused, and so is an empty
    // value.
    if (end == s.c_str() || *end != '\0') refuse(path, std::string("description ") + key + " = " + s + ": not a number");
    return f;
  };
  // Looked at before the other keys, so that an old file is refused for its format and not for a
  // key it lacks.
  if (get("format") == "1")
    refuse(path, "format 1: saved by an earlier version, without the checksums of its blocks or the self conductance "
                 "of its element; fill and save the factors again (this program reads format 2)");
  if (get("format") != "2") refuse(path, "format " + get("format") + ": this program reads format 2");
  // Text without digits gives 0, which the range check refuses.
  const long n = std::strtol(get("elements").c_str(), nullptr, 10);
  if (n < 1 || n > kMostElements) refuse(path, "elements = " + get("elements") + ": must be 1 to " + std::to_string(kMostElements));
  FactorsHeader h;
  FactorsOrigin& o = h.origin;
  o.model = get("model");
  o.length = real("length");
  o.width = real("width");
  o.metres_per_unit = real("metres_per_unit");
  o.pol = real("pol");
  o.points_per_edge = static_cast<int>(real("points_per_edge"));
  o.ratio_db = real("ratio_db");
  o.fnorm = real("fnorm");
  o.frequency_ghz = real("frequency_ghz");
  o.self_conductance = get("self_conductance");
  o.substrate = get("substrate");
  h.gnorm = real("gnorm");
  h.pivsgn = real("pivsgn");
  // FactorsOrigin::size() is the length of x, so this carries N into factors_layout. The
  // coordinates stay zero until read_factors_header fills them.
  o.x.resize(static_cast<std::size_t>(n));
  o.y.resize(o.x.size());
  o.z.resize(o.x.size());
  return h;
}

// Seeks from the start of the file each time, so no read depends on where the one before it ended.
void read_at(std::ifstream& in, const std::string& path, std::uint64_t offset, void* to, std::uint64_t bytes,
             const char* what) {
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in.read(static_cast<char*>(to), static_cast<std::streamsize>(bytes))) refuse(path, std::string("ends inside ") + what);
}

}  // namespace

// Walks the file from the front, each header starting where the values before it end. With N = 3
// the values take 36 bytes for the positions, 72 for each matrix, 12 each for the pivots and the
// scales, and 24 for the checksums.
FactorsLayout factors_layout(const FactorsHeader& header) {
  const auto n = static_cast<std::uint64_t>(header.origin.size());
  const std::string text = description(header);
  FactorsLayout l;
  FactorsPiece start;
  append(start.bytes, npy_header("|u1", false, {text.size()}));
  start.bytes.insert(start.bytes.end(), text.begin(), text.end());
  append(start.bytes, npy_header("<f4", false, {n, 3}));
  append(start.bytes, positions_bytes(header.origin));
  append(start.bytes, npy_header("<c8", true, {n, n}));
  // The first piece closes with YMUT's header, so its size is the offset of the matrix values.
  l.ymut_at = start.bytes.size();
  l.fixed.push_back(std::move(start));

  FactorsPiece ylu{l.ymut_at + 8 * n * n, npy_header("<c8", true, {n, n})};
  l.ylu_at = ylu.offset + ylu.bytes.size();
  FactorsPiece pivots{l.ylu_at + 8 * n * n, npy_header("<i4", false, {n})};
  l.pivots_at = pivots.offset + pivots.bytes.size();
  FactorsPiece scales{l.pivots_at + 4 * n, npy_header("<f4", false, {n})};
  l.scales_at = scales.offset + scales.bytes.size();
  FactorsPiece sums{l.scales_at + 4 * n, npy_header("<u4", false, {kChecksums})};
  l.checksums_at = sums.offset + sums.bytes.size();
  l.end = l.checksums_at + 4 * kChecksums;
  // The blocks cover values alone. A damaged header is found by the byte comparison in
  // read_factors_header, not by a checksum.
  const std::uint64_t description_at = npy_header("|u1", false, {text.size()}).size();
  const std::uint64_t positions_at = description_at + text.size() + npy_header("<f4", false, {n, 3}).size();
  l.blocks = {{{description_at, text.size()},
               {positions_at, 12 * n},
               {l.ymut_at, 8 * n * n},
               {l.ylu_at, 8 * n * n},
               {l.pivots_at, 4 * n},
               {l.scales_at, 4 * n}}};
  // The order matters: write_factors takes the pieces by index, 0 being the start of the file up
  // to YMUT's header.
  l.fixed.push_back(std::move(ylu));
  l.fixed.push_back(std::move(pivots));
  l.fixed.push_back(std::move(scales));
  l.fixed.push_back(std::move(sums));
  return l;
}

// The same folder keeps the later rename inside one file system. The name holds the calling
// process's id, so processes that fill one file together must share one result instead of each
// calling this.
std::string temporary_beside(const std::string& path) {
  return path + ".part" + std::to_string(static_cast<long>(::getpid()));
}

// The temporary file is removed before each throw, so a refused rename leaves no partial file
// beside the target.
void rename_into_place(const std::string& temporary, const std::string& path) {
  std::error_code error;
  // A link is never written through; a FIFO, a device or a folder of that name is never replaced.
  try {
    refuse_link(path);
  } catch (...) {
    // Passing an error code keeps remove from throwing, so the first exception is the one that
    // reaches the caller.
    std::filesystem::remove(temporary, error);
    throw;
  }
  if (exists_but_not_regular(path)) {
    std::filesystem::remove(temporary, error);
    refuse(path, "cannot be written: it is not a regular file (a folder, a FIFO or a device)");
  }
  // On POSIX this replaces an existing file in one step: a reader opens the old file or the new
  // one, never a mixture.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw FatalError("factors file", path, path + ": cannot be written: " + error.message());
  }
}

// pivrec and row_scales must hold at least N entries, since N are taken from each without looking
// at its length.
void write_factors(const std::string& path, const FactorsHeader& header, const numeric::ComplexMatrix& ymut,
                   const numeric::ComplexMatrix& ylu, std::span<const int> pivrec, std::span<const float> row_scales) {
  const int n = header.origin.size();
  const FactorsLayout l = factors_layout(header);
  // Written whole or not at all, as every output; a FIFO, a device or a folder of that
  // name is refused, never replaced.
  OutputFile out(path);
  const auto put = [&](const void* bytes, std::size_t count) {
    out.write(std::span(static_cast<const std::uint8_t*>(bytes), count));
  };
  const std::size_t column_bytes = 8 * static_cast<std::size_t>(n);
  // Nothing seeks here, so the order of the writes must be the one factors_layout counted: each
  // fixed piece, then the values it announces. Going column by column leaves out any rows beyond
  // N.
  put(l.fixed[0].bytes.data(), l.fixed[0].bytes.size());
  for (int j = 1; j <= n; ++j) put(ymut.column(j).data(), column_bytes);
  put(l.fixed[1].bytes.data(), l.fixed[1].bytes.size());
  for (int j = 1; j <= n; ++j) put(ylu.column(j).data(), column_bytes);
  put(l.fixed[2].bytes.data(), l.fixed[2].bytes.size());
  put(pivrec.data(), 4 * static_cast<std::size_t>(n));
  put(l.fixed[3].bytes.data(), l.fixed[3].bytes.size());
  put(row_scales.data(), 4 * static_cast<std::size_t>(n));
  const std::vector<char>& start = l.fixed[0].bytes;
  // The first piece starts at offset 0 of the file, so the offsets of blocks 0 and 1 serve as
  // indices into it. The sums follow the order of kFactorsBlocks.
  const Checksums sums = {crc_of(0, start.data() + l.blocks[0].first, l.blocks[0].second),
                          crc_of(0, start.data() + l.blocks[1].first, l.blocks[1].second),
                          matrix_crc(ymut, n),
                          matrix_crc(ylu, n),
                          crc_of(0, pivrec.data(), 4 * static_cast<std::size_t>(n)),
                          crc_of(0, row_scales.data(), 4 * static_cast<std::size_t>(n))};
  put(l.fixed[4].bytes.data(), l.fixed[4].bytes.size());
  put(sums.data(), 4 * kChecksums);
  out.commit();
}

// Takes N from the description, works out the layout such a file must have and holds the file
// against it. That layout is made before the positions are known: its offsets are right, but its
// first piece keeps zeros for the positions. To write a file, make a new layout from the returned
// header.
FactorsHeader read_factors_header(const std::string& path, FactorsLayout& layout) {
  // A FIFO would block the open and a device never end: only a regular file is read.
  if (exists_but_not_regular(path)) refuse(path, "is not a regular file (a folder, a FIFO or a device)");
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(path, "cannot be opened");
  FactorsHeader h = parse_description(read_description(in, path), path);
  const std::size_t n = h.origin.x.size();
  layout = factors_layout(h);
  std::error_code error;
  // An exact size puts every later read inside the file, and refuses a short file that claims a
  // huge N before read_factors allocates its matrices.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size != layout.end)
    refuse(path, "has " + std::to_string(size) + " bytes; the factors of " + std::to_string(n) + " elements take " +
                     std::to_string(layout.end));
  // Every .npy header where it must be, as this program writes it.
  for (std::size_t k = 0; k < layout.fixed.size(); ++k) {
    const FactorsPiece& p = layout.fixed[k];
    std::vector<char> got(p.bytes.size());
    read_at(in, path, p.offset, got.data(), got.size(), "its headers");
    if (k == 0) {
      // The positions' values lie inside the first piece: compare the headers around them.
      const std::size_t positions = p.bytes.size() - 12 * n - npy_header("<c8", true, {n, n}).size();
      for (std::size_t i = 0; i < n; ++i) {
        float xyz[3];
        std::memcpy(xyz, got.data() + positions + 12 * i, 12);
        h.origin.x[i] = xyz[0], h.origin.y[i] = xyz[1], h.origin.z[i] = xyz[2];
      }
      // Puts the expected zeros over the positions just copied out, so the comparison covers the
      // description and the headers. The positions' values are left to the checksums.
      std::memcpy(got.data() + positions, p.bytes.data() + positions, 12 * n);
    }
    if (got != p.bytes) refuse(path, "not a factors file of " + std::to_string(n) + " elements (array " +
                                         std::to_string(k + 1) + " is not where or what it must be)");
  }
  return h;
}

Factors read_factors(const std::string& path) {
  FactorsLayout l;
  // The matrices start at size 1 because N is known only once the header has been read.
  Factors f{read_factors_header(path, l), numeric::ComplexMatrix(1), numeric::ComplexMatrix(1), {}, {}};
  const int n = f.header.origin.size();
  f.ymut = numeric::ComplexMatrix(n);
  f.ylu = numeric::ComplexMatrix(n);
  f.pivrec.resize(static_cast<std::size_t>(n));
  f.row_scales.resize(static_cast<std::size_t>(n));
  std::ifstream in(path, std::ios::binary);
  const std::uint64_t matrix_bytes = 8 * static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  // The matrix was made with row capacity N, so its columns lie end to end as in the file and one
  // read fills it.
  read_at(in, path, l.ymut_at, f.ymut.data().data(), matrix_bytes, "YMUT");
  read_at(in, path, l.ylu_at, f.ylu.data().data(), matrix_bytes, "YLU");
  read_at(in, path, l.pivots_at, f.pivrec.data(), 4 * static_cast<std::uint64_t>(n), "PIVREC");
  read_at(in, path, l.scales_at, f.row_scales.data(), 4 * static_cast<std::uint64_t>(n), "the row scales");
  Checksums recorded{};
  read_at(in, path, l.checksums_at, recorded.data(), 4 * kChecksums, "the checksums");
  // Read again from offset 0 up to the end of the positions, so that file offsets serve as indices
  // here too.
  std::vector<char> start(l.blocks[1].first + l.blocks[1].second);
  read_at(in, path, 0, start.data(), start.size(), "its description");
  compare_checksums(path,
                    {crc_of(0, start.data() + l.blocks[0].first, l.blocks[0].second),
                     crc_of(0, start.data() + l.blocks[1].first, l.blocks[1].second), matrix_crc(f.ymut, n),
                     matrix_crc(f.ylu, n), crc_of(0, f.pivrec.data(), 4 * static_cast<std::size_t>(n)),
                     crc_of(0, f.row_scales.data(), 4 * static_cast<std::size_t>(n))},
                    recorded);
  // A matching checksum shows only that the bytes are those recorded; the 1-based row numbers
  // still need their range checked.
  for (int p : f.pivrec)
    if (p < 1 || p > n) refuse(path, "PIVREC holds row " + std::to_string(p) + " of " + std::to_string(n));
  return f;
}

std::array<std::uint32_t, 6> factors_checksums_of_file(const std::string& path, const FactorsLayout& layout) {
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(path, "cannot be opened");
  Checksums sums{};
  std::vector<char> chunk(1 << 22);
  for (std::size_t k = 0; k < kChecksums; ++k) {
    std::uint32_t crc = crc_of(0, nullptr, 0);
    for (std::uint64_t done = 0; done < layout.blocks[k].second;) {
      // The last chunk is cut to what is left. For N = 1000 a matrix of 8000000 bytes is read as
      // 4194304 and then 3805696, so memory use does not grow with N.
      const std::uint64_t count = std::min<std::uint64_t>(chunk.size(), layout.blocks[k].second - done);
      read_at(in, path, layout.blocks[k].first + done, chunk.data(), count, kFactorsBlocks[k]);
      crc = crc_of(crc, chunk.data(), count);
      done += count;
    }
    sums[k] = crc;
  }
  return sums;
}

// Call it once every header and block is in place: the sums come from the file's own bytes, so
// whatever lies there is recorded as correct.
void seal_factors_file(const std::string& path, const FactorsLayout& layout) {
  const Checksums sums = factors_checksums_of_file(path, layout);
  // Opened for reading as well, because output mode alone would empty the file.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(layout.checksums_at));
  out.write(reinterpret_cast<const char*>(sums.data()), 4 * kChecksums);
  // Closing flushes the buffer, so the test after it also catches a write that fails only then, as
  // well as a failed open.
  out.close();
  if (!out) throw FatalError("factors file", path, path + ": cannot be written: the checksums could not be written");
}

// Keeps one chunk in memory at a time, where read_factors loads both matrices. The layout must be
// the one read_factors_header gave for this file.
void check_factors_checksums(const std::string& path, const FactorsLayout& layout) {
  std::ifstream in(path, std::ios::binary);
  Checksums recorded{};
  read_at(in, path, layout.checksums_at, recorded.data(), 4 * kChecksums, "the checksums");
  compare_checksums(path, factors_checksums_of_file(path, layout), recorded);
}

std::optional<std::string> factors_difference(const FactorsOrigin& saved, const FactorsOrigin& wanted) {
  const auto text = [](const std::string& what, const std::string& a, const std::string& b) {
    return std::optional<std::string>(what + ": saved " + a + ", the study has " + b);
  };
  // Comes first because the loop over the positions indexes both origins by the saved length.
  if (saved.size() != wanted.size())
    return text("the number of elements", std::to_string(saved.size()), std::to_string(wanted.size()));
  if (saved.model != wanted.model) return text("the element model", saved.model, wanted.model);
  if (saved.self_conductance != wanted.self_conductance)
    return text("the self conductance", saved.self_conductance, wanted.self_conductance);
  if (saved.substrate != wanted.substrate) return text("the substrate", saved.substrate, wanted.substrate);
  const std::pair<const char*, std::pair<float, float>> reals[] = {
      {"the element length", {saved.length, wanted.length}},
      {"the element width", {saved.width, wanted.width}},
      {"the length unit (metres)", {saved.metres_per_unit, wanted.metres_per_unit}},
      {"the polarisation", {saved.pol, wanted.pol}},
      {"the edge ratio (dB)", {saved.ratio_db, wanted.ratio_db}},
      {"FNORM", {saved.fnorm, wanted.fnorm}},
      {"the array file's frequency (GHz)", {saved.frequency_ghz, wanted.frequency_ghz}}};
  // Compares bits, not values: 0 and -0 differ, and a NaN agrees with the same NaN.
  for (const auto& [what, v] : reals)
    if (std::memcmp(&v.first, &v.second, sizeof(float)) != 0) return text(what, number(v.first), number(v.second));
  if (saved.points_per_edge != wanted.points_per_edge)
    return text("the points per edge", std::to_string(saved.points_per_edge), std::to_string(wanted.points_per_edge));
  for (std::size_t i = 0; i < saved.x.size(); ++i) {
    const float a[3] = {saved.x[i], saved.y[i], saved.z[i]}, b[3] = {wanted.x[i], wanted.y[i], wanted.z[i]};
    if (std::memcmp(a, b, sizeof a) != 0)
      return text("the position of element " + std::to_string(i + 1) + " (radians)", triple(a), triple(b));
  }
  return std::nullopt;
}

std::vector<float> lu_row_scales(const numeric::ComplexMatrix& y, int n) {
  std::vector<float> largest(static_cast<std::size_t>(n), 0.0f);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const numeric::Complex a = y(i, j);
      // Squares rank the entries as their moduli do, so one square root per row is enough. A row
      // of 3+4i and 1 has squares 25 and 1, and its scale is 1/5 = 0.2.
      const float square = a.re * a.re + a.im * a.im;
      if (square > largest[static_cast<std::size_t>(i - 1)]) largest[static_cast<std::size_t>(i - 1)] = square;
    }
  for (float& s : largest) s = 1.0f / std::sqrt(s);
  return largest;
}

}  // namespace files
