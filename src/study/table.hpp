#pragma once
// A table of results as every analysis hands it on: named columns, each with its unit and
// one type (float, double, whole number or text), all of one row count. The writers of
// each format write from it (csv_table.hpp: table_text); a new format is one writer over
// Table.

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace study {

struct TableColumn {
  std::string name;  // as the header row writes it: "directivity_dbi"
  std::string unit;  // "dB", "deg", "" for a pure number
  std::variant<std::vector<float>, std::vector<double>, std::vector<int>, std::vector<std::string>> values;
  // Whether the column is one of the table's array (.npy, the NumPy sink): the numbers of
  // the result, without the columns that only name a row (direction, element, text).
  bool in_array = false;

  std::size_t size() const;
};

class Table {
 public:
  // `what` says what the table holds, in the words its CSV opening uses.
  explicit Table(std::string what) : what_(std::move(what)) {}

  // Adds an empty column of type T (float, double, int or std::string) and returns its
  // values, which stay where they are as further columns are added.
  template <class T>
  std::vector<T>& add(std::string name, std::string unit = "") {
    columns_.push_back({std::move(name), std::move(unit), std::vector<T>{}});
    return std::get<std::vector<T>>(columns_.back().values);
  }
  // The same for a column of the table's array.
  template <class T>
  std::vector<T>& add_array(std::string name, std::string unit = "") {
    columns_.push_back({std::move(name), std::move(unit), std::vector<T>{}, true});
    return std::get<std::vector<T>>(columns_.back().values);
  }
  // The array's columns are pairs (re, im) of complex values (complex64 in a .npy file).
  void set_complex_array() { complex_array_ = true; }
  bool complex_array() const { return complex_array_; }
  // The array's values row by row (the columns in_array, in their order) as float32: the
  // rows of the table's .npy file, re and im one after the other when complex. Whole
  // numbers are converted; text is never in the array.
  std::vector<float> array_values() const;
  // How many values a row of the array holds (floats; complex: re, im pairs).
  std::size_t array_width() const;

  // Appends the rows of `more`, a table of the same columns (names and types); throws
  // std::logic_error for any other.
  void append(const Table& more);
  // The same table with no rows: its words, columns and array, as a file opens with them
  // before its rows come.
  Table without_rows() const;

  // The values of the column named `name` of type T; throws std::logic_error when the
  // table has none.
  template <class T>
  const std::vector<T>& column(const std::string& name) const {
    for (const TableColumn& c : columns_)
      if (c.name == name) return std::get<std::vector<T>>(c.values);
    throw std::logic_error("the table has no column " + name);
  }

  const std::string& what() const { return what_; }
  const std::deque<TableColumn>& columns() const { return columns_; }
  // The column names, comma-separated, as a header row.
  std::string header() const;
  // The row count; throws std::logic_error when the columns disagree.
  std::size_t rows() const;

 private:
  std::string what_;
  bool complex_array_ = false;
  std::deque<TableColumn> columns_;  // a deque: a column added leaves the others in place
};

}  // namespace study
