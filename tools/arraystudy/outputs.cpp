/*
 * Writes the results of a study as a report, CSV tables, .npy arrays, pictures and a Touchstone
 * file, each only if the study asks for it. The constructor opens the report and the tables, and
 * later calls append to them, so rows follow the order of the calls. begin_direction stores the
 * scan direction that the currents, efficiency, cuts and surveys are then labelled with, so it has
 * to come before them. The sweep and the admittance matrix do not depend on it. finish closes what
 * the constructor opened, while pictures, survey texts and the Touchstone file are written and
 * closed within one call.
 */
#include "outputs.hpp"

#include <cmath>
#include <filesystem>
#include <limits>

#include "../pattern2svg/pattern_plots.hpp"
#include "common/touchstone.hpp"
#include "driver/report_layouts.hpp"
#include "numeric/edit_format.hpp"

namespace study {
namespace {

// Shortest text that reads back to the same float.
std::string real(float v) { return numeric::format_real_free(v); }

// The study's survey kinds become the axes of the picture; az_over_el and az_and_el share the same
// pair. The switch has no default, so a compiler can warn when a new kind is added, and a value
// outside the enumeration falls through to unknown.
tools::pattern::Coordinates coordinates(pattern::SurveyKind kind) {
  using C = tools::pattern::Coordinates;
  switch (kind) {
    case pattern::SurveyKind::conic: return C::phi_theta;
    case pattern::SurveyKind::great_circle: return C::theta_phi;
    case pattern::SurveyKind::az_over_el: return C::az_el;
    case pattern::SurveyKind::el_over_az: return C::el_az;
    case pattern::SurveyKind::az_and_el: return C::az_el;
    case pattern::SurveyKind::uv: return C::u_v;
  }
  return C::unknown;
}

void write_svg(const std::string& name, const std::string& svg) {
  console::TextOut out = console::TextOut::create(name);
  out.put(svg);
  out.close();
}

}  // namespace

// Keeps a reference to the study, which therefore has to outlive this object. Table shapes are
// fixed here from the study's counts, so later calls must deliver just that many values.
StudyOutputs::StudyOutputs(const Study& study, int n) : study_(study), n_(n) {
  // Comes first because the files below are opened inside this folder. A folder that already
  // exists is accepted.
  std::filesystem::create_directories(study.outputs.folder);
  const Analyses& a = study.analyses;
  const std::size_t dirs = study.scan.directions.size();
  if (study.outputs.report) report_ = console::TextOut::create(path("study.txt"));
  if (a.currents) {
    // One row of n values per scan direction: 3 directions and 100 elements announce 300 complex
    // numbers, and each call of currents() supplies 100.
    currents_ = open_table("currents", "normalised element currents per scan direction",
                           direction_columns() + ",element,re,im,db,phase_deg", NpyFile::Type::complex64,
                           {dirs, static_cast<std::size_t>(n)});
  }
  if (a.efficiency_mode > 0) {
    efficiency_ = open_table("efficiency", "coupled efficiency per scan direction (a power ratio)",
                             direction_columns() + ",efficiency,efficiency_db", NpyFile::Type::float32, {dirs});
  }
  // An entry is added for each cut even if neither CSV nor .npy is wanted, so that cuts_[c] stays
  // in step with analyses.cuts[c]. File names count from 1, so cut 0 is written to cut1.
  for (std::size_t c = 0; c < a.cuts.size(); ++c) {
    const Cut& cut = a.cuts[c];
    const auto npt = static_cast<std::size_t>(pattern::range_count(cut.range));
    // The first dimension is the number of directions this cut is computed for, not necessarily
    // that of the scan. With 2 such directions and 181 angles the array announces 1086 values, and
    // each call of cut() supplies 543.
    cuts_.push_back(open_table("cut" + std::to_string(c + 1),
                               std::string(cut.conical ? "conical cut, theta = " : "great-circle cut, phi = ") +
                                   real(cut.fixed) + ", output code " + std::to_string(cut.code),
                               direction_columns() + (cut.conical ? ",phi_deg" : ",theta_deg") + ",db,phase_deg",
                               NpyFile::Type::float32, {directions_computed(cut.directions, dirs), npt, 3}));
  }
  for (std::size_t s = 0; s < a.surveys.size(); ++s) {
    const Survey& survey = a.surveys[s];
    const auto points =
        static_cast<std::size_t>(pattern::range_count(survey.inner) * pattern::range_count(survey.outer));
    // The grid is flattened to one row per point: 5 inner by 3 outer values make 15 points, so
    // each call of survey() supplies 60 numbers.
    surveys_.push_back(open_table("survey" + std::to_string(s + 1),
                                  "pattern survey, output code " + std::to_string(survey.code) +
                                      ", inner coordinate fastest",
                                  direction_columns() + ",inner,outer,db,phase_deg", NpyFile::Type::float32,
                                  {directions_computed(survey.directions, dirs), points, 4}));
  }
  if (a.admittance_sweep) {
    const auto npt = static_cast<std::size_t>(pattern::range_count(a.admittance_sweep->theta));
    // The sweep runs over its own theta range at a fixed phi, so its rows carry no direction
    // columns.
    admittance_ = open_table("admittance",
                             "normalised active admittance of element " +
                                 std::to_string(a.admittance_sweep->element) + " against theta at phi = " +
                                 real(a.admittance_sweep->phi) + " (NaN: the element carries no current)",
                             "theta_deg,re,im", NpyFile::Type::float32, {npt, 3});
  }
}

std::string StudyOutputs::path(const std::string& name) const {
  return (std::filesystem::path(study_.outputs.folder) / name).string();
}

std::string StudyOutputs::direction_columns() const { return "direction,scan_theta_deg,scan_phi_deg"; }

// A format that is off leaves its pointer null, and the writers test for that. The column names
// must be in the order in which the writing method joins its values, since nothing ties the two
// together.
StudyOutputs::Table StudyOutputs::open_table(const std::string& name, const std::string& what,
                                             const std::string& columns, NpyFile::Type type,
                                             std::vector<std::size_t> shape) {
  Table t;
  if (study_.outputs.csv) {
    t.csv = std::make_unique<console::TextOut>(console::TextOut::create(path(name + ".csv")));
    t.csv->put("# arraystudy " + study_.file + ": " + what + "\n");
    t.csv->put("# " + std::to_string(n_) + " elements, " + std::to_string(study_.scan.directions.size()) +
               " scan directions, " + (study_.scan.coupled ? "coupled" : "uncoupled") + "\n");
    t.csv->put(columns + "\n");
  }
  if (study_.outputs.npy) t.npy = std::make_unique<NpyFile>(path(name + ".npy"), type, std::move(shape));
  return t;
}

// k counts from 0 and indexes the study's directions, while rows and file names show k + 1. The
// scan line is written at once, so the listings of this direction follow it in the report.
void StudyOutputs::begin_direction(std::size_t k) {
  k_ = k;
  const ScanDirection& d = study_.scan.directions[k];
  if (report_.is_open()) report_.write(driver::layout::kScanLine, d.theta, d.phi, study_.scan.phase_bits);
}

// Element i is described by x[i], db[i] and degrees[i], so db and degrees must be at least as long
// as x.
void StudyOutputs::currents(std::span<const numeric::Complex> x, std::span<const float> db,
                            std::span<const float> degrees) {
  // The report may be open for other analyses, so the currents analysis is tested here as well.
  // The tables need no such test, as they are opened only when it is on.
  if (report_.is_open() && study_.analyses.currents) {
    report_.write(driver::layout::kCurrentsHeading);
    for (std::size_t i = 0; i < x.size(); ++i)
      report_.write(driver::layout::kCurrentLine, static_cast<int>(i + 1), x[i].re, x[i].im, db[i], degrees[i]);
  }
  if (currents_.csv) {
    const ScanDirection& d = study_.scan.directions[k_];
    const std::string lead = std::to_string(k_ + 1) + "," + real(d.theta) + "," + real(d.phi) + ",";
    std::string text;
    for (std::size_t i = 0; i < x.size(); ++i)
      text += lead + std::to_string(i + 1) + "," + real(x[i].re) + "," + real(x[i].im) + "," + real(db[i]) + "," +
              real(degrees[i]) + "\n";
    currents_.csv->put(text);
  }
  if (currents_.npy) currents_.npy->put(x);
}

void StudyOutputs::efficiency(std::optional<float> eff) {
  const float value = eff.value_or(std::numeric_limits<float>::quiet_NaN());
  const float db = 10.0f * std::log10(value);
  if (report_.is_open() && eff) report_.write(driver::layout::kEfficiencyLine, db);
  if (efficiency_.csv) {
    const ScanDirection& d = study_.scan.directions[k_];
    efficiency_.csv->put(std::to_string(k_ + 1) + "," + real(d.theta) + "," + real(d.phi) + "," + real(value) + "," +
                         real(db) + "\n");
  }
  if (efficiency_.npy) efficiency_.npy->put(std::span<const float>(&value, 1));
}

void StudyOutputs::cut(std::size_t c, std::span<const float> angle, std::span<const float> db,
                       std::span<const float> degrees) {
  const Cut& cut = study_.analyses.cuts[c];
  // The listing is built even when the report is closed, because the picture below is drawn by
  // reading this same text back.
  std::string listing = numeric::edit(cut.conical ? driver::layout::kConicalCutHeading
                                                  : driver::layout::kGreatCircleCutHeading,
                                      cut.fixed);
  for (std::size_t i = 0; i < angle.size(); ++i) listing += numeric::edit(driver::layout::kCutLine, angle[i], db[i], degrees[i]);
  if (report_.is_open()) report_.put(listing);
  const ScanDirection& d = study_.scan.directions[k_];
  Table& t = cuts_[c];
  if (t.csv) {
    const std::string lead = std::to_string(k_ + 1) + "," + real(d.theta) + "," + real(d.phi) + ",";
    std::string text;
    for (std::size_t i = 0; i < angle.size(); ++i)
      text += lead + real(angle[i]) + "," + real(db[i]) + "," + real(degrees[i]) + "\n";
    t.csv->put(text);
  }
  if (t.npy) {
    std::vector<float> rows;
    // Values are interleaved to match the last dimension of 3: two angles give angle, dB, phase,
    // angle, dB, phase.
    for (std::size_t i = 0; i < angle.size(); ++i) rows.insert(rows.end(), {angle[i], db[i], degrees[i]});
    t.npy->put(rows);
  }
  if (study_.outputs.svg) {
    tools::pattern::PlotOptions options;
    options.title = "Cut " + std::to_string(c + 1) + ", scan " + real(d.theta) + ", " + real(d.phi);
    write_svg(path("cut" + std::to_string(c + 1) + "_d" + std::to_string(k_ + 1) + ".svg"),
              tools::pattern::cuts_svg(tools::pattern::read_cuts(listing, "cut"), options));
  }
}

// The four spans run over the same grid points, and db sets how many rows are written. Unlike the
// cuts, the pattern text goes to a file of its own per direction, such as survey1_d3.txt for s = 0
// and k_ = 2.
void StudyOutputs::survey(std::size_t s, const std::string& pattern_text, std::span<const float> inner,
                          std::span<const float> outer, std::span<const float> db, std::span<const float> degrees) {
  const std::string stem = "survey" + std::to_string(s + 1) + "_d" + std::to_string(k_ + 1);
  if (study_.outputs.report) {
    console::TextOut file = console::TextOut::create(path(stem + ".txt"));
    file.put(pattern_text);
    file.close();
  }
  const ScanDirection& d = study_.scan.directions[k_];
  Table& t = surveys_[s];
  if (t.csv) {
    const std::string lead = std::to_string(k_ + 1) + "," + real(d.theta) + "," + real(d.phi) + ",";
    std::string text;
    for (std::size_t i = 0; i < db.size(); ++i)
      text += lead + real(inner[i]) + "," + real(outer[i]) + "," + real(db[i]) + "," + real(degrees[i]) + "\n";
    t.csv->put(text);
  }
  if (t.npy) {
    std::vector<float> rows;
    rows.reserve(4 * db.size());
    for (std::size_t i = 0; i < db.size(); ++i) rows.insert(rows.end(), {inner[i], outer[i], db[i], degrees[i]});
    t.npy->put(rows);
  }
  if (study_.outputs.svg) {
    tools::pattern::Survey survey = tools::pattern::read_survey(pattern_text, stem);
    // The picture's axes are set from the kind the study names, replacing whatever read_survey
    // left there.
    survey.coordinates = coordinates(study_.analyses.surveys[s].kind);
    tools::pattern::PlotOptions options;
    options.title = "Survey " + std::to_string(s + 1) + ", scan " + real(d.theta) + ", " + real(d.phi);
    write_svg(path(stem + ".svg"), tools::pattern::survey_svg(survey, options));
  }
}

// Takes the whole sweep in one call. A point without an admittance becomes a row of NaN instead of
// being dropped, so the row count still matches the theta range announced when the table was
// opened.
void StudyOutputs::admittance_sweep(std::span<const array::SweepPoint> points) {
  std::vector<float> rows;
  std::string text;
  for (const array::SweepPoint& p : points) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float re = p.admittance ? p.admittance->re : nan;
    const float im = p.admittance ? p.admittance->im : nan;
    rows.insert(rows.end(), {p.theta, re, im});
    text += real(p.theta) + "," + real(re) + "," + real(im) + "\n";
  }
  if (admittance_.csv) admittance_.csv->put(text);
  if (admittance_.npy) admittance_.npy->put(rows);
}

void StudyOutputs::admittance_matrix(const numeric::ComplexMatrix& ymut, float frequency_ghz) {
  if (!study_.outputs.touchstone) return;
  const tools::touchstone::Description d{study_.file, study_.element.fnorm, frequency_ghz};
  // The extension carries the number of ports, taken from n_, so ymut has to be of that same
  // order.
  console::TextOut out = console::TextOut::create(path("admittance" + tools::touchstone::extension(n_)));
  out.put(tools::touchstone::text(ymut, n_, d));
  out.close();
}

// Call it once, after the last result. Analyses that were not asked for have null pointers here
// and are passed over.
void StudyOutputs::finish() {
  if (report_.is_open()) report_.close();
  for (Table* t : {&currents_, &efficiency_, &admittance_}) {
    if (t->csv) t->csv->close();
    if (t->npy) t->npy->close();
  }
  for (auto* list : {&cuts_, &surveys_}) {
    for (Table& t : *list) {
      if (t.csv) t.csv->close();
      if (t.npy) t.npy->close();
    }
  }
}

}  // namespace study
