/*
 * Writes the findings block, applies the record limit and turns numbers into text for the dumps.
 */
#include "dump.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tools::dump {

void Output::findings(const Findings& f) {
  blank();
  if (f.notes.empty()) {
    summary("Findings: none; the file is as the programs write it.");
    return;
  }
  summary("Findings:");
  for (const std::string& n : f.notes) summary("  - " + n);
}

std::size_t Output::shown(std::size_t available) const {
  if (options_.summary_only) return 0;
  // With 100 available, a head of 10 gives 10 and a head of 500 gives 100.
  if (options_.head >= 0) return std::min(available, static_cast<std::size_t>(options_.head));
  return available;
}

std::string exact(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[32];
  // Without a precision, to_chars gives the shortest text that round-trips; it adds no terminator,
  // so end bounds the string.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string plain(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace tools::dump
