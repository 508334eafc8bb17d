#pragma once
// The tables of the beam figures and of the Monte-Carlo trials, as every front end writes
// them (arraystudy's beam_figures.csv and monte_carlo_trials.csv, arrayscan figures and
// montecarlo --csv) and the Python package returns them: what each says of itself, its
// columns, and a row of scan direction k. The numbers go through the one CSV writer
// (csv_table.hpp) or into .npy files.

#include <array>
#include <string>

#include "array/active_reflection.hpp"
#include "array/array_errors.hpp"
#include "study/beam_figure_row.hpp"
#include "study/study.hpp"

namespace study {

// The columns that open every per-direction table, and their values for direction k (from 0).
std::string direction_columns();
std::string direction_lead(std::size_t k, const ScanDirection& d);  // "k+1,theta,phi,"

// The beam figures' table: what it holds, and its columns after the direction's.
extern const char* const kBeamFiguresWhat;
std::string beam_figure_columns();

// The active reflection summary's row of a direction (active_reflection_summary.npy):
// the worst |Gamma|, its element, the centre element's and the average |Gamma|.
using ReflectionSummaryRow = std::array<float, 4>;
inline ReflectionSummaryRow reflection_summary_row(const array::ReflectionSummary& s) {
  return {s.worst, static_cast<float>(s.worst_element), s.centre, s.average};
}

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
std::string trials_columns();

}  // namespace study
