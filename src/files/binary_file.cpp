#include "files/binary_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "files/fatal_error.hpp"

namespace files {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(const char* kind, const std::string& what, const std::string& name) {
  throw FatalError(kind, name, what + " '" + name + "': " + std::strerror(errno));
}

void write_all(std::FILE* f, std::span<const std::uint8_t> bytes, const std::string& name) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("write", "Write error on file", name);
  if (std::fflush(f) != 0) fail("write", "Write error on file", name);
}

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::string& name) {
  errno = 0;
  FilePtr f(std::fopen(name.c_str(), "rb"));
  if (!f) {
    if (errno == ENOENT) throw FatalError("not found", name, "File not found: '" + name + "'");
    fail("open", "Cannot open file", name);
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  if (std::ferror(f.get())) fail("read", "Read error on file", name);
  return bytes;
}

void overwrite_file_start(const std::string& name, std::span<const std::uint8_t> bytes) {
  FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) f.reset(std::fopen(name.c_str(), "wb"));
  if (!f) fail("open", "Cannot create file", name);
  write_all(f.get(), bytes, name);
  std::FILE* raw = f.release();
  if (std::fclose(raw) != 0) fail("write", "Write error on file", name);
}

void replace_file_atomically(const std::string& name, std::span<const std::uint8_t> bytes) {
  const std::string temp = name + ".part";
  // The messages name the user's file; the temporary one is only how it is written.
  const std::string via = "' (written as '" + temp + "')";
  {
    FilePtr f(std::fopen(temp.c_str(), "wb"));
    if (!f) throw FatalError("open", name, "Cannot create file '" + name + via + ": " + std::strerror(errno));
    const bool written = (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size()) &&
                         std::fflush(f.get()) == 0;
    const int write_errno = errno;
    const bool closed = std::fclose(f.release()) == 0;
    if (!written || !closed) {
      const int error = !written ? write_errno : errno;
      std::remove(temp.c_str());
      throw FatalError("write", name,
                       "Write error on file '" + name + via + ": " + std::strerror(error) + "; the file is left as it was");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, name, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw FatalError("write", name, "Cannot write file '" + name + "': " + ec.message());
  }
}

}  // namespace files
