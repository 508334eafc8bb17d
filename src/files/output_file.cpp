#include "files/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <streambuf>

#include "files/fatal_error.hpp"

namespace files {
namespace {

// --- The live temporary files. A signal handler may only read plain memory, so the list
// is a fixed table of paths, each slot claimed by an atomic state; it is the one piece of
// process-wide state of the files layer, and it exists for the handler alone.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kLiveFile = 2, kLiveFolder = 3 };
struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};
Slot g_temporaries[kSlots];

extern "C" void remove_temporaries_and_end(int signal_number) {
  // Files first, then the folders that held them.
  for (Slot& s : g_temporaries)
    if (s.state.load() == kLiveFile) ::unlink(s.path);
  for (Slot& s : g_temporaries)
    if (s.state.load() == kLiveFolder) ::rmdir(s.path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The permissions of a new file: 666 less the umask, read without changing it where the
// system tells it.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
      if (word == "Umask:") {
        unsigned mask = 022;
        if (status >> std::oct >> mask) return static_cast<mode_t>(0666 & ~mask);
      }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

const char* const kVia = "' (written through a temporary file in its folder)";

}  // namespace

int note_temporary(const std::string& path, bool folder) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_temporaries[i].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
      g_temporaries[i].state.store(folder ? kLiveFolder : kLiveFile);
      return i;
    }
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot >= 0 && slot < kSlots) g_temporaries[slot].state.store(kFree);
}

void remove_temporaries_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the process was started ignoring stays ignored: under nohup a hang-up
    // must not end the run.
    struct sigaction inherited {};
    if (::sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
  // A file-size limit (ulimit -f) would kill the process at the write past it and leave
  // the temporary files; ignored, the write fails with EFBIG, which ends the run with a
  // message and removes them, as a full disk does.
  std::signal(SIGXFSZ, SIG_IGN);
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

// Bytes gathered in a buffer and written to the temporary file's descriptor; the first
// failure is kept (its errno) and everything after it is dropped.
class OutputFile::Buffer : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd) { setp(data_, data_ + sizeof data_); }
  ~Buffer() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int error() const { return error_; }
  // Writes what is held and closes the file; false with error() set on failure.
  bool finish() {
    flush_held();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && error_ == 0) error_ = errno;
    return error_ == 0;
  }
  int fd() const { return fd_; }

 protected:
  int_type overflow(int_type c) override {
    flush_held();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return error_ == 0 ? traits_type::not_eof(c) : traits_type::eof();
  }
  int sync() override {
    flush_held();
    return error_ == 0 ? 0 : -1;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n >= static_cast<std::streamsize>(sizeof data_)) {
      flush_held();
      put_all(s, static_cast<std::size_t>(n));
      return error_ == 0 ? n : 0;
    }
    return std::streambuf::xsputn(s, n);
  }

 private:
  void flush_held() {
    put_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(data_, data_ + sizeof data_);
  }
  void put_all(const char* s, std::size_t n) {
    while (error_ == 0 && n > 0) {
      const ::ssize_t w = ::write(fd_, s, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error_ = w < 0 ? errno : ENOSPC;
        return;
      }
      s += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  int fd_;
  int error_ = 0;
  char data_[1 << 16];
};

void refuse_link(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  std::error_code ec;
  const std::string to = std::filesystem::read_symlink(name, ec).string();
  throw FatalError("open", name,
                   "Cannot write file '" + name + "': it is a symbolic link" + (ec ? "" : " to '" + to + "'") +
                       ", and an output is never written through a link: remove the link or name another file");
}

OutputFile::OutputFile(std::string name, LinkPolicy links)
    : name_(std::move(name)), target_(links == LinkPolicy::follow ? final_target(name_) : name_), links_(links) {
  if (links_ == LinkPolicy::refuse) refuse_link(name_);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    throw FatalError("open", name_, "Cannot write file '" + name_ + "': it is not a regular file");
  }
  // Unique to this process, and made here and nowhere else (O_EXCL also refuses a link
  // planted under the temporary name).
  const std::string stem = target_ + "." + std::to_string(::getpid());
  int fd = -1;
  for (int n = 0; n < 100 && fd < 0; ++n) {
    temp_ = stem + (n == 0 ? "" : "." + std::to_string(n)) + ".part";
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw FatalError("open", name_, "Cannot create file '" + name_ + kVia + ": " + std::strerror(errno));
  slot_ = note_temporary(temp_, false);
  buffer_ = std::make_unique<Buffer>(fd);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

OutputFile::~OutputFile() {
  if (!committed_) {
    stream_.reset();
    buffer_.reset();
    ::unlink(temp_.c_str());
  }
  forget_temporary(slot_);
}

std::ostream& OutputFile::stream() { return *stream_; }

int OutputFile::descriptor() {
  stream_->flush();
  return buffer_->fd();
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  stream_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void OutputFile::write(std::string_view text) { stream_->write(text.data(), static_cast<std::streamsize>(text.size())); }

void OutputFile::commit() {
  stream_->flush();
  // A file replaced keeps its permissions (a private matrix stays private).
  struct stat existing {};
  const mode_t mode = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : new_file_mode();
  bool written = buffer_->fd() >= 0 && ::fchmod(buffer_->fd(), mode) == 0;
  const int chmod_error = written ? 0 : errno;
  written = buffer_->finish() && written;
  const int error = buffer_->error() != 0 ? buffer_->error() : chmod_error;
  if (!written) {
    ::unlink(temp_.c_str());
    committed_ = true;  // nothing left to remove
    throw FatalError("write", name_,
                     "Write error on file '" + name_ + kVia + ": " + std::strerror(error) + "; the file is left as it was");
  }
  if (links_ == LinkPolicy::refuse) {
    // A link planted while the file was written is refused too (rename would only replace
    // the link itself, but the user asked for a file and gets told).
    try {
      refuse_link(name_);
    } catch (...) {
      ::unlink(temp_.c_str());
      committed_ = true;
      throw;
    }
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp_.c_str());
    committed_ = true;
    throw FatalError("write", name_, "Cannot write file '" + name_ + "': " + std::strerror(rename_error));
  }
  committed_ = true;
}

void replace_file_atomically(const std::string& name, std::span<const std::uint8_t> bytes, LinkPolicy links) {
  OutputFile out(name, links);
  out.write(bytes);
  out.commit();
}

}  // namespace files
