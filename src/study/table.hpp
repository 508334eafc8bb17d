#pragma once
// A table of results as every analysis hands it on: named columns, each with its unit and
// one type (float, double, whole number or text), all of one row count. The writers of
// each format write from it (csv_table.hpp: table_text); a new format is one writer over
// Table.

#include <cstddef>
#include <deque>
#include <string>
#include <variant>
#include <vector>

namespace study {

struct TableColumn {
  std::string name;  // as the header row writes it: "directivity_dbi"
  std::string unit;  // "dB", "deg", "" for a pure number
  std::variant<std::vector<float>, std::vector<double>, std::vector<int>, std::vector<std::string>> values;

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

  const std::string& what() const { return what_; }
  const std::deque<TableColumn>& columns() const { return columns_; }
  // The column names, comma-separated, as a header row.
  std::string header() const;
  // The row count; throws std::logic_error when the columns disagree.
  std::size_t rows() const;

 private:
  std::string what_;
  std::deque<TableColumn> columns_;  // a deque: a column added leaves the others in place
};

}  // namespace study
