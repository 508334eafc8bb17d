#pragma once
// The errors of the tools' command lines, which tool_main (command_line.hpp) turns into a
// message and an exit status: a wrong command line (exit 2, with a pointer to --help) and
// an input the tool refuses or cannot read (exit 1). The engine's own refusals
// (files/refusal.hpp) are reported the same way.

#include "files/refusal.hpp"

namespace tools {

// A wrong command line: unknown option, missing or malformed value.
class UsageError : public files::RequestError {
 public:
  using files::RequestError::RequestError;
};

// A failure of the tool's work: a file that cannot be read or written, or is refused.
class InputError : public files::DataError {
 public:
  using files::DataError::DataError;
};

}  // namespace tools
