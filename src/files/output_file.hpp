#pragma once
// Output files written whole or not at all. Every output of the programs' matrix file and
// of the front ends is written under a temporary name of its own in the folder of the
// file it replaces, and renamed into place only when complete: a run that fails, fills the
// disk or is interrupted leaves the earlier file of that name as it was and no partial
// file under the user's name.
//
// The temporary name is `<target>.<process id>.part` (with a counter before `.part` when
// that name is taken), created exclusively and private to the user (mode 600) while it is
// written, so no planted file or link can receive the data and two runs saving one name
// never share a temporary file. A file replaced keeps its permissions (a new file gets the
// usual 666 less the umask).
//
// A final name that is a symbolic link is refused, naming it: a link planted in an output
// folder (`out/currents.csv -> ../victim.txt`) would otherwise carry the run's data to a
// file outside it. The tools and the Python package write only so. The two programs keep
// the behaviour of their dialogue, where a name may be a link the user made on purpose:
// they ask for LinkPolicy::follow, and the file a chain of links leads to is replaced
// while the link stays.

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace files {

// What an output whose final name is a symbolic link does.
enum class LinkPolicy {
  refuse,  // a FatalError naming the link and where it leads; nothing is written
  follow,  // the file the chain of links leads to is replaced, the link stays
};

class OutputFile {
 public:
  // Refuses, with a FatalError naming `name`, a name that exists and is not a regular file
  // (a folder, a FIFO, a device): it is looked at, never opened, so a FIFO cannot block
  // the run; with LinkPolicy::refuse, likewise a name that is a symbolic link (looked at
  // again before the rename). Creates the temporary file; a failure throws a FatalError
  // naming `name`.
  explicit OutputFile(std::string name, LinkPolicy links = LinkPolicy::refuse);
  // Removes the temporary file when the output was not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The text or bytes of the file, written as they come (nothing held whole in memory).
  std::ostream& stream();
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);

  // The temporary file's descriptor, for a program that writes the file itself (the
  // stream is flushed first; write nothing more through it afterwards).
  int descriptor();

  // Flushes and closes the temporary file and renames it into place. Any failure (a full
  // disk among them) throws a FatalError naming the user's file and saying it is left as
  // it was; the temporary file is removed.
  void commit();

  const std::string& name() const { return name_; }

 private:
  class Buffer;
  std::string name_;    // as the user gave it
  std::string target_;  // the file a chain of links leads to (`name_` when links are refused)
  LinkPolicy links_;
  std::string temp_;
  int slot_ = -1;       // in the list of live temporary files
  bool committed_ = false;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

// Writes `bytes` as the whole content of `name` through an OutputFile.
void replace_file_atomically(const std::string& name, std::span<const std::uint8_t> bytes,
                             LinkPolicy links = LinkPolicy::refuse);
inline void replace_file_atomically(const std::string& name, std::string_view text,
                                    LinkPolicy links = LinkPolicy::refuse) {
  replace_file_atomically(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), links);
}

// Throws the FatalError of LinkPolicy::refuse when `name` is a symbolic link.
void refuse_link(const std::string& name);

// The name a chain of symbolic links starting at `name` leads to (`name` itself when it
// is no link); it may not exist yet.
std::string final_target(const std::string& name);

// --- Temporary files removed when the run is interrupted.
// A front end calls this once at its start: SIGINT, SIGTERM and SIGHUP then remove every
// temporary file still being written (and every private scratch folder) before the
// process ends with the signal's usual status; a signal the process was started ignoring
// (nohup's SIGHUP) stays ignored; SIGXFSZ is ignored, so that a write beyond a file-size
// limit fails (EFBIG) and ends the run with its message, the temporary files removed, as
// on a full disk. The programs and the Python package (whose
// interpreter owns SIGINT) do not install it; there the destructors remove them.
void remove_temporaries_on_signals();

// The list the signal handler reads (used by OutputFile and PrivateScratch): a path is
// noted as a file or a folder and gets a slot; -1 when it cannot be noted (the list
// holds 64 paths at once), in which case only the destructor removes it.
int note_temporary(const std::string& path, bool folder);
void forget_temporary(int slot);

}  // namespace files
