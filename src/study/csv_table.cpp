#include "study/csv_table.hpp"

#include <cmath>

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
  return "# " + program + " " + source + ": " + what + "\n# " + std::to_string(n) + " elements, " +
         std::to_string(directions) + " scan directions, " + (coupled ? "coupled" : "uncoupled") +
         (element.empty() ? "" : ", " + element) + "\n" + columns + "\n";
}

}  // namespace study::csv
