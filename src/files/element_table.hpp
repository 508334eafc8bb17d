#pragma once
// The element table: an array of any number of elements as text, for the arrays the
// array definition file cannot hold (its element count is INT16, and the programs take
// 1024). The tools write it whole; the study file, mkarray, Python and arraydump read it.
//
//   # element table 1
//   # frequency_ghz = 10
//   # unit = rad
//   # elements = 3
//   x,y,z,re,im
//   0,0,0,1,0
//   3.14159274,0,0,1,0
//   ...
//
// The first line names the format and its version; then, in any order, the file
// frequency in GHz, the unit of x, y and z (rad: radians of free-space phase at the file
// frequency, as the array definition file stores them; lambda; m, cm, mm, in) and the
// element count; then the column line and one element per line: the position and the
// complex feeding coefficient, separated by commas. The tools write positions in rad
// with nine significant digits, so the single-precision values come back bit for bit.

#include <span>
#include <string>
#include <vector>

#include "files/array_file.hpp"

namespace files {

inline constexpr const char* kElementTableFirstLine = "# element table 1";

// Whether `name` is a regular file opening with the element table's first line.
bool is_element_table(const std::string& name);

struct ElementTable {
  float frequency_ghz = 0.0f;
  std::vector<ArrayElement> elements;  // positions in radians at the file frequency
};

// Reads an element table; refuses (FatalError naming the file, the line and the value) a
// missing or unknown heading, a count that differs from the rows, a field that is not a
// finite number, a frequency outside the frequency bounds and a position beyond the
// position bound of capacities.hpp.
ElementTable read_element_table(const std::string& name);

// The table's text: unit rad, every number with nine significant digits.
std::string element_table_text(float frequency_ghz, std::span<const ArrayElement> elements);

// Writes it whole under a temporary name, then renames it.
void write_element_table(const std::string& name, float frequency_ghz, std::span<const ArrayElement> elements);

// An element table as an array in memory, named `name`.
ArrayFile open_element_table(const std::string& name);

}  // namespace files
