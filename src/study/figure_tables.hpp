#pragma once
// The tables of every result, as every front end writes them (arraystudy's output folder,
// arrayscan's --csv files) and the Python package returns them: what each says of itself,
// its columns, its rows, and which columns are its array (.npy). The numbers go through the
// one CSV writer (csv_table.hpp) or into .npy files (Table::array_values).

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "array/active_reflection.hpp"
#include "array/admittance.hpp"
#include "array/array_errors.hpp"
#include "array/embedded_pattern.hpp"
#include "array/infinite_array.hpp"
#include "study/beam_figure_row.hpp"
#include "study/study.hpp"
#include "study/table.hpp"

namespace study {

// Every per-direction table opens with the direction's columns: direction (from 1),
// scan_theta_deg, scan_phi_deg.

// What the beam figures' table holds.
extern const char* const kBeamFiguresWhat;

// The Monte-Carlo trials' table: one row per trial, its figures after the direction and trial.
inline constexpr std::array<const char*, 4> kTrialColumns = {"peak_sidelobe_db", "directivity_dbi",
                                                             "coupled_efficiency", "realized_gain_dbi"};
using TrialRow = std::array<float, kTrialColumns.size()>;
TrialRow trial_row(const array::TrialFigures& f);
// The Monte-Carlo statistics' table: per figure (a row) the nominal value and the
// distribution over the trials (the columns).
inline constexpr std::array<const char*, 5> kStatisticsFigures = {
    "peak_sidelobe_db", "directivity_dbi", "coupled_efficiency", "realized_gain_dbi", "realized_gain_change_db"};
inline constexpr std::array<const char*, 8> kStatisticsColumns = {"nominal", "mean", "sd",     "min",
                                                                  "p10",     "median", "p90", "max"};
using StatisticsRow = std::array<float, kStatisticsColumns.size()>;
std::array<StatisticsRow, kStatisticsFigures.size()> monte_carlo_statistics(const array::MonteCarloResult& r);

// The settings of the trials in words ("100 trials, seed 1, amplitude sd 0.5 dB, ...").
std::string monte_carlo_model(const MonteCarlo& m);
std::string trials_what(const MonteCarlo& m);

// ---------------------------------------------------------------- the same as Tables
// The tables above as study::Table (table.hpp), for any writer: the columns and numbers
// are the ones the rows above give, with the direction's columns first.

// The beam figures of the scan directions, one row each (figures[k] of directions[k]).
Table beam_figures_table(const std::vector<ScanDirection>& directions, std::span<const array::BeamFigures> figures);
// The Monte-Carlo trials of direction k (from 0), one row per trial.
Table monte_carlo_trials_table(const MonteCarlo& m, std::size_t k, const ScanDirection& d,
                               const array::MonteCarloResult& r);
// The active reflection summary of the scan directions, one row each; `what` as the
// table describes itself (the centre element and the reference admittance are the caller's).
Table reflection_summary_table(const std::string& what, const std::vector<ScanDirection>& directions,
                               std::span<const array::ReflectionSummary> summaries);

// ---------------------------------------------------------------- every result as a Table
// The one layout of each result, as every sink takes it: the file sink writes each table
// through the one CSV writer (csv_table.hpp) and its array (Table::array_values) to the
// .npy file of the same name; the NumPy sink gathers the same arrays. A table with no
// values is a table's opening: its words and header. `k` is the scan direction (from 0).

// The normalised element currents of direction k; array complex64 (N).
Table currents_table(std::size_t k, const ScanDirection& d, std::span<const numeric::Complex> x,
                     std::span<const float> db, std::span<const float> degrees);
// The coupled efficiency (nothing: NaN) of direction k, with its dB; array its power ratio.
Table efficiency_table(std::size_t k, const ScanDirection& d, std::optional<float> efficiency);
// Cut `cut` of direction k: the stepped angle, dB, phase; array all three.
Table cut_table(const Cut& cut, std::size_t k, const ScanDirection& d, std::span<const float> angle,
                std::span<const float> db, std::span<const float> degrees);
// Survey `survey` of direction k: inner, outer, dB, phase; array all four.
Table survey_table(const Survey& survey, std::size_t k, const ScanDirection& d, std::span<const float> inner,
                   std::span<const float> outer, std::span<const float> db, std::span<const float> degrees);
// The active admittance sweep: theta, re, im (NaN: no current); array all three.
Table admittance_table(const AdmittanceSweep& sweep, std::span<const array::SweepPoint> points);
// The beam figures of direction k; array the 16 figures.
Table beam_figures_row_table(std::size_t k, const ScanDirection& d, const array::BeamFigures& f);
// Gamma of the `reported` elements (from 1) of direction k against the reference said in
// `reference`; array complex64 Gamma.
Table reflection_table(const std::string& reference, std::size_t k, const ScanDirection& d,
                       std::span<const int> reported, std::span<const numeric::Complex> gamma);
// The summary of direction k around the centre element `centre`; array worst, its element,
// centre, average.
Table reflection_summary_row_table(int centre, const std::string& reference, std::size_t k, const ScanDirection& d,
                                   const array::ReflectionSummary& s);
// The embedded patterns of `e` in `cut`; array every column.
Table embedded_patterns_table(const EmbeddedPatterns& e, const array::PatternCut& cut, const array::EmbeddedPatterns& p);
// The Monte-Carlo statistics of direction k, a row per figure; array the nominal value and
// the distribution.
Table monte_carlo_table(const MonteCarlo& m, std::size_t k, const ScanDirection& d, const array::MonteCarloResult& r);
// The infinite array at its scan directions or grid points; array theta, phi, Y, Gamma,
// |Gamma|, VSWR and the onset distance.
Table infinite_array_table(const array::InfiniteArray& a, const array::InfiniteArrayScan& r, const array::UvGrid* grid);

}  // namespace study
