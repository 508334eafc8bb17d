/*
 * Converts between text tables of array elements and the positions, in radians of phase, that
 * array files hold. One factor, layout::radians_per for the unit and frequency, links the two:
 * read_table multiplies by it, while print_array and csv_array divide by it, so a table reads back
 * to the same positions only with the same unit and frequency. Reading stops at the first line it
 * refuses, with an InputError naming source and line. The listing rounds its numbers for reading,
 * while the CSV keeps enough digits to be read in again.
 */
#include "array_table.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <sstream>

#include "../common/command_line.hpp"
#include "files/binary_file.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"
#include "numeric/edit_format.hpp"

namespace tools {
namespace {

// A table of the most elements an array holds, with room for comments and long numbers.
constexpr std::size_t kMostTableBytes = std::size_t{16} << 20;

// The casts matter: std::isspace is undefined for a negative char, which a byte above 127 can be.
std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// The fields of one line: split at commas when it has any, else at runs of blanks.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  // A single comma decides for the whole line: "0 0 0 1,0" gives the two fields "0 0 0 1" and "0",
  // which read_table then refuses by their count.
  if (line.find(',') != std::string::npos) {
    for (const std::string& f : files::split_commas(line)) out.push_back(trim(f));
    return out;
  }
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // After trailing blanks the last pass finds no characters, so start equals i and no empty
    // field is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool is_number(const std::string& f) {
  double v = 0;
  return files::read_real(f, v);
}

// A float written with the fewest digits that read back to the same value.
std::string shortest(float v) {
  char buf[32];
  // to_chars writes no terminating zero, so the string is built from the two pointers. The
  // shortest form of a float needs far fewer than 32 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string nine_digits(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

std::vector<layout::PlacedElement> read_table(const std::string& name, layout::LengthUnit unit, double ghz) {
  // Read bounded and without waiting on a FIFO nobody writes, as every input file.
  std::istringstream file;
  if (name != "-") {
    // A failure to read the file is passed on as the same exception type as a bad line, so callers
    // handle one kind of refusal.
    try {
      file.str(files::read_text_file(name, "table of elements", kMostTableBytes));
    } catch (const files::FatalError& e) {
      throw InputError(e.what());
    }
  }
  std::istream& in = name == "-" ? std::cin : file;
  const std::string source = name == "-" ? "standard input" : name;
  const double to_rad = layout::radians_per(unit, ghz);

  std::vector<layout::PlacedElement> elements;
  std::string line;
  int number = 0;
  bool first_content = true;
  static const char* const kNames[] = {"x", "y", "z", "re", "im"};
  while (std::getline(in, line)) {
    ++number;
    // Comments go before the blank test, so a line holding only a comment is skipped, yet it has
    // been counted and later messages still give the true line number.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (trim(line).empty()) continue;
    const std::vector<std::string> f = fields_of(line);
    const std::string where = source + ", line " + std::to_string(number);
    // A first line of column names ("x,y,z,re,im") is a heading, not data.
    bool all_words = true;
    for (const std::string& s : f) all_words = all_words && !s.empty() && !is_number(s);
    // Only the first line with content can be a heading, and only if no field is a number:
    // "x,0,0,1,0" is treated as data and refused.
    if (first_content && all_words) {
      first_content = false;
      continue;
    }
    first_content = false;
    if (f.size() != 5) {
      throw InputError(where + ": " + std::to_string(f.size()) + " fields; each line needs five: x, y, z, re, im");
    }
    double v[5];
    for (int k = 0; k < 5; ++k) {
      if (f[static_cast<std::size_t>(k)].empty()) throw InputError(where + ": field " + std::to_string(k + 1) + " (" + kNames[k] + ") is empty");
      if (!files::read_real(f[static_cast<std::size_t>(k)], v[k])) {
        throw InputError(where + ": field " + std::to_string(k + 1) + " (" + kNames[k] + ") '" +
                         f[static_cast<std::size_t>(k)] + "' is not a finite number");
      }
    }
    // Tested before the element is added, so a table that holds exactly the maximum passes.
    if (elements.size() == static_cast<std::size_t>(capacity::kElements)) {
      throw InputError(where + ": element " + std::to_string(capacity::kElements + 1) +
                       " is one too many; the programs take at most " + std::to_string(capacity::kElements));
    }
    // The scaling is done in double and narrowed to float once; the coefficient has no unit and is
    // not scaled.
    layout::PlacedElement p;
    p.element = {static_cast<float>(v[0] * to_rad), static_cast<float>(v[1] * to_rad), static_cast<float>(v[2] * to_rad),
                 {static_cast<float>(v[3]), static_cast<float>(v[4])}};
    p.origin = "line " + std::to_string(number);
    elements.push_back(p);
  }
  // getline ends the loop alike at the end of the input and on a read error; without this test a
  // table cut short would pass as complete.
  if (in.bad()) throw InputError("read error on '" + source + "'");
  return elements;
}

std::string print_array(const files::ArrayFile& file, layout::LengthUnit unit) {
  const int nel = file.element_count();
  const double per = layout::radians_per(unit, file.frequency_ghz());
  float peak = 0.0f;
  for (int i = 1; i <= nel; ++i) peak = std::max(peak, numeric::modulus(file.element(i).coefficient));

  std::string out = numeric::edit("(' Array file: ',A)", file.name());
  out += numeric::edit("(' Elements: ',I5,'   File frequency (GHz): ',F10.4,'   Wavelength (mm): ',F10.3)", nel,
                       file.frequency_ghz(), 1000.0 * layout::wavelength_m(file.frequency_ghz()));
  const std::string u = layout::unit_name(unit);
  out += numeric::edit("(/,' Element',3A14,2A14,A10,A10)", "x (" + u + ")", "y (" + u + ")", "z (" + u + ")",
                       "Re(c)", "Im(c)", "|c| (dB)", "Phase");
  for (int i = 1; i <= nel; ++i) {
    const files::ArrayElement e = file.element(i);
    const float m = numeric::modulus(e.coefficient);
    // A zero coefficient, or an array of zeros, takes the floor of -240 dB instead of a logarithm
    // of zero. Half the peak gives 20*log10(0.5), about -6.02 dB.
    const double db = m > 0 && peak > 0 ? 20.0 * std::log10(m / peak) : -240.0;
    const double phase = std::atan2(e.coefficient.im, e.coefficient.re) * 180.0 / std::numbers::pi;
    // 1P puts one digit before the point in the E fields; 0P must follow, because a scale factor
    // stays in force and would multiply the F fields by ten.
    out += numeric::edit("(I8,3F14.6,1P,2E14.5,0P,F10.2,F10.2)", i, e.x / per, e.y / per, e.z / per, e.coefficient.re,
                         e.coefficient.im, std::max(db, -240.0), phase);
  }
  return out;
}

std::string csv_array(const files::ArrayFile& file, layout::LengthUnit unit) {
  const double per = layout::radians_per(unit, file.frequency_ghz());
  const std::string u = layout::unit_name(unit);
  // The leading '#' makes read_table drop this line, so the column names become its first content.
  // The frequency in it is for people: read_table takes its own as an argument.
  std::string out = "# array file " + file.name() + ": " + std::to_string(file.element_count()) +
                    " elements, file frequency " + nine_digits(file.frequency_ghz()) + " GHz, positions in " + u + "\n";
  out += "x,y,z,re,im\n";
  for (int i = 1; i <= file.element_count(); ++i) {
    const files::ArrayElement e = file.element(i);
    // In radians the stored float is written without any division; in other units the quotient is
    // written to nine digits.
    auto pos = [&](float r) { return unit == layout::LengthUnit::radian ? shortest(r) : nine_digits(r / per); };
    out += pos(e.x) + "," + pos(e.y) + "," + pos(e.z) + "," + shortest(e.coefficient.re) + "," +
           shortest(e.coefficient.im) + "\n";
  }
  return out;
}

}  // namespace tools
