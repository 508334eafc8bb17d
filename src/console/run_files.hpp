#pragma once
// The files of one run, each under its part in the run (the answer file, the report, the
// array file, the open plot file, ...), so that a name asked for an output can be refused
// when writing it would destroy one of them. One file is one inode: a second spelling of
// a name, or a link to it, is the same file. Only regular files are compared: two outputs
// sent to /dev/null do not collide.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_identity.hpp"

namespace console {

class RunFiles {
 public:
  // Notes `name` (an existing file) as the file of `part`, e.g. "the answer file"; it
  // replaces the file noted before for that part. A name that does not exist is not noted.
  void note(const std::string& part, const std::string& name);
  // The file of `part` is no longer the run's (a closed pattern file, a finished array).
  void forget(const std::string& part);

  // The refusal of `name` as the name of an output: nothing when it is none of the run's
  // files, else " 'name' is the report of this run: name another file" (the parts in
  // `except` are not compared: a plot file replaces the open plot file after closing it).
  std::optional<std::string> collision(const std::string& name, const std::vector<std::string>& except = {}) const;

 private:
  struct Entry {
    std::string part;
    std::string name;
    unsigned long long device;
    unsigned long long inode;
  };
  std::vector<Entry> entries_;
};

// The identity of a regular file (links followed), as the files layer tells it.
using files::FileIdentity;
using files::regular_file_identity;

// The refusal of an output name that exists and is not a regular file (a folder, a FIFO,
// a device), which the run could not replace or would hang on: " 'fifo' is not a regular
// file: name another file"; nothing for a regular file or a new name.
std::optional<std::string> not_regular_refusal(const std::string& name);

// Text of a name or answer as the console shows it: control characters (a NUL among them)
// escaped as \xNN (a NUL as \x00), so that nothing in a message is cut short or invisible.
std::string escaped(std::string_view text);

}  // namespace console
