/*
 * Writes text through a C stream and turns a failed open, write, flush or close into
 * files::FatalError. The factories settle whether the stream is owned and whether an OutputFile
 * stands behind it. Text from create_whole() reaches its final name only through close(), which
 * commits after the stream has closed without error.
 */
#include "console/text_out.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/fatal_error.hpp"

namespace console {

// Results are dropped here because a deleter has no way to report them; close() is the path that
// checks.
void TextOut::Closer::operator()(std::FILE* f) const {
  if (owned) std::fclose(f);
  else std::fflush(f);
}

TextOut::TextOut(std::FILE* f, std::string name, bool owned) : file_(f, Closer{owned}), name_(std::move(name)) {}

TextOut TextOut::console() { return TextOut(stdout, "console", false); }

TextOut TextOut::create(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (!f) {
    throw files::FatalError("open", name, "Cannot create file '" + name + "': " + std::strerror(errno));
  }
  return TextOut(f, name, true);
}

TextOut TextOut::create_whole(const std::string& name) {
  auto whole = std::make_unique<files::OutputFile>(name);
  // The stream gets a duplicate descriptor, so fclose() ends the copy and the OutputFile still has
  // its own to commit with.
  const int fd = ::dup(whole->descriptor());
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "w");
  if (!f) {
    if (fd >= 0) ::close(fd);
    throw files::FatalError("open", name, "Cannot create file '" + name + "': " + std::strerror(errno));
  }
  TextOut out(f, name, true);
  out.whole_ = std::move(whole);
  return out;
}

TextOut& TextOut::operator=(TextOut&& other) noexcept {
  if (this != &other) {
    // The old stream is flushed and closed before its OutputFile goes; memberwise order would take
    // whole_ first.
    file_ = std::move(other.file_);
    whole_ = std::move(other.whole_);
    name_ = std::move(other.name_);
    line_open_ = other.line_open_;
  }
  return *this;
}

TextOut::~TextOut() = default;

void TextOut::write_failed() const {
  throw files::FatalError("write", name_, "Write error on file '" + name_ + "': " + std::strerror(errno));
}

void TextOut::put(std::string_view text) {
  // Empty text must stop here, as back() needs at least one character.
  if (!file_ || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) write_failed();
  line_open_ = text.back() != '\n';
}

void TextOut::flush() {
  if (file_ && std::fflush(file_.get()) != 0) write_failed();
}

void TextOut::close() {
  if (!file_) return;
  std::FILE* f = file_.get();
  const bool owned = file_.get_deleter().owned;
  const bool failed = std::fflush(f) != 0 || std::ferror(f);
  // Released before fclose(), or the deleter would close the same stream again.
  file_.release();
  const bool close_failed = owned && std::fclose(f) != 0;
  if (failed || close_failed) {
    // Removing the temporary file may change errno, which write_failed() puts into its message.
    const int error = errno;
    whole_.reset();  // the temporary file goes; the earlier file stays
    errno = error;
    write_failed();
  }
  if (whole_) {
    const std::unique_ptr<files::OutputFile> whole = std::move(whole_);
    whole->commit();
  }
}

}  // namespace console
