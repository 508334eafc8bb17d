/*
 * Turns the results of a study into tables of named columns, with a text that says what each table
 * holds. Most builders begin with the columns of the scan direction, then add their own and push
 * one value to each column per row. They hold references to the columns while adding further ones,
 * so a Table must keep its columns in place as it grows. Figures that come as fixed rows of floats
 * are gathered first and then written column by column, matched to their names by position alone.
 * The order within such a row and the order of its list of names must therefore change together.
 */
#include "study/figure_tables.hpp"

#include "study/sampled_average_columns.hpp"

#include "study/csv_table.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace study {

// Shared by the table of a whole scan and the table of a single direction, so that both describe
// the same columns in the same words.
const char* const kBeamFiguresWhat =
    "figures of the beam of each scan direction: directivity (power ratio and dBi), coupled efficiency (power "
    "ratio), directivity times the coupled efficiency (dBi; not a gain: the coupled efficiency ignores the "
    "current phases and can exceed 1), half-power beamwidths in the plane of scan and across it (none: no "
    "half-power point), the peak sidelobe relative to the beam peak over the hemisphere (with its direction) "
    "and in the two planes, every lobe but the main beam counted (-Infinity: no sidelobe), the number of grating "
    "lobes in visible space and the scan theta at which the first enters in the plane of scan (none: none before "
    "90), the realized gain D (1 - sum|b|^2/sum|a|^2) from the power balance at the ports and that accepted share "
    "(none when no wave is incident), and the peak sidelobe besides the grating lobes; none is an empty field "
    "in CSV, NaN in NumPy";

// The order here must be that of kTrialColumns: add_float_columns puts entry c of the row under
// name c, and a swap would mislabel the figures without an error.
TrialRow trial_row(const array::TrialFigures& f) {
  return {static_cast<float>(f.sidelobe_db), static_cast<float>(f.directivity_db), f.efficiency,
          static_cast<float>(f.realized_gain_db)};
}

namespace {

StatisticsRow statistics(double nominal, const array::Distribution& d) {
  // In the order of kStatisticsColumns. The list of names sets the length: a value too many does
  // not compile, but a name added without its value here would be filled with 0.
  const double v[kStatisticsColumns.size()] = {nominal, d.mean, d.sd, d.min, d.p10, d.median, d.p90, d.max};
  StatisticsRow row;
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<float>(v[i]);
  return row;
}

}  // namespace

// One row per figure, in the order of kStatisticsFigures, which monte_carlo_table writes beside
// the rows by position. The last row is the change from the nominal gain, so its own nominal value
// is 0 by definition.
std::array<StatisticsRow, kStatisticsFigures.size()> monte_carlo_statistics(const array::MonteCarloResult& r) {
  return {statistics(r.nominal.sidelobe_db, r.sidelobe_db), statistics(r.nominal.directivity_db, r.directivity_db),
          statistics(r.nominal.efficiency, r.efficiency),
          statistics(r.nominal.realized_gain_db, r.realized_gain_db), statistics(0.0, r.realized_gain_change_db)};
}

// The settings of a run as one phrase, used in the texts of both Monte-Carlo tables so that they
// agree. The failed elements are parted by spaces, since commas part the settings: elements 3 and
// 17 read "failed in every trial: 3 17", and an empty list reads "none".
std::string monte_carlo_model(const MonteCarlo& m) {
  std::string failed;
  for (int e : m.failed) {
    if (!failed.empty()) failed += ' ';
    failed += std::to_string(e);
  }
  if (failed.empty()) failed = "none";
  return std::to_string(m.trials) + " trials, seed " + std::to_string(m.seed) + ", amplitude sd " +
         csv::field(static_cast<float>(m.amplitude_sd_db)) + " dB, phase sd " +
         csv::field(static_cast<float>(m.phase_sd_deg)) + " deg, failed share " +
         csv::field(static_cast<float>(m.failed_share)) + ", failed in every trial: " + failed;
}

// The k of this text is the number in the table's trial column, which counts from 0: with seed 100
// the first row is trial 0 at seed 100, and trial 3 goes with seed 103.
std::string trials_what(const MonteCarlo& m) {
  return "Monte-Carlo trials, " + monte_carlo_model(m) + "; trial k draws from seed + k";
}

namespace {

bool ends_with(std::string_view name, std::string_view suffix) {
  // The length is tested first because the subtraction is unsigned: for a name shorter than the
  // suffix it would wrap to a huge position and substr would throw.
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The unit a column's name ends in: _dbi, _db, _deg; none for a ratio or a count.
std::string unit_of(std::string_view name) {
  // The three endings exclude one another (a name in _dbi does not end in _db), so the order of
  // the tests does not matter.
  if (ends_with(name, "_dbi")) return "dBi";
  if (ends_with(name, "_db")) return "dB";
  if (ends_with(name, "_deg")) return "deg";
  return "";
}

// References to the three leading columns of a Table, valid only as long as that table. add must
// be called once for every row, or these columns come out shorter than the others. It takes the
// direction's index from 0 and writes its number from 1.
struct DirectionColumns {
  std::vector<int>& number;
  std::vector<float>& theta;
  std::vector<float>& phi;
  void add(std::size_t k, const ScanDirection& d) {
    number.push_back(static_cast<int>(k + 1));
    theta.push_back(d.theta);
    phi.push_back(d.phi);
  }
};

DirectionColumns add_direction_columns(Table& t) {
  // The entries of a braced list are evaluated from left to right, so the columns are added in the
  // order written. As arguments of an ordinary function call their order would not be fixed.
  return {t.add<int>("direction"), t.add<float>("scan_theta_deg", "deg"), t.add<float>("scan_phi_deg", "deg")};
}

// Float columns of the table's array named `names`, filled row by row from `rows`.
template <class Names, class Rows>
void add_float_columns(Table& t, const Names& names, const Rows& rows) {
  // Columns outside, rows inside: the rows are transposed into the table, entry c of each going
  // under names[c]. With no rows the columns are still added, empty, so the table keeps its shape.
  for (std::size_t c = 0; c < names.size(); ++c) {
    std::vector<float>& column = t.add_array<float>(names[c], unit_of(names[c]));
    for (const auto& row : rows) column.push_back(row[c]);
  }
}

}  // namespace

Table beam_figures_table(const std::vector<ScanDirection>& directions, std::span<const array::BeamFigures> figures) {
  // Fewer figures than directions are accepted and give a table of the first directions only. More
  // would read past the end of directions in the loop below.
  if (figures.size() > directions.size()) throw std::logic_error("beam figures of more directions than the scan has");
  Table t(kBeamFiguresWhat);
  DirectionColumns lead = add_direction_columns(t);
  std::vector<BeamFigureRow> rows;
  for (std::size_t k = 0; k < figures.size(); ++k) {
    lead.add(k, directions[k]);
    rows.push_back(beam_figure_row(figures[k]));
  }
  // Added after the loop, so these columns stand behind the three of the direction, and row k of
  // the figures meets the direction pushed for the same k.
  add_float_columns(t, kBeamFigureColumns, rows);
  return t;
}

// All trials of one scan direction: k and d are repeated on every row, so that each row can be
// read without the others.
Table monte_carlo_trials_table(const MonteCarlo& m, std::size_t k, const ScanDirection& d,
                               const array::MonteCarloResult& r) {
  Table t(trials_what(m));
  DirectionColumns lead = add_direction_columns(t);
  std::vector<int>& trial = t.add<int>("trial");
  std::vector<TrialRow> rows;
  for (std::size_t i = 0; i < r.trials.size(); ++i) {
    lead.add(k, d);
    // Counted from 0, unlike directions and elements, because the number is the offset from the
    // seed given in the table's text.
    trial.push_back(static_cast<int>(i));
    rows.push_back(trial_row(r.trials[i]));
  }
  add_float_columns(t, kTrialColumns, rows);
  return t;
}

namespace {

// The summary's columns after the direction's: the worst |Gamma|, its element, the centre
// element's and the average (the array), and the worst VSWR.
struct SummaryColumns {
  std::vector<float>& worst;
  std::vector<int>& element;
  std::vector<float>& centre;
  std::vector<float>& average;
  std::vector<float>& vswr;
  void add(const array::ReflectionSummary& s) {
    worst.push_back(s.worst);
    element.push_back(s.worst_element);
    centre.push_back(s.centre);
    average.push_back(s.average);
    // VSWR rises with |Gamma|, so the element with the worst |Gamma| also has the worst VSWR and
    // no second search is needed.
    vswr.push_back(array::vswr(s.worst));
  }
};

SummaryColumns add_summary_columns(Table& t) {
  // Braced list again: the columns are added in this order, which must also be that of the members
  // of SummaryColumns, as they are bound by position.
  return {t.add_array<float>("worst_abs_gamma"), t.add_array<int>("worst_element"),
          t.add_array<float>("centre_abs_gamma"), t.add_array<float>("average_abs_gamma"), t.add<float>("worst_vswr")};
}

}  // namespace

Table reflection_summary_table(const std::string& what, const std::vector<ScanDirection>& directions,
                               std::span<const array::ReflectionSummary> summaries) {
  // The same rule as for the beam figures: summary k belongs to direction k, and a shorter list
  // covers the first directions.
  if (summaries.size() > directions.size()) throw std::logic_error("reflection summaries of more directions than the scan has");
  Table t(what);
  DirectionColumns lead = add_direction_columns(t);
  SummaryColumns summary = add_summary_columns(t);
  for (std::size_t k = 0; k < summaries.size(); ++k) {
    lead.add(k, directions[k]);
    summary.add(summaries[k]);
  }
  return t;
}

// ---------------------------------------------------------------- every result as a Table

Table currents_table(std::size_t k, const ScanDirection& d, std::span<const numeric::Complex> x,
                     std::span<const float> db, std::span<const float> degrees) {
  // One row per element of x, numbered from 1. db and degrees are read at the same index, so they
  // must be at least as long as x.
  Table t("normalised element currents per scan direction");
  DirectionColumns lead = add_direction_columns(t);
  std::vector<int>& element = t.add<int>("element");
  std::vector<float>& re = t.add_array<float>("re");
  std::vector<float>& im = t.add_array<float>("im");
  std::vector<float>& level = t.add<float>("db", "dB");
  std::vector<float>& phase = t.add<float>("phase_deg", "deg");
  // Only re and im were added with add_array, in that order, so the array holds just the two parts
  // of one complex number; level and phase, added with add, are kept apart from them.
  t.set_complex_array();
  for (std::size_t i = 0; i < x.size(); ++i) {
    lead.add(k, d);
    element.push_back(static_cast<int>(i + 1));
    re.push_back(x[i].re);
    im.push_back(x[i].im);
    level.push_back(db[i]);
    phase.push_back(degrees[i]);
  }
  return t;
}

// A direction without an efficiency still gets its row, with NaN in both columns.
Table efficiency_table(std::size_t k, const ScanDirection& d, std::optional<float> efficiency) {
  Table t("coupled efficiency per scan direction (a power ratio)");
  DirectionColumns lead = add_direction_columns(t);
  std::vector<float>& ratio = t.add_array<float>("efficiency");
  std::vector<float>& db = t.add<float>("efficiency_db", "dB");
  lead.add(k, d);
  const float value = efficiency.value_or(std::numeric_limits<float>::quiet_NaN());
  ratio.push_back(value);
  // Ten times the logarithm, as this is a power ratio: 0.5 gives -3.01 dB. A NaN stays NaN, and a
  // ratio of 0 gives -infinity.
  db.push_back(10.0f * std::log10(value));
  return t;
}

Table cut_table(const Cut& cut, std::size_t k, const ScanDirection& d, std::span<const float> angle,
                std::span<const float> db, std::span<const float> degrees) {
  // A conical cut holds theta and runs over phi, a great-circle cut the reverse, so the fixed
  // angle named in the text and the name of the angle column below must switch together.
  Table t(std::string(cut.conical ? "conical cut, theta = " : "great-circle cut, phi = ") + csv::field(cut.fixed) +
          ", output code " + std::to_string(cut.code));
  DirectionColumns lead = add_direction_columns(t);
  std::vector<float>& a = t.add_array<float>(cut.conical ? "phi_deg" : "theta_deg", "deg");
  std::vector<float>& level = t.add_array<float>("db", "dB");
  std::vector<float>& phase = t.add_array<float>("phase_deg", "deg");
  // The angles set the number of rows; db and degrees must have an entry for each of them.
  for (std::size_t i = 0; i < angle.size(); ++i) {
    lead.add(k, d);
    a.push_back(angle[i]);
    level.push_back(db[i]);
    phase.push_back(degrees[i]);
  }
  return t;
}

// inner and outer hold a coordinate for every point, not the two axes: a survey of 3 inner by 2
// outer values needs 6 entries in each. The points are written in the order given, so the caller
// must already have the inner coordinate running fastest.
Table survey_table(const Survey& survey, std::size_t k, const ScanDirection& d, std::span<const float> inner,
                   std::span<const float> outer, std::span<const float> db, std::span<const float> degrees) {
  Table t("pattern survey, output code " + std::to_string(survey.code) + ", inner coordinate fastest");
  DirectionColumns lead = add_direction_columns(t);
  std::vector<float>& in = t.add_array<float>("inner");
  std::vector<float>& out = t.add_array<float>("outer");
  std::vector<float>& level = t.add_array<float>("db", "dB");
  std::vector<float>& phase = t.add_array<float>("phase_deg", "deg");
  for (std::size_t i = 0; i < db.size(); ++i) {
    lead.add(k, d);
    in.push_back(inner[i]);
    out.push_back(outer[i]);
    level.push_back(db[i]);
    phase.push_back(degrees[i]);
  }
  return t;
}

// There are no direction columns here: theta is the variable of the sweep, and phi and the element
// are fixed and stand in the text.
Table admittance_table(const AdmittanceSweep& sweep, std::span<const array::SweepPoint> points) {
  Table t("normalised active admittance of element " + std::to_string(sweep.element) + " against theta at phi = " +
          csv::field(sweep.phi) + " (NaN: the element carries no current)");
  std::vector<float>& theta = t.add_array<float>("theta_deg", "deg");
  std::vector<float>& re = t.add_array<float>("re");
  std::vector<float>& im = t.add_array<float>("im");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const array::SweepPoint& p : points) {
    theta.push_back(p.theta);
    // A point without an admittance keeps its row, with NaN in both parts, so the theta column has
    // no gaps.
    re.push_back(p.admittance ? p.admittance->re : nan);
    im.push_back(p.admittance ? p.admittance->im : nan);
  }
  return t;
}

// The single-row form of beam_figures_table. It goes through the same helpers in the same order,
// so its columns match those of the whole scan.
Table beam_figures_row_table(std::size_t k, const ScanDirection& d, const array::BeamFigures& f) {
  Table t(kBeamFiguresWhat);
  add_direction_columns(t).add(k, d);
  // add_float_columns wants a sequence of rows, so the one row is wrapped in an array of length 1.
  add_float_columns(t, kBeamFigureColumns, std::array<BeamFigureRow, 1>{beam_figure_row(f)});
  return t;
}

Table reflection_table(const std::string& reference, std::size_t k, const ScanDirection& d,
                       std::span<const int> reported, std::span<const numeric::Complex> gamma) {
  Table t("active reflection coefficient Gamma = (Yref - Yact)/(Yref + Yact) of the elements for each scan "
          "direction, Yref " + reference + " (NaN: the element carries no current)");
  DirectionColumns lead = add_direction_columns(t);
  std::vector<int>& element = t.add<int>("element");
  std::vector<float>& re = t.add_array<float>("re_gamma");
  std::vector<float>& im = t.add_array<float>("im_gamma");
  std::vector<float>& modulus = t.add<float>("abs_gamma");
  std::vector<float>& vswr = t.add<float>("vswr");
  t.set_complex_array();
  for (int m : reported) {
    // reported lists element numbers from 1, while gamma is indexed from 0 over the elements:
    // reported 1 and 5 read gamma[0] and gamma[4]. A number outside 1 to gamma.size() would read
    // outside the span.
    const numeric::Complex g = gamma[static_cast<std::size_t>(m - 1)];
    lead.add(k, d);
    element.push_back(m);
    re.push_back(g.re);
    im.push_back(g.im);
    modulus.push_back(numeric::modulus(g));
    vswr.push_back(array::vswr(modulus.back()));
  }
  return t;
}

// The single-row form of reflection_summary_table. The centre element's number appears only in the
// text; its |Gamma| comes from s.
Table reflection_summary_row_table(int centre, const std::string& reference, std::size_t k, const ScanDirection& d,
                                   const array::ReflectionSummary& s) {
  Table t("active reflection |Gamma| over the elements for each scan direction: the worst element, the centre "
          "element (" + std::to_string(centre) + ") and the average; Yref " + reference);
  add_direction_columns(t).add(k, d);
  add_summary_columns(t).add(s);
  return t;
}

// One row per angle and a set of columns per driven element, so the width of the table depends on
// the elements driven and on whether the average was sampled.
Table embedded_patterns_table(const EmbeddedPatterns& e, const array::PatternCut& cut, const array::EmbeddedPatterns& p) {
  Table t("embedded element patterns in the great circle phi = " + csv::field(e.phi) +
          " (negative theta at phi + 180), output code " + std::to_string(e.code) +
          ", dB on one scale: the element isolated, the average over all elements, each driven element with the "
          "others terminated in their source loads; then the same in dBi, as gain (against the power the array "
          "accepts) and realized gain (against the source's available power)" +
          (p.sampled ? sampled_average_note(*p.sampled) : std::string()));
  // Copies a whole pattern at once. The spans must all be as long as cut.angle_deg, since their
  // entries share rows by index.
  const auto column = [&t](const std::string& name, const std::string& unit, std::span<const float> v) {
    std::vector<float>& c = t.add_array<float>(name, unit);
    c.assign(v.begin(), v.end());
  };
  column("theta_deg", "deg", cut.angle_deg);
  column("isolated_db", "dB", p.isolated_db);
  column("average_db", "dB", p.average_db);
  // Named by element number, not by position in the list: driven element 7 gives element_7_db.
  for (std::size_t m = 0; m < p.elements.size(); ++m)
    column("element_" + std::to_string(p.elements[m]) + "_db", "dB", p.element_db[m]);
  column("isolated_dbi", "dBi", p.isolated_dbi);
  column("average_dbi", "dBi", p.average_dbi);
  column("average_realized_dbi", "dBi", p.average_realized_dbi);
  for (std::size_t m = 0; m < p.elements.size(); ++m) {
    const std::string element = "element_" + std::to_string(p.elements[m]);
    column(element + "_dbi", "dBi", p.element_dbi[m]);
    column(element + "_realized_dbi", "dBi", p.element_realized_dbi[m]);
  }
  // These come last, so the columns before them keep their places whether or not the average was
  // sampled.
  if (const std::optional<array::SampledAverage>& s = p.sampled) {
    // The average over a sample: its standard error and 95 % interval (sampled_average_columns.hpp).
    column("average_relative_se", "", s->relative_error);
    column("average_low_db", "dB", s->low_db);
    column("average_high_db", "dB", s->high_db);
    column("average_low_dbi", "dBi", s->low_dbi);
    column("average_high_dbi", "dBi", s->high_dbi);
    column("average_realized_low_dbi", "dBi", s->low_realized_dbi);
    column("average_realized_high_dbi", "dBi", s->high_realized_dbi);
  }
  return t;
}

Table monte_carlo_table(const MonteCarlo& m, std::size_t k, const ScanDirection& d, const array::MonteCarloResult& r) {
  Table t("Monte-Carlo of failed elements and excitation errors, " + monte_carlo_model(m) +
          "; per figure the nominal value (no failures or errors) and the distribution over the trials; sidelobe "
          "relative to the beam peak, directivity, coupled efficiency (power ratio), realized gain from the power "
          "balance at the ports, and its change from the nominal one");
  DirectionColumns lead = add_direction_columns(t);
  std::vector<std::string>& figure = t.add<std::string>("figure");
  // Computed once for all figures; row i belongs to kStatisticsFigures[i], and the loop below
  // pushes the names in that same order.
  const std::array<StatisticsRow, kStatisticsFigures.size()> rows = monte_carlo_statistics(r);
  for (const char* name : kStatisticsFigures) {
    lead.add(k, d);
    figure.push_back(name);
  }
  // The figure's name is text and had to be added as a column of its own, ahead of the float
  // columns.
  add_float_columns(t, kStatisticsColumns, rows);
  return t;
}

Table infinite_array_table(const array::InfiniteArray& a, const array::InfiniteArrayScan& r, const array::UvGrid* grid) {
  Table t("an element of the infinite array on the study's lattice, self admittance " +
          csv::field(a.self_admittance().re) + ", reference " + csv::field(a.reference().re) + " + j" +
          csv::field(a.reference().im) + "; near_onset: within " + csv::field(static_cast<float>(a.onset_band())) +
          " (u, v) of a grating-lobe onset, where the lattice sum is smoothed");
  // Without a grid the u and v columns are left out altogether. With one, its u and v are copied
  // whole, so they must have an entry for each point of r, in the same order.
  if (grid) {
    t.add<float>("u").assign(grid->u.begin(), grid->u.end());
    t.add<float>("v").assign(grid->v.begin(), grid->v.end());
  }
  std::vector<float>& theta = t.add_array<float>("theta_deg", "deg");
  std::vector<float>& phi = t.add_array<float>("phi_deg", "deg");
  std::vector<float>& re_y = t.add_array<float>("re_y");
  std::vector<float>& im_y = t.add_array<float>("im_y");
  std::vector<float>& re_gamma = t.add_array<float>("re_gamma");
  std::vector<float>& im_gamma = t.add_array<float>("im_gamma");
  std::vector<float>& modulus = t.add_array<float>("abs_gamma");
  std::vector<float>& vswr = t.add_array<float>("vswr");
  std::vector<float>& onset = t.add_array<float>("onset_distance");
  std::vector<int>& near = t.add<int>("near_onset");
  std::vector<std::string>& modes = t.add<std::string>("modes");
  // points and scans are parallel lists: entry s of one is the result for the direction in entry s
  // of the other.
  for (std::size_t s = 0; s < r.points.size(); ++s) {
    const array::InfiniteArrayPoint& p = r.points[s];
    theta.push_back(r.scans[s].theta_deg);
    phi.push_back(r.scans[s].phi_deg);
    re_y.push_back(p.admittance.re);
    im_y.push_back(p.admittance.im);
    re_gamma.push_back(p.gamma.re);
    im_gamma.push_back(p.gamma.im);
    modulus.push_back(numeric::modulus(p.gamma));
    vswr.push_back(p.vswr);
    onset.push_back(p.onset_distance);
    near.push_back(p.near_onset ? 1 : 0);
    std::string text;
    // The modes of a point go into one text field as p:q pairs parted by spaces, for example "0:0
    // -1:0", because their number can differ from point to point. A point without modes gets an
    // empty text.
    for (const array::FloquetMode& mode : r.modes_of(s)) {
      if (!text.empty()) text += ' ';
      text += std::to_string(mode.p) + ":" + std::to_string(mode.q);
    }
    modes.push_back(text);
  }
  return t;
}

}  // namespace study
