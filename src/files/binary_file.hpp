#pragma once
// Whole-file reading and writing of the fixed-length-record binary files. The files are
// small enough (at most about 19 MB) to be read and written in one pass, which keeps the
// number of system calls independent of the number of records.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace files {

// The bytes of an existing file, at most `limit` of them: a reader asks for no more than
// a file of its kind can hold (file_kind.hpp), so a name such as /dev/zero cannot take
// all memory; bytes beyond the limit are left unread. Throws FatalError ("not found" or a
// read error) naming the file. A FIFO that nobody writes reads as empty instead of
// blocking the run.
std::vector<std::uint8_t> read_whole_file(const std::string& name, std::size_t limit);

// The text of a file that must hold no more than `limit` bytes (what a file of its kind
// can hold): a longer file, or a device that never ends, is refused with a FatalError
// naming the file, `kind` ("plot file") and the limit instead of being read into memory.
std::string read_text_file(const std::string& name, const std::string& kind, std::size_t limit);

// Writes `bytes` from the start of the file `name`, creating it if missing. An existing
// longer file keeps its bytes beyond the new end (records of an earlier, longer file stay,
// as with records overwritten one by one). A FIFO of that name is refused (FatalError):
// writing into it would wait for a reader.
void overwrite_file_start(const std::string& name, std::span<const std::uint8_t> bytes);

// Whole-file replacement (OutputFile, replace_file_atomically) is in output_file.hpp;
// file identities and the refusal of names that are not plain files in file_identity.hpp.

}  // namespace files
