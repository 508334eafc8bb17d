#pragma once
// Text tables of array elements: one element per line, x y z re im, separated by commas
// or blanks; '#' starts a comment; a first line of column names is allowed. Read into
// elements for a new array definition file, and written back from an existing file.

#include <string>
#include <vector>

#include "layout/element_list.hpp"
#include "files/array_file.hpp"
#include "layout/length_unit.hpp"

namespace tools {

// Reads the table `name` ("-" is standard input) with positions in `unit` at the file
// frequency `ghz`. Refuses (tools::InputError, naming the line) a field that is not a
// finite number, a line without exactly five fields, and an element beyond 1024.
std::vector<layout::PlacedElement> read_table(const std::string& name, layout::LengthUnit unit, double ghz);

// A readable listing of an array file: header summary and one line per element with its
// position in `unit`, coefficient, amplitude in dB relative to the largest, and phase.
std::string print_array(const files::ArrayFile& file, layout::LengthUnit unit);

// The array file as a table that read_table takes back (positions in `unit`).
std::string csv_array(const files::ArrayFile& file, layout::LengthUnit unit);

}  // namespace tools
