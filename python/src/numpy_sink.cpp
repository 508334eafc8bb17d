/*
 * Gathers a study run's results in plain vectors and builds NumPy arrays from them only in
 * to_dict, once the run has delivered everything. start fixes the block shapes known in advance,
 * begin_direction sets the direction that most later results are labelled with, and the result
 * callbacks append one block each through the study table functions. Beside the per-direction
 * results run lists of direction indices, so row i of the values belongs to entry i of its list.
 * start must come before any cut, survey or reflection, because it sizes their containers and sets
 * n_.
 */
#include "numpy_sink.hpp"

#include <cmath>
#include <limits>

#include "study/beam_figure_row.hpp"
#include "study/figure_tables.hpp"

namespace patcharray {

namespace {

py::array_t<std::size_t> numbers(const std::vector<std::size_t>& v) {
  py::array_t<std::size_t> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

}  // namespace

// Appends one block without comparing its length with the shape in block. The rule callers keep is
// that values holds blocks times the product of block (twice that when complex), because array()
// copies all of values into storage sized from the shape.
void NumpySink::Table::add(std::span<const float> v) {
  values.insert(values.end(), v.begin(), v.end());
  ++blocks;
}

// Stores each number as re then im, so two complex values become four floats, and marks the table
// complex for array().
void NumpySink::Table::add(std::span<const numeric::Complex> v) {
  complex = true;
  for (const numeric::Complex& c : v) values.insert(values.end(), {c.re, c.im});
  ++blocks;
}

// Puts the number of blocks in front of the block's shape: five directions of a {181, 3} cut give
// (5, 181, 3). With single that axis is dropped, which fits only a table holding exactly one
// block. An empty block, as efficiency_ has, leaves one value per direction, shape (blocks,).
py::array NumpySink::Table::array(bool single) const {
  std::vector<py::ssize_t> shape;
  if (!single) shape.push_back(static_cast<py::ssize_t>(blocks));
  for (std::size_t s : block) shape.push_back(static_cast<py::ssize_t>(s));
  if (complex) {
    py::array_t<std::complex<float>> out(shape);
    // The shape counts complex elements, while values holds two floats for each, so the
    // destination is viewed as floats for the copy.
    std::copy(values.begin(), values.end(), reinterpret_cast<float*>(out.mutable_data()));
    return out;
  }
  py::array_t<float> out(shape);
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// Must precede the begin_direction calls of its frequency. Without any call frequency_ stays
// empty, and to_dict then adds no list of frequencies per direction.
void NumpySink::begin_frequency(std::size_t, double f_ghz) { frequency_ = f_ghz; }

// Held as they come (the run holds no GIL); made NumPy columns by to_dict.
void NumpySink::band_table(const std::string& name, const study::Table& table) { band_tables_.emplace_back(name, table); }

namespace {

// A table as a dict of its columns: NumPy arrays, text as lists of str.
py::dict columns_of(const study::Table& table) {
  py::dict columns;
  for (const study::TableColumn& c : table.columns()) {
    std::visit(
        [&](const auto& v) {
          using T = typename std::decay_t<decltype(v)>::value_type;
          // Decided at compile time, since a NumPy array of std::string has no element type in
          // pybind11 and the other branch would not compile for text.
          if constexpr (std::is_same_v<T, std::string>) {
            py::list text;
            for (const std::string& t : v) text.append(t);
            columns[c.name.c_str()] = text;
          } else {
            // Given no base object, array_t copies the data, so the dict does not depend on the
            // table staying alive.
            columns[c.name.c_str()] = py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
          }
        },
        c.values);
  }
  return columns;
}

}  // namespace

void NumpySink::start(int n) {
  // A band study starts each of its frequencies: the tables are laid out once.
  if (laid_out_) return;
  // A second pass through the lines below would append another set of cuts_ and surveys_, and
  // their indices would no longer match the study's.
  laid_out_ = true;
  n_ = n;
  const auto un = static_cast<std::size_t>(n);
  currents_.block = {un};
  // Set here and not left to add(), so that a run without currents still yields a complex array,
  // of shape (0, n).
  currents_.complex = true;
  const study::Analyses& a = study_.analyses;
  for (const study::Cut& cut : a.cuts) {
    cuts_.push_back({{}, {static_cast<std::size_t>(pattern::range_count(cut.range)), 3}});
  }
  for (const study::Survey& s : a.surveys) {
    // A survey is kept as a flat list of points: 19 inner by 37 outer values give 703 rows of 4,
    // not a 19 x 37 grid.
    const auto points = static_cast<std::size_t>(pattern::range_count(s.inner) * pattern::range_count(s.outer));
    surveys_.push_back({{}, {points, 4}});
  }
  cut_directions_.resize(a.cuts.size());
  survey_directions_.resize(a.surveys.size());
  // The 0 holds the place of a row count that is known only when the sweep arrives; infinite_
  // below is treated alike.
  admittance_.block = {0, 3};
  beam_figures_.block = {study::kBeamFigureColumns.size()};
  reflection_summary_.block = {4};
  monte_carlo_nominal_.block = {study::kStatisticsFigures.size(), study::kStatisticsColumns.size()};
  infinite_.block = {0, 9};
}

// Directions are appended even when they repeat: three directions run at two frequencies leave 0,
// 1, 2, 0, 1, 2, with direction_frequency_ telling the two passes apart.
void NumpySink::begin_direction(std::size_t k) {
  k_ = k;
  directions_.push_back(k);
  if (frequency_) direction_frequency_.push_back(*frequency_);
}

// Each result's array is its table's (study/figure_tables.hpp), as the file sink's .npy files.

void NumpySink::currents(std::span<const numeric::Complex> x, std::span<const float> db, std::span<const float> degrees) {
  currents_.add(study::currents_table(k_, direction(k_), x, db, degrees).array_values());
}

// Adds a block whether or not eff holds a value; how a missing one is represented is left to
// efficiency_table.
void NumpySink::efficiency(std::optional<float> eff) {
  efficiency_.add(study::efficiency_table(k_, direction(k_), eff).array_values());
}

void NumpySink::cut(std::size_t c, std::span<const float> angle, std::span<const float> db,
                    std::span<const float> degrees) {
  cuts_[c].add(study::cut_table(study_.analyses.cuts[c], k_, direction(k_), angle, db, degrees).array_values());
  cut_directions_[c].push_back(k_);
}

// The pattern text goes unused, in line with wants_pattern_text returning false.
void NumpySink::survey(std::size_t s, const std::string&, std::span<const float> inner, std::span<const float> outer,
                       std::span<const float> db, std::span<const float> degrees) {
  surveys_[s].add(
      study::survey_table(study_.analyses.surveys[s], k_, direction(k_), inner, outer, db, degrees).array_values());
  survey_directions_[s].push_back(k_);
}

void NumpySink::admittance_sweep(std::span<const array::SweepPoint> points) {
  admittance_.block = {points.size(), 3};
  admittance_.add(study::admittance_table(*study_.analyses.admittance_sweep, points).array_values());
}

void NumpySink::admittance_matrix(const numeric::ComplexMatrix& ymut, float frequency_ghz) {
  // Kept only when the study asks for the network (format "touchstone"): it is N^2 values.
  if (!study_.outputs.touchstone) return;
  // Replaces any matrix kept earlier, so the last one delivered is what to_dict returns. Only the
  // leading n_ x n_ part is copied, column by column as the engine stores it.
  ymut_.emplace(n_);
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) (*ymut_)(i, j) = ymut(i, j);
  frequency_ghz_ = frequency_ghz;
}

void NumpySink::beam_figures(const array::BeamFigures& f) {
  beam_figures_.add(study::beam_figures_row_table(k_, direction(k_), f).array_values());
  beam_directions_.push_back(k_);
}

void NumpySink::begin_reflection(int centre, std::span<const int> elements, const std::string& reference) {
  centre_ = centre;
  reference_ = reference;
  reported_.assign(elements.begin(), elements.end());
  // An empty list stands for the whole array: with n_ = 4 the reported elements become 1, 2, 3, 4.
  // This has to happen before the block takes its size from the list.
  if (reported_.empty())
    for (int m = 1; m <= n_; ++m) reported_.push_back(m);
  reflection_.block = {reported_.size()};
  reflection_.complex = true;
}

// Labels its rows with the k it is given, not with k_. An empty gamma adds only a summary row, so
// reflection_directions_ follows the summary's rows.
void NumpySink::reflection(std::size_t k, std::span<const numeric::Complex> gamma,
                           const array::ReflectionSummary& summary) {
  if (!gamma.empty()) reflection_.add(study::reflection_table(reference_, k, direction(k), reported_, gamma).array_values());
  reflection_summary_.add(study::reflection_summary_row_table(centre_, reference_, k, direction(k), summary).array_values());
  reflection_directions_.push_back(k);
}

void NumpySink::embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) {
  // The columns of the embedded_patterns table, each quantity an array of its own.
  const study::Table t = study::embedded_patterns_table(*study_.analyses.embedded_patterns, cut, p);
  const auto column = [&t](const std::string& name) { return std::span<const float>(t.column<float>(name)); };
  const std::size_t angles = cut.angle_deg.size();
  for (Table* x : {&embedded_angle_, &embedded_isolated_, &embedded_average_, &embedded_isolated_dbi_,
                   &embedded_average_dbi_, &embedded_average_realized_dbi_})
    x->block = {angles};
  embedded_angle_.add(column("theta_deg"));
  embedded_isolated_.add(column("isolated_db"));
  embedded_average_.add(column("average_db"));
  embedded_isolated_dbi_.add(column("isolated_dbi"));
  embedded_average_dbi_.add(column("average_dbi"));
  embedded_average_realized_dbi_.add(column("average_realized_dbi"));
  // Each driven element's, (elements, angles).
  for (Table* x : {&embedded_elements_, &embedded_elements_dbi_, &embedded_elements_realized_dbi_})
    x->block = {p.elements.size(), angles};
  // The curves are laid end to end, all angles of one element and then the next, which is C order
  // for (elements, angles). Three elements at 181 angles make 543 floats, added as a single block.
  std::vector<float> db, dbi, realized;
  for (int m : p.elements) {
    const std::string element = "element_" + std::to_string(m);
    // Column names are assembled from the element number, for example element_5_db, and must agree
    // with those embedded_patterns_table gives.
    for (const auto& [to, suffix] : {std::pair{&db, "_db"}, std::pair{&dbi, "_dbi"}, std::pair{&realized, "_realized_dbi"}}) {
      const std::span<const float> v = column(element + suffix);
      to->insert(to->end(), v.begin(), v.end());
    }
  }
  embedded_elements_.add(db);
  embedded_elements_dbi_.add(dbi);
  embedded_elements_realized_dbi_.add(realized);
  embedded_numbers_ = p.elements;
  embedded_sampled_ = p.sampled;
}

void NumpySink::monte_carlo(std::size_t k, const array::MonteCarloResult& r) {
  // The arrays of the file sink's monte_carlo.npy and monte_carlo_trials.npy.
  const study::MonteCarlo& m = *study_.analyses.monte_carlo;
  monte_carlo_nominal_.add(study::monte_carlo_table(m, k, direction(k), r).array_values());
  // One shape serves all the stored blocks, so each direction has to bring the same number of
  // trials.
  monte_carlo_trials_.block = {r.trials.size(), study::kTrialColumns.size()};
  monte_carlo_trials_.add(study::monte_carlo_trials_table(m, k, direction(k), r).array_values());
  monte_carlo_directions_.push_back(k);
}

void NumpySink::infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r,
                               const array::UvGrid* grid) {
  infinite_.block = {r.points.size(), 9};
  infinite_.add(study::infinite_array_table(a, r, grid).array_values());
}

// Currents, cuts and surveys are present even when empty; the other results get a key only if they
// were delivered. The arrays are copies, and the sink itself is left unchanged.
py::dict NumpySink::to_dict() const {
  py::dict d;
  d["elements"] = n_;
  d["directions"] = numbers(directions_);
  // The cast makes a Python list of floats, which py::array turns into a float64 array with one
  // entry per direction begun.
  if (frequency_) d["frequency_ghz"] = py::array(py::cast(direction_frequency_));
  for (const auto& [name, table] : band_tables_) d[name.c_str()] = columns_of(table);
  d["currents"] = currents_.array();
  if (efficiency_.blocks) d["efficiency"] = efficiency_.array();
  py::list cuts, surveys;
  for (std::size_t c = 0; c < cuts_.size(); ++c) {
    py::dict cut;
    cut["directions"] = numbers(cut_directions_[c]);
    cut["values"] = cuts_[c].array();
    cuts.append(cut);
  }
  for (std::size_t s = 0; s < surveys_.size(); ++s) {
    py::dict survey;
    survey["directions"] = numbers(survey_directions_[s]);
    survey["values"] = surveys_[s].array();
    surveys.append(survey);
  }
  d["cuts"] = cuts;
  d["surveys"] = surveys;
  if (admittance_.blocks) d["admittance"] = admittance_.array(true);
  if (ymut_) {
    d["admittance_matrix"] = matrix_to_numpy(*ymut_, n_);
    d["frequency_ghz"] = frequency_ghz_;
  }
  if (beam_figures_.blocks) {
    py::dict figures;
    figures["directions"] = numbers(beam_directions_);
    figures["values"] = beam_figures_.array();
    py::list names;
    for (const char* name : study::kBeamFigureColumns) names.append(name);
    figures["columns"] = names;
    d["beam_figures"] = figures;
  }
  // The summary decides whether the section appears, because it gains a row on every call while
  // gamma may have none.
  if (reflection_summary_.blocks) {
    py::dict reflection;
    reflection["directions"] = numbers(reflection_directions_);
    reflection["centre"] = centre_;
    reflection["elements"] = reported_;
    if (reflection_.blocks) reflection["gamma"] = reflection_.array();
    reflection["summary"] = reflection_summary_.array();
    d["active_reflection"] = reflection;
  }
  // embedded_patterns fills all its tables in one call, so the angle table can speak for the rest.
  if (embedded_angle_.blocks) {
    py::dict embedded;
    embedded["theta_deg"] = embedded_angle_.array(true);
    embedded["isolated_db"] = embedded_isolated_.array(true);
    embedded["average_db"] = embedded_average_.array(true);
    embedded["elements"] = embedded_numbers_;
    embedded["element_db"] = embedded_elements_.array(true);
    embedded["isolated_dbi"] = embedded_isolated_dbi_.array(true);
    embedded["average_dbi"] = embedded_average_dbi_.array(true);
    embedded["average_realized_dbi"] = embedded_average_realized_dbi_.array(true);
    embedded["element_dbi"] = embedded_elements_dbi_.array(true);
    embedded["element_realized_dbi"] = embedded_elements_realized_dbi_.array(true);
    if (const auto& a = embedded_sampled_) {
      // The average over a sample of the elements: what was drawn, its standard error over
      // the estimate and its 95 % interval per angle (the CSV table's columns).
      const auto values = [](const std::vector<float>& v) { return py::array_t<float>(static_cast<py::ssize_t>(v.size()), v.data()); };
      py::dict s;
      s["drawn"] = a->drawn;
      s["population"] = a->population;
      s["strata"] = a->strata;
      s["relative_se"] = values(a->relative_error);
      s["low_db"] = values(a->low_db);
      s["high_db"] = values(a->high_db);
      s["low_dbi"] = values(a->low_dbi);
      s["high_dbi"] = values(a->high_dbi);
      s["realized_low_dbi"] = values(a->low_realized_dbi);
      s["realized_high_dbi"] = values(a->high_realized_dbi);
      embedded["sampled"] = s;
    }
    d["embedded_patterns"] = embedded;
  }
  if (monte_carlo_nominal_.blocks) {
    py::dict mc;
    mc["directions"] = numbers(monte_carlo_directions_);
    mc["figures"] = monte_carlo_nominal_.array();
    mc["trials"] = monte_carlo_trials_.array();
    d["monte_carlo"] = mc;
  }
  if (infinite_.blocks) d["infinite_array"] = infinite_.array(true);
  return d;
}

}  // namespace patcharray
