#pragma once
// Whole-file reading and writing of the fixed-length-record binary files. The files are
// small enough (at most about 19 MB) to be read and written in one pass, which keeps the
// number of system calls independent of the number of records.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace files {

// The bytes of an existing file; throws FatalError ("not found" or a read error) naming it.
std::vector<std::uint8_t> read_whole_file(const std::string& name);

// Writes `bytes` from the start of the file `name`, creating it if missing. An existing
// longer file keeps its bytes beyond the new end (records of an earlier, longer file stay,
// as with records overwritten one by one).
void overwrite_file_start(const std::string& name, std::span<const std::uint8_t> bytes);

// Writes `bytes` as the whole content of `name` through a temporary file in the same
// folder, unique to this process, that is renamed into place, so that a failed write never
// leaves a partial file under the user's name. A symbolic link is followed: the file it
// leads to is replaced and keeps its permissions. A name that exists and is not a regular
// file (a folder, a FIFO, a device) is refused with a FatalError, as renaming would
// replace it.
void replace_file_atomically(const std::string& name, std::span<const std::uint8_t> bytes);

// The name a chain of symbolic links starting at `name` leads to (`name` itself when it
// is no link); it may not exist yet.
std::string final_target(const std::string& name);

// True when `name` (links followed) exists and is not a regular file.
bool exists_but_not_regular(const std::string& name);

}  // namespace files
