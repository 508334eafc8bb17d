#pragma once
// The one CSV writer of the study's tables (arraystudy's output folder, arrayscan's --csv):
// two '#' lines saying which program wrote the table from what and what it holds, the
// header row of column names, then rows of numbers. A number is the shortest text that
// reads back to the same float; a figure without a value (NaN) is an empty field, the
// tables' one spelling of "none"; an infinite level is Infinity or -Infinity.

#include <span>
#include <string>

#include "study/table.hpp"

namespace study::csv {

// One number as the tables write it.
std::string field(float v);

// Numbers separated by commas (no line end).
std::string row(std::span<const float> values);

// What a table says of itself before its rows: "# <program> <source>: <what>", then
// "# <n> elements, <directions> scan directions, coupled|uncoupled[, <element>]" (the
// element normalisation, study/names.hpp, when given), then `columns` (comma-separated
// names), each line ended.
std::string opening(const std::string& program, const std::string& source, const std::string& what, int n,
                    std::size_t directions, bool coupled, const std::string& columns,
                    const std::string& element = {});

// A whole table: its opening (with the table's own words and header), then one line per
// row. Floats as field() writes them, doubles the shortest text that reads back to the
// same double (a whole one with its ".0", as a float's), whole numbers in decimal, text as it is (quoted when it holds a comma or a
// quote).
std::string table_text(const Table& table, const std::string& program, const std::string& source, int n,
                       std::size_t directions, bool coupled, const std::string& element = {});

// The rows alone, as table_text writes them: for a file whose opening is written first
// (from a table of no rows) and whose rows come a scan direction at a time.
std::string rows_text(const Table& table);

}  // namespace study::csv
