#pragma once
// Reading the text a user gives (a command-line value, a list in a study file, a name in a
// pattern listing): numbers read strictly (the whole text must be a finite number), lists
// split at commas. What the lower layers refuse is in refusal.hpp; the command line's own
// errors live with the tools (tools/common/tool_errors.hpp).

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/refusal.hpp"

namespace files {

// Reads a real number: the whole text (after an optional '+') must be a finite number.
// Returns false otherwise.
inline bool read_real(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Reads a whole-number text.
inline bool read_integer(std::string_view text, long& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Splits "a,b,c" at commas (and only there); empty pieces are kept.
inline std::vector<std::string> split_commas(std::string_view text, char separator = ',') {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

}  // namespace files
