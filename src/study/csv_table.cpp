/*
 * Builds CSV text for a study table in memory and returns it as strings. table_text puts the
 * opening before the rows; rows_text goes through the table row by row and hands each column's
 * variant to CellText, which picks the formatter for that column's element type. No state is kept
 * between calls, so batches of rows can be made separately and joined.
 */
#include "study/csv_table.hpp"

#include <charconv>
#include <cmath>
#include <variant>

#include "numeric/edit_format.hpp"

namespace study::csv {

std::string field(float v) { return std::isnan(v) ? std::string() : numeric::format_real_free(v); }

std::string row(std::span<const float> values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += field(values[i]);
  }
  return text;
}

std::string opening(const std::string& program, const std::string& source, const std::string& what, int n,
                    std::size_t directions, bool coupled, const std::string& columns, const std::string& element) {
  // An empty element drops its comma as well, so the line then ends at coupled or uncoupled.
  return "# " + program + " " + source + ": " + what + "\n# " + std::to_string(n) + " elements, " +
         std::to_string(directions) + " scan directions, " + (coupled ? "coupled" : "uncoupled") +
         (element.empty() ? "" : ", " + element) + "\n" + columns + "\n";
}

namespace {

std::string double_field(double v) {
  if (std::isnan(v)) return {};
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // The shortest round-trip text of a double needs at most 24 characters, as in
  // -1.7976931348623157e+308, so the conversion always fits.
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  std::string text(buf, end);
  // A whole number keeps its ".0", as field() writes a float's.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string text_field(const std::string& v) {
  if (v.find_first_of(",\"\n") == std::string::npos) return v;
  std::string quoted = "\"";
  // An inner quote is doubled: a"b comes out as "a""b".
  for (char c : v) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The index is unchecked, so every column must hold at least table.rows() values.
struct CellText {
  std::size_t row;
  std::string operator()(const std::vector<float>& v) const { return field(v[row]); }
  std::string operator()(const std::vector<double>& v) const { return double_field(v[row]); }
  std::string operator()(const std::vector<int>& v) const { return std::to_string(v[row]); }
  std::string operator()(const std::vector<std::string>& v) const { return text_field(v[row]); }
};

}  // namespace

std::string table_text(const Table& table, const std::string& program, const std::string& source, int n,
                       std::size_t directions, bool coupled, const std::string& element) {
  return opening(program, source, table.what(), n, directions, coupled, table.header(), element) + rows_text(table);
}

std::string rows_text(const Table& table) {
  const std::size_t rows = table.rows();
  std::string text;
  for (std::size_t r = 0; r < rows; ++r) {
    bool first = true;
    for (const TableColumn& c : table.columns()) {
      if (!first) text += ',';
      first = false;
      text += std::visit(CellText{r}, c.values);
    }
    text += '\n';
  }
  return text;
}

}  // namespace study::csv
