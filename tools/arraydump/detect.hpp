#pragma once
// Recognises which of the three binary files a file is, from its header and its size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump.hpp"

namespace tools::dump {

struct Detection {
  std::optional<Kind> kind;  // empty when no kind, or more than one, fits
  std::string explanation;   // why not, for the message
};

// Whether the header of `bytes` makes sense as a file of `kind`; `why` says what does not.
bool header_fits(Kind kind, const std::vector<std::uint8_t>& bytes, std::string& why);

// The one kind whose header fits (a size that matches exactly breaks a tie).
Detection detect(const std::vector<std::uint8_t>& bytes);

}  // namespace tools::dump
