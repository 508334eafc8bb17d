/*
 * Streams an array to disk: the constructor emits the header from the shape given up front, put()
 * appends raw values in C order, and close() compares the bytes written with those the shape
 * announced. The caller therefore needs the final shape before the first value.
 */
#include "study/npy_file.hpp"

#include <bit>
#include <stdexcept>

namespace study {

NpyFile::NpyFile(const std::string& name, Type type, std::vector<std::size_t> shape)
    : name_(name), out_(name, std::ios::binary) {
  static_assert(std::endian::native == std::endian::little, "the .npy data are written as held in memory");
  if (!out_) throw std::runtime_error("cannot create " + name);
  std::string dims;
  std::size_t count = 1;
  for (std::size_t d : shape) {
    dims += std::to_string(d) + ", ";
    count *= d;
  }
  // Two axes leave "3, 4, " here; this line takes the last blank and the next one the comma.
  if (shape.size() > 1) dims.resize(dims.size() - 1);  // "(3,)" for one axis, "(3, 4)" for more
  if (shape.size() > 1) dims.pop_back();
  const std::size_t item = type == Type::float32 ? 4 : 8;
  expected_bytes_ = count * item;
  std::string header = std::string("{'descr': '") + (type == Type::float32 ? "<f4" : "<c8") +
                       "', 'fortran_order': False, 'shape': (" + dims + "), }";
  // Magic, version, header length; the header padded with blanks to a multiple of 64
  // bytes in all, ending in a newline.
  const std::size_t preamble = 10;
  // Integer division rounds up: a 59-character header needs 10 + 59 + 1 = 70 bytes, so total is
  // 128 and 58 blanks are added.
  const std::size_t total = (preamble + header.size() + 1 + 63) / 64 * 64;
  header.append(total - preamble - header.size() - 1, ' ');
  header += '\n';
  const auto length = static_cast<std::uint16_t>(header.size());
  const char magic[] = {'\x93', 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<char>(length & 0xFF),
                        static_cast<char>(length >> 8)};
  out_.write(magic, sizeof magic);
  out_.write(header.data(), static_cast<std::streamsize>(header.size()));
}

void NpyFile::raw(const void* data, std::size_t bytes) {
  out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
  written_bytes_ += bytes;
}

void NpyFile::put(std::span<const float> values) { raw(values.data(), values.size_bytes()); }
void NpyFile::put(std::span<const numeric::Complex> values) {
  static_assert(sizeof(numeric::Complex) == 8);
  raw(values.data(), values.size_bytes());
}

void NpyFile::close() {
  out_.close();
  // A failed write leaves the stream's error state set, so this one test after closing covers the
  // earlier put() calls too.
  if (!out_) throw std::runtime_error("writing " + name_ + " failed");
  if (written_bytes_ != expected_bytes_)
    throw std::logic_error(name_ + ": " + std::to_string(written_bytes_) + " bytes written for " +
                           std::to_string(expected_bytes_));
}

}  // namespace study
