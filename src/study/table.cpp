#include "study/table.hpp"

#include <stdexcept>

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

}  // namespace study
