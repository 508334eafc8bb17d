/*
 * Reads and writes array elements as a text table: a fixed first line, "# key = value" headings, a
 * column line and one line of five numbers per element. read_element_table drives the reading:
 * heading_line collects the headings, radians_per turns the unit into a factor, and element_of
 * applies that factor to each position. The headings must be complete before the first element is
 * read, because the factor depends on both unit and frequency. open_element_table passes the
 * result to ArrayFile::in_memory, so a table can stand in for a binary array file.
 */
#include "files/element_table.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

#include "files/fatal_error.hpp"
#include "files/output_file.hpp"
#include "files/text_input.hpp"
#include "numeric/capacities.hpp"

namespace files {
namespace {

// A line of 0 leaves the line number out, for faults that belong to the table as a whole, such as
// a missing heading.
[[noreturn]] void refuse(const std::string& name, long line, const std::string& why) {
  throw FatalError("format", name, name + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + why);
}

// Radians of phase per one `unit` at `ghz`, or 0 for an unknown unit (the wavelength as
// the tools take it, 0.2997925 m at 1 GHz).
double radians_per(const std::string& unit, double ghz) {
  // Divides by ghz, so the caller must have established the frequency first. At 2.997925 GHz the
  // wavelength is 0.1 m, and one cm gives 2 pi * 0.01 / 0.1, about 0.628 radians.
  const double two_pi = 2.0 * std::numbers::pi, lambda_m = 0.2997925 / ghz;
  if (unit == "rad") return 1.0;
  if (unit == "lambda") return two_pi;
  if (unit == "m") return two_pi / lambda_m;
  if (unit == "cm") return two_pi * 0.01 / lambda_m;
  if (unit == "mm") return two_pi * 0.001 / lambda_m;
  if (unit == "in") return two_pi * 0.0254 / lambda_m;
  return 0.0;
}

// The defaults mean "not given": read_element_table refuses a frequency of 0 and a count below 1.
// A heading that appears twice keeps its last value.
struct Heading {
  double frequency = 0.0;
  std::string unit;
  long count = -1;
};

// Reads "# key = value" lines into the heading; returns false at the first other line.
bool heading_line(const std::string& name, long number, const std::string& line, Heading& h) {
  if (line.rfind("# ", 0) != 0) return false;
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return true;  // a comment
  // The line begins with "# ", so eq is at least 2 and the length cannot wrap. In "# unit = cm"
  // the sign is at index 7, which gives the key "unit " and the value " cm" before the spaces are
  // trimmed.
  std::string key = line.substr(2, eq - 2), value = line.substr(eq + 1);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  if (key == "frequency_ghz") {
    if (!files::read_real(value, h.frequency) || !(h.frequency >= capacity::kLowestFrequencyGHz) ||
        !(h.frequency <= capacity::kHighestFrequencyGHz))
      refuse(name, number, "frequency_ghz '" + value + "' must be a frequency of " +
                               value_text(capacity::kLowestFrequencyGHz) + " to " +
                               value_text(capacity::kHighestFrequencyGHz) + " GHz");
  } else if (key == "unit") {
    h.unit = value;
  } else if (key == "elements") {
    if (!files::read_integer(value, h.count) || h.count < 1) refuse(name, number, "elements '" + value + "' must be a count from 1");
  } else {
    // A comment line that contains an equals sign ends up here too, so free comments have to do
    // without one.
    refuse(name, number, "'" + key + "' is not a heading of an element table (frequency_ghz, unit, elements)");
  }
  return true;
}

ArrayElement element_of(const std::string& name, long number, const std::string& line, double to_rad) {
  double v[5];
  std::size_t start = 0;
  for (int k = 0; k < 5; ++k) {
    const std::size_t comma = line.find(',', start);
    // The first four fields must be followed by a comma and the fifth must not. "1,2,3,4" fails at
    // k = 3 for want of a comma, and a line of six numbers fails at k = 4 because one is found.
    if ((k < 4) != (comma != std::string::npos))
      refuse(name, number, "'" + line + "' must hold five numbers x,y,z,re,im");
    const std::string field = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!files::read_real(field, v[k])) refuse(name, number, "'" + field + "' is not a finite number");
    start = comma + 1;
  }
  // Scaled in double and then narrowed to float; the coefficients have no unit and are not scaled.
  ArrayElement e{static_cast<float>(v[0] * to_rad), static_cast<float>(v[1] * to_rad), static_cast<float>(v[2] * to_rad),
                 {static_cast<float>(v[3]), static_cast<float>(v[4])}};
  // The bound applies to the converted value, so the same number may pass in mm and fail in m.
  for (const float p : {e.x, e.y, e.z})
    if (!(std::fabs(p) <= capacity::kLargestPositionRadians))
      refuse(name, number, "the position lies " + value_text(p) + " radians out; positions go up to " +
                               value_text(capacity::kLargestPositionRadians) + " radians");
  // A value such as 1e39 is finite as a double but lies beyond the largest float, about 3.4e38.
  if (!std::isfinite(e.coefficient.re) || !std::isfinite(e.coefficient.im))
    refuse(name, number, "the coefficient is beyond the single-precision range");
  return e;
}

}  // namespace

bool is_element_table(const std::string& name) {
  // Only a regular file is looked into: a FIFO or a device is left to the other readers,
  // which refuse it without waiting.
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return false;
  std::ifstream in(name, std::ios::binary);
  std::string first;
  if (!in || !std::getline(in, first)) return false;
  // Allows for lines that end in CR LF, as the reader below does.
  if (!first.empty() && first.back() == '\r') first.pop_back();
  return first == kElementTableFirstLine;
}

ElementTable read_element_table(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw FatalError("open", name, name + ": cannot be opened");
  std::string line;
  // For a line of nothing but CRs find_last_not_of gives npos, and npos + 1 is 0, so the whole
  // line is erased.
  if (!std::getline(in, line) || (line.erase(line.find_last_not_of('\r') + 1), line != kElementTableFirstLine))
    refuse(name, 1, std::string("an element table opens with '") + kElementTableFirstLine + "'");
  Heading h;
  long number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The line that ends the headings stays in line and is checked as the column line below.
    if (!heading_line(name, number, line, h)) break;
  }
  // Has to precede radians_per, which divides by the frequency.
  if (h.frequency == 0.0) refuse(name, 0, "the heading gives no frequency_ghz");
  const double to_rad = radians_per(h.unit, h.frequency);
  if (to_rad == 0.0) refuse(name, 0, "the unit '" + h.unit + "' must be rad, lambda, m, cm, mm or in");
  if (h.count < 1) refuse(name, 0, "the heading gives no element count (elements = N)");
  if (line != "x,y,z,re,im") refuse(name, number, "the column line must be x,y,z,re,im, not '" + line + "'");
  ElementTable t;
  t.frequency_ghz = static_cast<float>(h.frequency);
  // The count is only announced so far, so the reservation is capped at 2^26 = 67108864 elements;
  // a larger table still grows as it is read.
  t.elements.reserve(static_cast<std::size_t>(std::min(h.count, 1L << 26)));
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are skipped but still counted in number, which keeps the line numbers in
    // messages right.
    if (line.empty()) continue;
    t.elements.push_back(element_of(name, number, line, to_rad));
  }
  // Catches a table that was cut off as well as one with surplus lines.
  if (static_cast<long>(t.elements.size()) != h.count)
    refuse(name, 0, "the heading announces " + std::to_string(h.count) + " elements; the table holds " +
                        std::to_string(t.elements.size()));
  return t;
}

std::string element_table_text(float frequency_ghz, std::span<const ArrayElement> elements) {
  std::string text;
  text.reserve(64 + elements.size() * 64);
  char buf[160];
  // Positions are already in radians, so the unit is rad with factor 1. Nine significant digits
  // identify a float uniquely, so the values read back unchanged.
  std::snprintf(buf, sizeof buf, "%s\n# frequency_ghz = %.9g\n# unit = rad\n# elements = %zu\nx,y,z,re,im\n",
                kElementTableFirstLine, frequency_ghz, elements.size());
  text += buf;
  for (const ArrayElement& e : elements) {
    // A number takes at most 15 characters, as in -1.23456789e-38, so a line needs at most 5 * 15
    // + 4 commas + 1 newline = 80 of the 160 bytes.
    std::snprintf(buf, sizeof buf, "%.9g,%.9g,%.9g,%.9g,%.9g\n", e.x, e.y, e.z, e.coefficient.re, e.coefficient.im);
    text += buf;
  }
  return text;
}

void write_element_table(const std::string& name, float frequency_ghz, std::span<const ArrayElement> elements) {
  replace_file_atomically(name, element_table_text(frequency_ghz, elements));
}

ArrayFile open_element_table(const std::string& name) {
  const ElementTable t = read_element_table(name);
  // in_memory writes the values into its own records, so the array does not depend on t after the
  // return.
  return ArrayFile::in_memory(name, t.frequency_ghz, t.elements);
}

}  // namespace files
