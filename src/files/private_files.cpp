/*
 * Gives a run a scratch folder of its own and an flock lock on a folder that several runs might
 * write. Scratch paths enter the list of live temporaries when handed out, and the destructor
 * deletes the files before the folder, since rmdir takes only an empty one; a file put there
 * therefore has to get its path from file().
 */
#include "files/private_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/fatal_error.hpp"
#include "files/output_file.hpp"

namespace files {

PrivateScratch::PrivateScratch(const std::string& purpose) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + purpose + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw FatalError("open", pattern,
                     "Cannot make a private scratch folder under '" + std::string(tmp && *tmp ? tmp : "/tmp") +
                         "': " + std::strerror(errno));
  }
  folder_ = pattern;
  folder_slot_ = note_temporary(folder_, true);
}

std::string PrivateScratch::file(const std::string& name) {
  const std::string path = folder_ + "/" + name;
  // Asking again for a name returns the path already noted, so it takes no second slot in the
  // list.
  for (const auto& f : files_)
    if (f.first == path) return path;
  files_.emplace_back(path, note_temporary(path, false));
  return path;
}

PrivateScratch::~PrivateScratch() {
  for (const auto& [path, slot] : files_) {
    ::unlink(path.c_str());
    forget_temporary(slot);
  }
  ::rmdir(folder_.c_str());
  forget_temporary(folder_slot_);
}

FolderLock::FolderLock(const std::string& folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw FatalError("open", folder, "Cannot use the folder '" + folder + "': " + std::strerror(errno));
  // LOCK_NB returns at once with EWOULDBLOCK when another holder has the lock, instead of waiting.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
      throw FatalError("lock", folder,
                       "The folder '" + folder +
                           "' is being written by another run (it holds the folder's lock): wait for it to end or "
                           "name another folder");
    }
    throw FatalError("lock", folder, "Cannot lock the folder '" + folder + "': " + std::strerror(error));
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace files
