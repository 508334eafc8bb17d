#pragma once
// A failure that ends the run: a read that cannot be done, a file that must exist and
// does not, the end of the answer file, a file that is not of the kind expected.
// It is thrown where the failure is found and caught in main, which prints the message
// on the console and ends the program with a non-zero status.

#include <cstdio>
#include <stdexcept>
#include <string>

namespace files {

class FatalError : public std::runtime_error {
 public:
  // `message` is the whole console text; it names the kind of error and the file.
  FatalError(std::string kind, std::string file, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)), file_(std::move(file)) {}

  const std::string& kind() const { return kind_; }
  const std::string& file() const { return file_; }

 private:
  std::string kind_;
  std::string file_;
};

// A REAL as a message shows it: six significant digits, "nan" or "inf" as they are.
inline std::string value_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace files
