/*
 * Collects what the study layer computes and hands it to arrayscan's writers, partly on arrival
 * and partly at the end. Embedded patterns, Monte Carlo and infinite-array results are passed on
 * as they come, while reflections and beam figures pile up in members until finish. They are
 * stored in order of arrival, so they must come in scan order for row k to meet direction k of the
 * study.
 */
#include "scan_sink.hpp"

#include "commands.hpp"
#include "study/csv_table.hpp"
#include "study/figure_tables.hpp"

namespace scan_tool {

void ScanSink::beam_figures(const array::BeamFigures& f) {
  print_figures(o_, f);
  figures_.push_back(f);
}

void ScanSink::reflection(std::size_t, std::span<const numeric::Complex> gamma, const array::ReflectionSummary& s) {
  gamma_.insert(gamma_.end(), gamma.begin(), gamma.end());
  summary_.push_back(s);
}

void ScanSink::embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) {
  write_embedded(o_, in_, cut, p, study::embedded_patterns_table(*study_.analyses.embedded_patterns, cut, p),
                 csv_of());
}

void ScanSink::monte_carlo(std::size_t k, const array::MonteCarloResult& r) {
  write_montecarlo(o_, study_, n_, k, r);
}

// summary_ is passed as it stands now, so the finite array's reflections must have arrived before;
// without --finite that analysis is not requested.
void ScanSink::infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r,
                              const array::UvGrid* grid) {
  write_infinite(o_, in_, directions_, a, r, summary_, study::infinite_array_table(a, r, grid), csv_of());
}

// The returned function holds this and reads n_ when called, so it must be used while the sink
// lives and after start.
CsvOf ScanSink::csv_of() const {
  return [this](const study::Table& t) {
    return study::csv::table_text(t, "arrayscan", o_.array, n_, study_.scan.directions.size(), study_.scan.coupled,
                                  element_note(o_));
  };
}

// arraystudy's active_reflection table of every element, or its summary, of every direction.
study::Table ScanSink::reflection_table() const {
  const auto n = static_cast<std::size_t>(n_);
  if (o_.map > 0) {
    study::Table t = study::reflection_summary_row_table(centre_, reference_, 0, {}, {}).without_rows();
    for (std::size_t k = 0; k < summary_.size(); ++k)
      t.append(study::reflection_summary_row_table(centre_, reference_, k, study_.scan.directions[k], summary_[k]));
    return t;
  }
  std::vector<int> every(n);
  for (std::size_t m = 0; m < n; ++m) every[m] = static_cast<int>(m + 1);
  study::Table t = study::reflection_table(reference_, 0, {}, {}, {});
  // Each pass takes one direction's block of n values: with n = 3, direction 1 is gamma_[3] to
  // gamma_[5].
  for (std::size_t k = 0; k * n < gamma_.size(); ++k)
    t.append(study::reflection_table(reference_, k, study_.scan.directions[k], every,
                                           std::span(gamma_).subspan(k * n, n)));
  return t;
}

void ScanSink::finish() {
  if (o_.command == "reflection") {
    if (o_.map > 0) write_reflection_map(o_, in_, directions_, summary_, reflection_table(), csv_of());
    else write_reflection_cut(o_, in_, directions_, centre_, gamma_, reflection_table(), csv_of());
  } else if (o_.command == "figures" && !o_.csv.empty()) {
    // arraystudy's beam_figures table, by the same writer.
    write_out(o_.csv, study::csv::table_text(study::beam_figures_table(study_.scan.directions, figures_), "arrayscan",
                                             o_.array, n_, study_.scan.directions.size(), study_.scan.coupled,
                                             element_note(o_)));
  }
}

}  // namespace scan_tool
