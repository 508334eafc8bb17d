/*
 * Loads x, y pairs from a file, choosing between a binary array reader and a text table reader by
 * the leading bytes, not by the file name. The whole file is read into memory first and both
 * readers work on that buffer. Each returns at least one finite pair or throws an error that names
 * the file.
 */
#include "positions_input.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/text_input.hpp"

namespace layout {
namespace {

// The escape ends at N, which is no hex digit, so the signature is six bytes; the terminating zero
// is left out of the comparison.
const char kNpyMagic[] = "\x93NUMPY";

// The value of 'key' in the .npy header's dictionary text, up to the next comma outside
// brackets.
std::string header_value(const std::string& header, const std::string& key) {
  // A missing key gives an empty string, which the caller's checks then refuse. Spaces are
  // dropped, so 'shape': (3, 2), comes back as (3,2).
  const std::size_t at = header.find("'" + key + "'");
  if (at == std::string::npos) return {};
  std::size_t p = header.find(':', at);
  if (p == std::string::npos) return {};
  ++p;
  // Counting brackets keeps the comma inside the shape from ending the value.
  int depth = 0;
  std::string out;
  for (; p < header.size(); ++p) {
    const char ch = header[p];
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if ((ch == ',' && depth == 0) || ch == '}') break;
    if (ch != ' ') out += ch;
  }
  return out;
}

std::vector<Point> read_npy(const std::string& name, const std::string& bytes) {
  // The lambda always throws; its return type is there so that callers can write return fail(...).
  const auto fail = [&](const std::string& why) -> std::vector<Point> {
    throw files::DataError(name + ": " + why + "; a positions .npy file holds x, y as an array of shape (N, 2), float64 or float32");
  };
  if (bytes.size() < 10) return fail("the .npy header is cut short");
  const int major = static_cast<unsigned char>(bytes[6]);
  std::size_t header_len = 0, start = 0;
  if (major == 1) {
    // The length is little-endian. The casts to unsigned char stop bytes of 128 and above from
    // being sign-extended. A length of 118 puts the data at byte 128.
    header_len = static_cast<unsigned char>(bytes[8]) | static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
    start = 10;
  } else if (major == 2 || major == 3) {
    if (bytes.size() < 12) return fail("the .npy header is cut short");
    for (int i = 0; i < 4; ++i) header_len |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[8 + i])) << (8 * i);
    start = 12;
  } else {
    return fail(".npy version " + std::to_string(major) + " is not one of 1, 2, 3");
  }
  // This must come before substr, which would shorten the header without complaint.
  if (bytes.size() < start + header_len) return fail("the .npy header is cut short");
  const std::string header = bytes.substr(start, header_len);
  const std::string descr = header_value(header, "descr");
  const std::string order = header_value(header, "fortran_order");
  const std::string shape = header_value(header, "shape");
  // The quotes are part of the value as it was extracted. Any other type, big-endian ones
  // included, leaves the width 0.
  const std::size_t width = descr == "'<f8'" ? 8 : descr == "'<f4'" ? 4 : 0;
  if (width == 0) return fail("the element type " + descr + " is not '<f8' or '<f4'");
  if (order != "False") return fail("the array is in Fortran order");
  long n = 0, columns = 0;
  const std::size_t comma = shape.find(',');
  // For (3,2) the comma is at 2, so the pieces are "3" and "2".
  if (shape.size() < 2 || comma == std::string::npos || !files::read_integer(shape.substr(1, comma - 1), n) ||
      !files::read_integer(shape.substr(comma + 1, shape.size() - comma - 2), columns) || columns != 2 || n < 1)
    return fail("the shape " + shape + " is not (N, 2)");
  const std::size_t data = start + header_len;
  if (bytes.size() < data + static_cast<std::size_t>(n) * 2 * width)
    return fail("the file ends before its " + std::to_string(n) + " rows");
  std::vector<Point> out(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k) {
    double v[2];
    for (int c = 0; c < 2; ++c) {
      // Rows are stored one after another: y of row 1 in float64 starts 3 * 8 = 24 bytes into the
      // data. Copying with memcpy avoids any need for alignment.
      const char* p = bytes.data() + data + (static_cast<std::size_t>(k) * 2 + c) * width;
      if (width == 8) std::memcpy(&v[c], p, 8);
      else {
        float f;
        std::memcpy(&f, p, 4);
        v[c] = f;
      }
      // Rows are numbered from 0 here, as NumPy does, while text lines are numbered from 1.
      if (!std::isfinite(v[c]))
        throw files::DataError(name + ": row " + std::to_string(k) + " holds a value that is not a finite number");
    }
    out[static_cast<std::size_t>(k)] = {v[0], v[1]};
  }
  return out;
}

std::vector<Point> read_text(const std::string& name, const std::string& bytes) {
  std::vector<Point> out;
  std::istringstream in(bytes);
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    // Carriage returns become blanks too, so files with Windows line ends read the same.
    for (char& ch : line)
      if (ch == ',' || ch == '\t' || ch == '\r') ch = ' ';
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (f.empty()) continue;
    double x = 0, y = 0;
    const bool numbers = f.size() == 2 && files::read_real(f[0], x) && files::read_real(f[1], y);
    if (!numbers && out.empty() && number == 1) continue;  // a line of column names
    if (!numbers)
      throw files::DataError(name + ", line " + std::to_string(number) + ": '" + line +
                       "' is not two finite numbers x, y");
    out.emplace_back(x, y);
  }
  if (out.empty()) throw files::DataError(name + ": holds no positions");
  return out;
}

}  // namespace

std::vector<Point> read_positions(const std::string& name) {
  // Binary mode keeps the bytes and offsets of an .npy file as they are on disk.
  std::ifstream in(name, std::ios::binary);
  if (!in) throw files::DataError(name + ": cannot be opened");
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file shorter than six bytes compares unequal and goes to the text reader.
  if (bytes.compare(0, 6, kNpyMagic, 6) == 0) return read_npy(name, bytes);
  return read_text(name, bytes);
}

}  // namespace layout
