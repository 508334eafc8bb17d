#include "files/binary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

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
  try {
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  } catch (const std::bad_alloc&) {
    throw FatalError("memory", name,
                     "Not enough memory to read file '" + name + "': more than " + std::to_string(bytes.size()) +
                         " bytes are needed");
  }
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

std::string final_target(const std::string& name) {
  std::string path = name;
  // A chain of links ends in a file, or in a name that does not exist yet; a loop of links
  // is left to the open, which names it.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    path = link.is_absolute() ? link.string() : (std::filesystem::path(path).parent_path() / link).string();
  }
  return path;
}

bool exists_but_not_regular(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void replace_file_atomically(const std::string& name, std::span<const std::uint8_t> bytes) {
  // Through a link, the file it leads to is replaced, and the link stays.
  const std::string target = final_target(name);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    throw FatalError("open", name, "Cannot write file '" + name + "': it is not a regular file");
  }
  // Unique to this process: two runs saving under one name never share a temporary file.
  const std::string temp = target + "." + std::to_string(::getpid()) + ".part";
  // The messages name the user's file; the temporary one is only how it is written.
  const std::string via = "' (written through a temporary file in its folder)";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw FatalError("open", name, "Cannot create file '" + name + via + ": " + std::strerror(errno));
  // A file replaced keeps its permissions (a private matrix stays private).
  bool written = !exists || ::fchmod(fd, existing.st_mode & 07777) == 0;
  int error = errno;
  for (std::size_t at = 0; written && at < bytes.size();) {
    const ::ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      error = n < 0 ? errno : ENOSPC;
    } else {
      at += static_cast<std::size_t>(n);
    }
  }
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    throw FatalError("write", name,
                     "Write error on file '" + name + via + ": " + std::strerror(error) + "; the file is left as it was");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    throw FatalError("write", name, "Cannot write file '" + name + "': " + std::strerror(error));
  }
}

}  // namespace files
