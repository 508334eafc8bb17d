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
// folder that is renamed into place, so that a failed write never leaves a partial file
// under the user's name.
void replace_file_atomically(const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace files
