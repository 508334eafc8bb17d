/*
 * Works on a table column by column, with each column's type settled by std::visit on its variant.
 * The row count is not stored: rows() takes it from the columns and throws where they differ.
 * array_values() depends on that check, while append() joins tables and without_rows() gives the
 * empty table to join them to.
 */
#include "study/table.hpp"

#include <stdexcept>
#include <type_traits>
#include <variant>

namespace study {

std::size_t TableColumn::size() const {
  return std::visit([](const auto& v) { return v.size(); }, values);
}

std::string Table::header() const {
  std::string text;
  for (const TableColumn& c : columns_) {
    if (!text.empty()) text += ',';
    text += c.name;
  }
  return text;
}

std::size_t Table::rows() const {
  if (columns_.empty()) return 0;
  const std::size_t n = columns_.front().size();
  for (const TableColumn& c : columns_)
    if (c.size() != n)
      throw std::logic_error("table column " + c.name + " has " + std::to_string(c.size()) + " rows, " +
                             columns_.front().name + " " + std::to_string(n));
  return n;
}

namespace {

// Reads one row of a column as a float; the caller keeps row below the column's size. Whole
// numbers above 2^24 are rounded: 16777217 reads as 16777216. The text overload exists because
// std::visit needs one for every type in the variant.
struct ArrayValue {
  std::size_t row;
  float operator()(const std::vector<float>& v) const { return v[row]; }
  float operator()(const std::vector<double>& v) const { return static_cast<float>(v[row]); }
  float operator()(const std::vector<int>& v) const { return static_cast<float>(v[row]); }
  float operator()(const std::vector<std::string>&) const {
    throw std::logic_error("a column of text is in a table's array");
  }
};

}  // namespace

void Table::append(const Table& more) {
  if (more.columns_.size() != columns_.size())
    throw std::logic_error("rows of " + std::to_string(more.columns_.size()) + " columns appended to a table of " +
                           std::to_string(columns_.size()));
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    TableColumn& to = columns_[c];
    const TableColumn& from = more.columns_[c];
    // Equal variant indices are what let std::get below succeed. Units and in_array are not
    // compared.
    if (to.name != from.name || to.values.index() != from.values.index())
      throw std::logic_error("column " + from.name + " appended to column " + to.name);
    std::visit(
        [&from](auto& v) {
          const auto& w = std::get<std::remove_reference_t<decltype(v)>>(from.values);
          v.insert(v.end(), w.begin(), w.end());
        },
        to.values);
  }
}

Table Table::without_rows() const {
  Table t = *this;
  for (TableColumn& c : t.columns_) std::visit([](auto& v) { v.clear(); }, c.values);
  return t;
}

std::size_t Table::array_width() const {
  std::size_t width = 0;
  for (const TableColumn& c : columns_) width += c.in_array ? 1 : 0;
  return width;
}

// Calls rows() first, so every column reaches row n - 1. A text-free table with re and im in the
// array and 2 rows gives re0, im0, re1, im1.
std::vector<float> Table::array_values() const {
  const std::size_t n = rows();
  std::vector<float> values;
  values.reserve(n * array_width());
  for (std::size_t r = 0; r < n; ++r)
    for (const TableColumn& c : columns_)
      if (c.in_array) values.push_back(std::visit(ArrayValue{r}, c.values));
  return values;
}

}  // namespace study
