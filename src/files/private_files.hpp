#pragma once
// Files private to one run: a scratch folder of its own for files nobody else needs, and
// the lock that keeps two runs from writing one folder at once.

#include <string>
#include <utility>
#include <vector>

namespace files {

// A folder made for this run alone (mode 700, a name nobody can guess, under $TMPDIR or
// /tmp), removed with everything in it when the object goes and when the run is
// interrupted (see remove_temporaries_on_signals). Its files are made by the run inside
// it, so no planted file or link can take their place.
class PrivateScratch {
 public:
  // `purpose` becomes part of the folder's name. Throws a FatalError when no folder can be made.
  explicit PrivateScratch(const std::string& purpose);
  ~PrivateScratch();
  PrivateScratch(const PrivateScratch&) = delete;
  PrivateScratch& operator=(const PrivateScratch&) = delete;

  const std::string& folder() const { return folder_; }
  // The path of `name` inside the folder; it is noted so that an interruption removes it.
  std::string file(const std::string& name);

 private:
  std::string folder_;
  int folder_slot_ = -1;
  std::vector<std::pair<std::string, int>> files_;
};

// Holds the folder `folder` for this run: a second run that asks for the same folder
// while this one holds it is refused with a FatalError naming the folder. The lock is
// the system's lock on the folder itself (no lock file is left); it ends with the object
// or the process.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace files
