#pragma once
// Shared pieces of the fuzz targets: a scratch file per fuzzing process (the readers of
// the binary files and the answer file take a file name) and a cursor that takes numbers
// and texts from the fuzzer's bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

// A file name of at most 40 characters (the programs' file-name answers), unique to this
// process and removed when it ends.
class ScratchFile {
 public:
  explicit ScratchFile(const char* tag) {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/fz_%s_%ld", tag, static_cast<long>(::getpid()));
    path_ = name;
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  // Replaces the file's content.
  void write(const void* data, std::size_t size) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  }
  void write(std::string_view text) const { write(text.data(), text.size()); }
  void remove() const { std::remove(path_.c_str()); }

 private:
  std::string path_;
};

// Takes values from the front of the fuzzer's bytes; zeros once they are used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <class T>
  T take() {
    T v{};
    const std::size_t n = sizeof(T) < size_ ? sizeof(T) : size_;
    std::memcpy(&v, data_, n);
    data_ += n;
    size_ -= n;
    return v;
  }
  // An integer in lo..hi.
  int take_in(int lo, int hi) {
    const auto v = take<std::uint32_t>();
    return lo + static_cast<int>(v % static_cast<std::uint32_t>(hi - lo + 1));
  }
  // A float that is a finite number (non-finite bit patterns become 0).
  float take_finite() {
    const float v = take<float>();
    return v - v == 0.0f ? v : 0.0f;
  }
  // Up to `most` bytes as a text.
  std::string take_text(std::size_t most) {
    const std::size_t n = most < size_ ? most : size_;
    std::string s(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return s;
  }
  std::size_t left() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace fuzz
