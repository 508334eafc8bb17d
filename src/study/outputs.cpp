/*
 * Turns the results the study runner hands over into the files of one output folder: report
 * listings, CSV tables, .npy arrays, SVG pictures and a Touchstone network. start() makes and
 * locks the folder if need be and opens the tables that stay open until finish();
 * begin_direction() then sets the direction number that the per-direction methods use for their
 * rows and file names. The reflection tables open in begin_reflection(), while the embedded
 * patterns and the infinite array open, fill and close theirs in one call. Each output name goes
 * through path(), which refuses a clash with an input or an earlier output.
 */
#include "study/outputs.hpp"
#include "study/substrate_keys.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "svg/charts.hpp"
#include "svg/pattern_plots.hpp"
#include "files/fatal_error.hpp"
#include "files/output_file.hpp"
#include "files/touchstone.hpp"
#include "console/report_layouts.hpp"
#include "numeric/edit_format.hpp"
#include "study/beam_figure_row.hpp"
#include "study/csv_table.hpp"
#include "study/figure_tables.hpp"
#include "study/embedded_chart.hpp"
#include "study/sampled_average_columns.hpp"

namespace study {
namespace {

// A number as every table writes it (csv_table.hpp).
std::string real(float v) { return csv::field(v); }

// The plot coordinates come from the study's own survey kind, which survey() sets over whatever
// read_survey() gave. Both az_over_el and az_and_el plot as az_el. The switch has no default, so a
// compiler that warns on unhandled enumerators can point out a new kind; a value outside the list
// falls through to unknown.
svg::pattern::Coordinates coordinates(pattern::SurveyKind kind) {
  using C = svg::pattern::Coordinates;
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

// Makes no check of the name itself: callers pass one that came from path(), so that a picture
// cannot land on an input or on another output of the run.
void write_svg(const std::string& name, const std::string& svg) {
  console::TextOut out = console::TextOut::create_whole(name);
  out.put(svg);
  out.close();
}

}  // namespace

// The study is kept by reference, not copied, so it must outlive this object.
StudyOutputs::StudyOutputs(const Study& study) : study_(study) {
  // One study writes a folder at a time, and none of its outputs replaces its inputs. A
  // folder that is there already is locked, and the report checked, before the work: a
  // second study of one folder, or a report that would be the study file, is refused
  // before anything is computed.
  run_files_.note_input("the study file", study.file);
  // The array file is an input only when the study names one; noting it here lets path() refuse an
  // output that would overwrite it.
  if (study.array.file) run_files_.note_input("the array file", *study.array.file);
  const std::string& folder = study.outputs.folder;
  std::error_code error;
  // The overloads taking an error code do not throw: a failed query answers false, and the folder
  // is then treated as not there.
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
    throw files::FatalError("open", folder, "Cannot write the outputs into '" + folder + "': it is not a folder");
  // A folder that does not exist yet cannot be locked and holds nothing to clash with. The
  // constructor leaves lock_ empty, and start() takes that as the sign to create the folder and
  // lock it.
  if (!std::filesystem::is_directory(folder, error)) return;
  lock_.emplace(folder);
  if (study.outputs.report) {
    // The check runs on a copy of the set. Taking study.txt in run_files_ itself would make
    // start() fail later, when path("study.txt") takes the same name for the real file.
    files::RunFileSet probe = run_files_;
    probe.take_output("the output file", (std::filesystem::path(study.outputs.folder) / "study.txt").string());
  }
}

// Sets n_ before any table is opened, because open_table() writes it into the opening lines of
// each CSV file. The report is opened only when its format is asked for, so report_.is_open()
// serves as the format test in the methods below.
void StudyOutputs::start(int n) {
  const Study& study = study_;
  n_ = n;
  // lock_ is empty here only when the constructor found no folder.
  if (!lock_) {
    std::error_code error;
    std::filesystem::create_directories(study.outputs.folder, error);
    if (error)
      throw files::FatalError("open", study.outputs.folder,
                              "Cannot make the output folder '" + study.outputs.folder + "': " + error.message());
    lock_.emplace(study.outputs.folder);
  }
  const Analyses& a = study.analyses;
  const std::size_t dirs = study.scan.directions.size();
  if (study.outputs.report) report_ = console::TextOut::create_whole(path("study.txt"));
  // Stands in for a direction while the tables are opened, since the table builders want one. Only
  // the words, the header and the complex flag of such a table are used, so its angles reach no
  // row; a default one does when the study lists no directions.
  const ScanDirection first = study.scan.directions.empty() ? ScanDirection{} : study.scan.directions.front();
  if (a.currents)
    currents_ = open_table("currents", currents_table(0, first, {}, {}, {}), {dirs, static_cast<std::size_t>(n)});
  if (a.efficiency_mode > 0)
    efficiency_ = open_table("efficiency", efficiency_table(0, first, std::nullopt).without_rows(), {dirs});
  // One entry is added per cut, in order and even when neither CSV nor .npy is asked for, so that
  // cut(c) can index cuts_[c]. The shape must match what cut() will deliver: 2 computed directions
  // of 181 angles give {2, 181, 3}, or 1086 floats, and NpyFile::close() checks that amount.
  for (std::size_t c = 0; c < a.cuts.size(); ++c) {
    const Cut& cut = a.cuts[c];
    const auto npt = static_cast<std::size_t>(pattern::range_count(cut.range));
    cuts_.push_back(open_table("cut" + std::to_string(c + 1), cut_table(cut, 0, first, {}, {}, {}),
                               {directions_computed(cut.directions, dirs), npt, 3}));
  }
  for (std::size_t s = 0; s < a.surveys.size(); ++s) {
    const Survey& survey = a.surveys[s];
    // The grid is stored flat, one row per point: 10 inner by 5 outer values make 50 points for
    // each computed direction.
    const auto points =
        static_cast<std::size_t>(pattern::range_count(survey.inner) * pattern::range_count(survey.outer));
    surveys_.push_back(open_table("survey" + std::to_string(s + 1), survey_table(survey, 0, first, {}, {}, {}, {}),
                                  {directions_computed(survey.directions, dirs), points, 4}));
  }
  if (a.admittance_sweep) {
    const auto npt = static_cast<std::size_t>(pattern::range_count(a.admittance_sweep->theta));
    admittance_ = open_table("admittance", admittance_table(*a.admittance_sweep, {}), {npt, 3});
  }
  open_array_tables();
}

// Call it once for each file, just before creating it: the name is recorded as taken, and a second
// call with the same name is refused.
std::string StudyOutputs::path(const std::string& name) {
  const std::string output = (std::filesystem::path(study_.outputs.folder) / name).string();
  run_files_.take_output("the output file", output);
  return output;
}

// Does nothing when neither file is open, so callers may put rows of an analysis or format that
// was not asked for. Those that test csv and npy first do so to spare building a large table.
void StudyOutputs::TableFiles::put(const Table& rows) {
  if (csv) csv->put(csv::rows_text(rows));
  if (npy) npy->put(rows.array_values());
}

// Closing the .npy file also checks that the rows put so far fill the shape announced in
// open_table().
void StudyOutputs::TableFiles::close() {
  if (csv) csv->close();
  if (npy) npy->close();
}

// The opening table supplies words, header and number type, and none of its rows is written; a
// caller that already has its rows must still put() them. With neither format asked for, the
// result holds two null pointers, which put() and close() accept. The shape is a promise about the
// total of all later puts.
StudyOutputs::TableFiles StudyOutputs::open_table(const std::string& name, const Table& opening,
                                                  std::vector<std::size_t> shape) {
  TableFiles t;
  if (study_.outputs.csv) {
    t.csv = std::make_unique<console::TextOut>(console::TextOut::create_whole(path(name + ".csv")));
    t.csv->put(csv::opening("arraystudy", study_.file, opening.what(), n_, study_.scan.directions.size(),
                            study_.scan.coupled, opening.header(),
                            self_conductance_note(study_.element.conductance) + substrate_words(study_.substrate)));
  }
  if (study_.outputs.npy)
    t.npy = std::make_unique<NpyFile>(path(name + ".npy"),
                                      opening.complex_array() ? NpyFile::Type::complex64 : NpyFile::Type::float32,
                                      std::move(shape));
  return t;
}

void StudyOutputs::begin_direction(std::size_t k) {
  // Remembered for currents(), efficiency(), cut(), survey() and beam_figures(), which are not
  // told the direction and would otherwise label their rows with the previous one. reflection()
  // and monte_carlo() get their own k and do not read it.
  k_ = k;
  const ScanDirection& d = study_.scan.directions[k];
  if (report_.is_open()) report_.write(console::layout::kScanLine, d.theta, d.phi, study_.scan.phase_bits);
}

void StudyOutputs::currents(std::span<const numeric::Complex> x, std::span<const float> db,
                            std::span<const float> degrees) {
  // The report is also open for the other listings, so the analysis has to be tested as well. The
  // tables need no such test: start() opened them only if the currents were asked for.
  if (report_.is_open() && study_.analyses.currents) {
    report_.write(console::layout::kCurrentsHeading);
    for (std::size_t i = 0; i < x.size(); ++i)
      report_.write(console::layout::kCurrentLine, static_cast<int>(i + 1), x[i].re, x[i].im, db[i], degrees[i]);
  }
  if (currents_.csv || currents_.npy) currents_.put(currents_table(k_, study_.scan.directions[k_], x, db, degrees));
}

void StudyOutputs::efficiency(std::optional<float> eff) {
  // A missing efficiency becomes NaN, and its logarithm stays NaN, so nothing here needs a branch
  // before the report line, which is left out in that case. A ratio of 0.5 is listed as about
  // -3.01 dB. The table row is put either way, keeping one row per call as the announced shape
  // requires.
  const float value = eff.value_or(std::numeric_limits<float>::quiet_NaN());
  const float db = 10.0f * std::log10(value);
  if (report_.is_open() && eff) report_.write(console::layout::kEfficiencyLine, db);
  efficiency_.put(efficiency_table(k_, study_.scan.directions[k_], eff));
}

void StudyOutputs::cut(std::size_t c, std::span<const float> angle, std::span<const float> db,
                       std::span<const float> degrees) {
  const Cut& cut = study_.analyses.cuts[c];
  // Built even without a report, because the picture below is read back from this same text. A
  // change to the heading or line layout therefore has to suit read_cuts() too.
  std::string listing = numeric::edit(cut.conical ? console::layout::kConicalCutHeading
                                                  : console::layout::kGreatCircleCutHeading,
                                      cut.fixed);
  for (std::size_t i = 0; i < angle.size(); ++i) listing += numeric::edit(console::layout::kCutLine, angle[i], db[i], degrees[i]);
  if (report_.is_open()) report_.put(listing);
  const ScanDirection& d = study_.scan.directions[k_];
  if (cuts_[c].csv || cuts_[c].npy) cuts_[c].put(cut_table(cut, k_, d, angle, db, degrees));
  if (study_.outputs.svg) {
    svg::pattern::PlotOptions options;
    options.title = "Cut " + std::to_string(c + 1) + ", scan " + real(d.theta) + ", " + real(d.phi);
    // Names count from 1 while c and k_ count from 0: cut 0 at direction 2 goes to cut1_d3.svg.
    // The direction in the name keeps path() from refusing the second picture of a cut.
    write_svg(path("cut" + std::to_string(c + 1) + "_d" + std::to_string(k_ + 1) + ".svg"),
              svg::pattern::cuts_svg(svg::pattern::read_cuts(listing, "cut"), options));
  }
}

// Both the pattern file and the picture come from pattern_text, which is why wants_pattern_text()
// answers yes for either format. The table uses the value spans instead, which the runner supplies
// when wants_values() says so.
void StudyOutputs::survey(std::size_t s, const std::string& pattern_text, std::span<const float> inner,
                          std::span<const float> outer, std::span<const float> db, std::span<const float> degrees) {
  const std::string stem = "survey" + std::to_string(s + 1) + "_d" + std::to_string(k_ + 1);
  if (study_.outputs.report) {
    console::TextOut file = console::TextOut::create_whole(path(stem + ".txt"));
    file.put(pattern_text);
    file.close();
  }
  const ScanDirection& d = study_.scan.directions[k_];
  if (surveys_[s].csv || surveys_[s].npy)
    surveys_[s].put(survey_table(study_.analyses.surveys[s], k_, d, inner, outer, db, degrees));
  if (study_.outputs.svg) {
    svg::pattern::Survey survey = svg::pattern::read_survey(pattern_text, stem);
    survey.coordinates = coordinates(study_.analyses.surveys[s].kind);
    svg::pattern::PlotOptions options;
    options.title = "Survey " + std::to_string(s + 1) + ", scan " + real(d.theta) + ", " + real(d.phi);
    write_svg(path(stem + ".svg"), svg::pattern::survey_svg(survey, options));
  }
}

void StudyOutputs::admittance_sweep(std::span<const array::SweepPoint> points) {
  // Dereferences the optional sweep, so it may be called only for a study that has one, the same
  // condition under which start() opened the table.
  admittance_.put(admittance_table(*study_.analyses.admittance_sweep, points));
}

// ---------------------------------------------------------------- the array analyses

void StudyOutputs::open_array_tables() {
  // Called at the end of start(), when n_ and the lock are set. The reflection tables are not
  // opened here, because their words need the centre element and the reference that only
  // begin_reflection() receives.
  const Analyses& a = study_.analyses;
  const std::size_t dirs = study_.scan.directions.size();
  const ScanDirection first = study_.scan.directions.empty() ? ScanDirection{} : study_.scan.directions.front();
  if (a.beam_figures) {
    beam_figures_ = open_table("beam_figures", beam_figures_row_table(0, first, {}).without_rows(),
                               {directions_computed(a.beam_figures->directions, dirs), kBeamFigureColumns.size()});
  }
  // Two tables share the computed directions: one of statistics per figure, one with a row per
  // trial. With 2 directions, 100 trials and 4 trial columns the second array holds 800 floats.
  if (const auto& m = a.monte_carlo) {
    const std::size_t computed = directions_computed(m->directions, dirs);
    monte_carlo_ = open_table("monte_carlo", monte_carlo_table(*m, 0, first, {}).without_rows(),
                              {computed, kStatisticsFigures.size(), kStatisticsColumns.size()});
    trials_ = open_table("monte_carlo_trials", monte_carlo_trials_table(*m, 0, first, {}),
                         {computed, static_cast<std::size_t>(m->trials), kTrialColumns.size()});
  }
}

void StudyOutputs::beam_figures(const array::BeamFigures& f) {
  beam_figures_.put(beam_figures_row_table(k_, study_.scan.directions[k_], f));
}

// Must come before the first reflection(), which relies on the centre, the element list, the
// reference and the open tables set here.
void StudyOutputs::begin_reflection(int centre, std::span<const int> elements, const std::string& reference) {
  const ActiveReflection& a = *study_.analyses.active_reflection;
  const std::size_t dirs = directions_computed(a.directions, study_.scan.directions.size());
  curves_.centre = centre;
  curves_.elements.assign(elements.begin(), elements.end());
  // One empty curve per listed element; reflection() adds a point to each. An empty list, meaning
  // all elements, gives no single curves, so the picture then shows just worst, centre and
  // average.
  curves_.each.assign(elements.size(), {});
  reference_ = reference;
  const ScanDirection first = study_.scan.directions.empty() ? ScanDirection{} : study_.scan.directions.front();
  // For a summary alone the element table stays closed, and reflection() then skips it, as gamma
  // may be empty.
  if (!a.summary) {
    const std::size_t reported = elements.empty() ? static_cast<std::size_t>(n_) : elements.size();
    reflection_ = open_table("active_reflection", reflection_table(reference, 0, first, {}, {}), {dirs, reported});
  }
  reflection_summary_ = open_table("active_reflection_summary",
                                   reflection_summary_row_table(centre, reference, 0, first, {}).without_rows(),
                                   {dirs, 4});
}

void StudyOutputs::reflection(std::size_t k, std::span<const numeric::Complex> gamma,
                              const array::ReflectionSummary& summary) {
  const ScanDirection& d = study_.scan.directions[k];
  if (reflection_.csv || reflection_.npy) {
    // An empty list is expanded to elements 1 to n_ for the table only. curves_.elements stays
    // empty, so the picture does not gain a curve for every element.
    std::vector<int> reported = curves_.elements;
    if (reported.empty())
      for (int m = 1; m <= n_; ++m) reported.push_back(m);
    reflection_.put(reflection_table(reference_, k, d, reported, gamma));
  }
  reflection_summary_.put(reflection_summary_row_table(curves_.centre, reference_, k, d, summary));
  if (study_.outputs.svg) {
    // All the curve vectors grow together, one point per call, so that position i means the same
    // scan direction in each of them. reflection_picture() indexes them on that basis.
    curves_.directions.push_back(k);
    curves_.worst.push_back(summary.worst);
    curves_.centre_gamma.push_back(summary.centre);
    curves_.average.push_back(summary.average);
    for (std::size_t e = 0; e < curves_.elements.size(); ++e) {
      // Element numbers start at 1 and gamma at 0: element 5 is gamma[4].
      const auto m = static_cast<std::size_t>(curves_.elements[e] - 1);
      // Without gamma a NaN is stored rather than nothing, which keeps the element curves as long
      // as the list of directions.
      curves_.each[e].push_back(gamma.empty() ? NAN : numeric::modulus(gamma[m]));
    }
  }
}

namespace {

// The planes of scan of a study's reflection curve: the directions grouped by phi, in the
// order each phi first comes, when theta rises along each plane; empty otherwise (the
// chart then runs over the directions' numbers).
std::vector<std::vector<std::size_t>> planes_of_scan(const std::vector<ScanDirection>& scan,
                                                     const std::vector<std::size_t>& directions) {
  // Holds positions in `directions`, not scan direction numbers, because the curve values are
  // indexed by position. Directions (theta, phi) of (0, 0), (10, 0), (0, 90), (10, 90) give the
  // planes {0, 1} and {2, 3}.
  std::vector<std::vector<std::size_t>> planes;
  std::vector<float> phis;
  for (std::size_t i = 0; i < directions.size(); ++i) {
    const ScanDirection& d = scan[directions[i]];
    std::size_t p = 0;
    while (p < phis.size() && phis[p] != d.phi) ++p;
    if (p == phis.size()) {
      phis.push_back(d.phi);
      planes.emplace_back();
    } else if (!(d.theta > scan[directions[planes[p].back()]].theta)) {
      // A theta that falls or repeats within one phi gives up the grouping for the whole study,
      // not just for that plane. Phis are matched exactly, so two that differ in the last bit make
      // two planes.
      return {};
    }
    planes[p].push_back(i);
  }
  return planes;
}

}  // namespace

void StudyOutputs::reflection_picture() {
  svg::LineChart chart;
  const std::vector<ScanDirection>& scan = study_.scan.directions;
  // Against scan theta, one trace per plane of scan, when theta rises along each plane;
  // else against the directions' numbers.
  const std::vector<std::vector<std::size_t>> planes = planes_of_scan(scan, curves_.directions);
  // Points at the vectors in curves_ instead of copying them; they must not change while the chart
  // is built.
  std::vector<std::pair<std::string, const std::vector<double>*>> quantities = {
      {"worst element", &curves_.worst},
      {"centre element " + std::to_string(curves_.centre), &curves_.centre_gamma},
      {"average", &curves_.average}};
  for (std::size_t e = 0; e < curves_.elements.size(); ++e)
    quantities.push_back({"element " + std::to_string(curves_.elements[e]), &curves_.each[e]});
  chart.title = "Active reflection against scan, " + std::to_string(n_) + " elements, " +
                self_conductance_title(study_.element.conductance) + substrate_words(study_.substrate);
  chart.y_label = "|Gamma| (ratio)";
  chart.y_min = 0.0;
  if (planes.empty()) {
    for (std::size_t k : curves_.directions) chart.x.push_back(static_cast<double>(k + 1));
    chart.x_label = "scan direction (number in the study)";
    for (const auto& [name, values] : quantities) chart.curves.push_back({name, *values, {}});
  } else {
    // The thetas of every plane, in rising order; a plane without one of them leaves a gap.
    for (std::size_t i = 0; i < curves_.directions.size(); ++i) chart.x.push_back(scan[curves_.directions[i]].theta);
    // The planes share one x axis, so the thetas are merged and repeats dropped. Thetas 0, 10, 20
    // in one plane and 0, 20 in another give x = 0, 10, 20, and the second plane's curves keep a
    // NaN at 10.
    std::sort(chart.x.begin(), chart.x.end());
    chart.x.erase(std::unique(chart.x.begin(), chart.x.end()), chart.x.end());
    chart.x_label = "scan theta (deg)";
    if (planes.size() == 1) chart.title += ", phi = " + real(scan[curves_.directions[0]].phi) + " deg";
    for (const auto& [name, values] : quantities) {
      for (const std::vector<std::size_t>& plane : planes) {
        std::vector<double> y(chart.x.size(), NAN);
        for (std::size_t i : plane) {
          const double theta = scan[curves_.directions[i]].theta;
          // The search finds an exact match, because x was filled from these same theta values and
          // sorted; lower_bound depends on that order.
          y[std::lower_bound(chart.x.begin(), chart.x.end(), theta) - chart.x.begin()] = (*values)[i];
        }
        // With a single plane its phi is already in the title. Otherwise each curve name carries
        // its own, and plane[0] exists since a plane is created together with its first direction.
        const std::string plane_name = planes.size() == 1 ? "" : ", phi = " + real(scan[curves_.directions[plane[0]]].phi) + " deg";
        chart.curves.push_back({name + plane_name, y, {}});
      }
    }
  }
  write_svg(path("active_reflection.svg"), svg::reflection_views_svg(chart));
}

void StudyOutputs::embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) {
  const EmbeddedPatterns& e = *study_.analyses.embedded_patterns;
  const Table table = embedded_patterns_table(e, cut, p);
  // The whole result arrives in one call, so the files are opened, filled and closed here and
  // finish() has nothing left to do for them. The column count has to follow
  // embedded_patterns_table(): 2 elements without sampled averages make 6 + 3 x 2 = 12.
  TableFiles t = open_table("embedded_patterns", table,
                            {cut.angle_deg.size(), 6 + 3 * p.elements.size() + (p.sampled ? kSampledAverageCount : 0)});
  t.put(table);
  t.close();
  if (study_.outputs.svg) write_svg(path("embedded_patterns.svg"), embedded_patterns_svg(real(e.phi), cut, p,
                                                                                    self_conductance_title(study_.element.conductance) + substrate_words(study_.substrate)));
}

void StudyOutputs::monte_carlo(std::size_t k, const array::MonteCarloResult& r) {
  const MonteCarlo& m = *study_.analyses.monte_carlo;
  const ScanDirection& d = study_.scan.directions[k];
  // Both tables take their rows from the same result, so each call must be for one of the computed
  // directions counted in open_array_tables(), once each.
  monte_carlo_.put(monte_carlo_table(m, k, d, r));
  trials_.put(monte_carlo_trials_table(m, k, d, r));
}

void StudyOutputs::factorised_matrix(const array::FactorisedMatrix& m, float frequency_ghz, int threads,
                                     const numeric::Progress& progress) {
  if (!study_.outputs.touchstone) return;
  files::touchstone::Description d;
  d.source = study_.file;
  d.fnorm = study_.element.fnorm;
  d.frequency_ghz = frequency_ghz;
  // The S-parameters solve with the run's factors; nothing of N x N is copied.
  d.lu = &m.lu;
  d.pivrec = m.pivots;
  d.threads = threads;
  d.progress = progress;
  // Written as it is made: the text of a large matrix is many times the matrix. A report
  // that throws leaves no file: the temporary one is removed.
  files::OutputFile out(path("network" + files::touchstone::extension(n_)));
  files::touchstone::write(out.stream(), m.y, n_, d);
  out.commit();
}

void StudyOutputs::finish() {
  if (report_.is_open()) report_.close();
  // Drawn here because the curves are complete only after the last direction.
  if (study_.outputs.svg && study_.analyses.active_reflection) reflection_picture();
  // The list holds pointers because TableFiles owns its files through unique_ptr and cannot be
  // copied. Tables that were never opened are closed without effect.
  for (TableFiles* t : {&currents_, &efficiency_, &admittance_, &beam_figures_, &reflection_, &reflection_summary_,
                        &monte_carlo_, &trials_})
    t->close();
  for (auto* list : {&cuts_, &surveys_})
    for (TableFiles& t : *list) t.close();
}

// Also opens, fills and closes its table in one call. The picture depends on grid: with one, a map
// over u and v on a fixed scale from 0 to 1; without one, a line chart over the direction numbers
// from 1.
void StudyOutputs::infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r,
                                  const array::UvGrid* grid) {
  const std::size_t count = r.points.size();
  const Table table = infinite_array_table(a, r, grid);
  TableFiles t = open_table("infinite_array", table, {count, 9});
  t.put(table);
  t.close();
  std::vector<float> magnitude;
  for (const array::InfiniteArrayPoint& p : r.points) magnitude.push_back(numeric::modulus(p.gamma));
  if (!study_.outputs.svg) return;
  if (grid) {
    const svg::UvMap map{"infinite array", grid->n, grid->u, grid->v, magnitude, {},
                               array::onset_circle_centres(a.lattice(), a.wavelength_m())};
    write_svg(path("infinite_array.svg"),
              svg::uv_maps_svg("Infinite array, |Gamma| over the scan (u-v) disk; dashed: grating-lobe onsets",
                                     {map}, 0.0, 1.0, "|Gamma|", study_.analyses.infinite_array->scan_limit));
    return;
  }
  svg::LineChart chart;
  chart.title = "Infinite array, |Gamma| at each scan direction (ringed: near a grating-lobe onset)";
  chart.x_label = "scan direction";
  chart.y_label = "|Gamma|";
  std::vector<bool> near;
  // The flags run parallel to x and mark the points near a grating-lobe onset, the ones the title
  // calls ringed.
  for (std::size_t s = 0; s < count; ++s) chart.x.push_back(static_cast<double>(s + 1)), near.push_back(r.points[s].near_onset);
  chart.curves.push_back({"infinite array", std::vector<double>(magnitude.begin(), magnitude.end()), near});
  chart.y_min = 0.0;
  write_svg(path("infinite_array.svg"), svg::line_chart_svg(chart));
}

}  // namespace study
