/*
 * Turns the band tables of a run into typed rows and passes them to the SVG chart writer. Columns
 * are found by name, so their order in a table is free, and a missing column or one of the wrong
 * kind ends in a files::DataError. Each table is fully read before the chart writer is called, so
 * such an error comes before any picture is written.
 */
#include "study/frequency_pictures.hpp"

#include <cmath>
#include <type_traits>

#include "files/refusal.hpp"

namespace study {
namespace {

// The reference points into `t` and holds only as long as the table does; of two columns with one
// name the first is taken.
const TableColumn& column_of(const Table& t, const std::string& name) {
  for (const TableColumn& c : t.columns())
    if (c.name == name) return c;
  throw files::DataError("the table of " + t.what() + " has no column '" + name + "' for the band pictures");
}

// A numeric column's values as doubles.
std::vector<double> numbers_of(const Table& t, const std::string& name) {
  const TableColumn& c = column_of(t, name);
  // The lambda is compiled for each vector type a column can hold, so its return type is spelled
  // out: the text branch only throws and would otherwise deduce void.
  return std::visit(
      [&](const auto& values) -> std::vector<double> {
        using T = typename std::decay_t<decltype(values)>::value_type;
        // The test must be `if constexpr`, because strings cannot convert to double and the other
        // branch would not compile for them.
        if constexpr (std::is_same_v<T, std::string>) {
          throw files::DataError("the table of " + t.what() + ": column '" + name + "' holds text, not numbers");
        } else {
          return std::vector<double>(values.begin(), values.end());
        }
      },
      c.values);
}

std::vector<std::string> texts_of(const Table& t, const std::string& name) {
  const TableColumn& c = column_of(t, name);
  if (const auto* text = std::get_if<std::vector<std::string>>(&c.values)) return *text;
  throw files::DataError("the table of " + t.what() + ": column '" + name + "' holds numbers, not text");
}

std::vector<svg::band::ReflectionRow> reflection_rows(const Table& t) {
  const std::size_t n = t.rows();
  const std::vector<double> f = numbers_of(t, "frequency_ghz"), index = numbers_of(t, "element_index"),
                            theta = numbers_of(t, "theta_deg"), phi = numbers_of(t, "phi_deg"),
                            gamma = numbers_of(t, "gamma_abs"), vswr = numbers_of(t, "vswr"),
                            rl = numbers_of(t, "return_loss_db");
  const std::vector<std::string> element = texts_of(t, "element");
  std::vector<svg::band::ReflectionRow> rows;
  // The braces fill ReflectionRow by position, so this order must follow its members. Each column
  // read must hold at least `n` values, as the indexing is unchecked. The index comes back from
  // double to int, 12.0 giving 12.
  for (std::size_t i = 0; i < n; ++i)
    rows.push_back({f[i], element[i], static_cast<int>(index[i]), theta[i], phi[i], gamma[i], vswr[i], rl[i]});
  return rows;
}

std::vector<svg::band::GainRow> gain_rows(const Table& t) {
  const std::size_t n = t.rows();
  const std::vector<double> f = numbers_of(t, "frequency_ghz"), theta = numbers_of(t, "theta_deg"),
                            phi = numbers_of(t, "phi_deg"), d = numbers_of(t, "directivity_dbi"),
                            g = numbers_of(t, "realized_gain_dbi"), bt = numbers_of(t, "beam_theta_deg"),
                            bp = numbers_of(t, "beam_phi_deg");
  std::vector<svg::band::GainRow> rows;
  for (std::size_t i = 0; i < n; ++i) rows.push_back({f[i], theta[i], phi[i], d[i], g[i], bt[i], bp[i]});
  return rows;
}

}  // namespace

// A null table leaves its rows as BandTables starts them, which lets a run with only one of the
// two tables be drawn.
svg::band::BandTables band_chart_tables(const Table* reflection, const Table* gain, const std::string& steering) {
  svg::band::BandTables t;
  if (reflection) t.reflection = reflection_rows(*reflection);
  if (gain) t.gain = gain_rows(*gain);
  t.steering = steering;
  return t;
}

std::vector<std::string> write_band_pictures(const Table* reflection, const Table* gain,
                                             const svg::band::ChartOptions& options,
                                             const std::function<std::string(const std::string&)>& path_of) {
  return svg::band::write_band_pictures(band_chart_tables(reflection, gain, options.steering), options, path_of);
}

}  // namespace study
