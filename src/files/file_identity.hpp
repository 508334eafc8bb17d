#pragma once
// One file is one inode: a second spelling of a name, a hard link or a symbolic link to it
// is the same file. A run notes the files it reads and the outputs it has taken, and an
// output that is one of them is refused before anything is written, so no input and no
// earlier output of the run is ever replaced. Names that are not plain files are looked
// at (stat), never opened, so a FIFO cannot block the run.

#include <optional>
#include <string>
#include <vector>

namespace files {

// The identity of a regular file (links followed): nothing for a name that does not exist
// or is not a regular file.
struct FileIdentity {
  unsigned long long device;
  unsigned long long inode;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> regular_file_identity(const std::string& name);

// True when `name` (links followed) exists and is not a regular file.
bool exists_but_not_regular(const std::string& name);

// The files of one front-end run, each with what it is ("the array file", "the CSV file").
class RunFileSet {
 public:
  // A file the run reads; a name that does not exist (or is no regular file) is not noted.
  void note_input(const std::string& what, const std::string& name);
  // Takes `name` as the output `what`: refused with a FatalError naming the output and
  // the value when it exists and is not a regular file, or is an input or an output
  // already taken (an output still to be made is compared by its folder and name).
  void take_output(const std::string& what, const std::string& name);

 private:
  struct Entry {
    std::string what;
    std::string name;
    std::optional<FileIdentity> id;  // inputs, and outputs that exist
    std::string place;               // outputs: the absolute path the links lead to
  };
  std::vector<Entry> inputs_, outputs_;
};

}  // namespace files
