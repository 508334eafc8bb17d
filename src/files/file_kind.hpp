#pragma once
// Which of the three binary files a file is, told from its header and its size, so that a
// reader refuses a file of another kind (a coupling-matrix file given as the
// element-current file) instead of reading garbage from it, and arraydump names the kind
// of any file. Also the most bytes a file of each kind can hold, which bounds every read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace files {

enum class FileKind { array, matrix, current };

const char* kind_name(FileKind kind);  // "array definition file", ...
std::string a_kind(FileKind kind);     // "an array definition file", ...

// The size of a complete file of `kind` with the header's count (0 for a header too short).
std::size_t complete_size(FileKind kind, std::span<const std::uint8_t> bytes);

// Whether the header of `bytes` makes sense as a file of `kind`; `why` says what does not.
bool header_fits(FileKind kind, std::span<const std::uint8_t> bytes, std::string& why);

struct KindDetection {
  std::optional<FileKind> kind;  // empty when no kind, or more than one, fits
  std::string explanation;       // why not, for the message
};

// The one kind whose header fits (a size that matches exactly breaks a tie).
KindDetection detect_kind(std::span<const std::uint8_t> bytes);

// The most bytes a complete file of `kind` holds: the header and the records of the
// largest count a reader takes (`max_elements` elements for an array file). A reader
// reads no more than this: bytes beyond a complete file are never used.
std::size_t most_bytes(FileKind kind, int max_elements);

}  // namespace files
