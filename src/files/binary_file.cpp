/*
 * Reads files into memory up to a byte limit and writes bytes over the start of a file, reporting
 * failures as FatalError with the system's reason from errno. read_text_file builds on
 * read_whole_file and adds the refusal of files that are too long. Streams are held by FilePtr,
 * except at the end of a write, where the close has to be checked.
 */
#include "files/binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "files/fatal_error.hpp"

namespace files {
namespace {

// The result of fclose is dropped here, which suits reading; overwrite_file_start closes its
// stream itself to see a late write error.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Takes its reason from errno, so it must be called before anything else can change it.
[[noreturn]] void fail(const char* kind, const std::string& what, const std::string& name) {
  throw FatalError(kind, name, what + " '" + name + "': " + std::strerror(errno));
}

void write_all(std::FILE* f, std::span<const std::uint8_t> bytes, const std::string& name) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("write", "Write error on file", name);
  // Flushing hands the buffered bytes to the system now, so that an error such as a full disk
  // shows up here.
  if (std::fflush(f) != 0) fail("write", "Write error on file", name);
}

// Opens without waiting for a writer: a FIFO that nobody writes reads as empty (and is
// refused for what it holds) instead of blocking the run; the reads themselves block as
// usual, so a pipe that is being written is read to its end.
std::FILE* open_for_reading(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  // Clears only O_NONBLOCK and keeps the other status flags.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    // close may change errno, which read_whole_file examines after a null return.
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return f;
}

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::string& name, std::size_t limit) {
  errno = 0;
  FilePtr f(open_for_reading(name));
  if (!f) {
    if (errno == ENOENT) throw FatalError("not found", name, "File not found: '" + name + "'");
    fail("open", "Cannot open file", name);
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  std::size_t n;
  try {
    // Never asks for more than is left of the limit: with a limit of 100000 the requests are at
    // most 65536 and then 34464 bytes.
    while (bytes.size() < limit && (n = std::fread(chunk, 1, std::min(sizeof chunk, limit - bytes.size()), f.get())) > 0) {
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    throw FatalError("memory", name,
                     "Not enough memory to read file '" + name + "': more than " + std::to_string(bytes.size()) +
                         " bytes are needed");
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  if (std::ferror(f.get())) fail("read", "Read error on file", name);
  return bytes;
}

std::string read_text_file(const std::string& name, const std::string& kind, std::size_t limit) {
  // The one extra byte reveals a file that is too long. With a limit of 10, an 11-byte file yields
  // 11 bytes and is refused instead of being cut silently to 10.
  const std::vector<std::uint8_t> bytes = read_whole_file(name, limit + 1);
  if (bytes.size() > limit) {
    throw FatalError("format", name,
                     "'" + name + "' holds more than " + std::to_string(limit) + " bytes, more than a " + kind +
                         " can hold; it is not read");
  }
  return std::string(bytes.begin(), bytes.end());
}

void overwrite_file_start(const std::string& name, std::span<const std::uint8_t> bytes) {
  // Opening a FIFO for writing would wait for a reader that never comes.
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
    throw FatalError("open", name, "Cannot create file '" + name + "': it is a FIFO, not a regular file");
  // Mode r+b needs an existing file and does not truncate it, which keeps the bytes beyond the new
  // end; wb follows for a file that is missing.
  FilePtr f(std::fopen(name.c_str(), "r+b"));
  if (!f) f.reset(std::fopen(name.c_str(), "wb"));
  if (!f) fail("open", "Cannot create file", name);
  write_all(f.get(), bytes, name);
  // Released first, so that the result of fclose can be checked and FilePtr does not close the
  // stream a second time.
  std::FILE* raw = f.release();
  if (std::fclose(raw) != 0) fail("write", "Write error on file", name);
}

}  // namespace files
