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
  write_embedded(o_, in_, cut, p);
}

void ScanSink::monte_carlo(std::size_t k, const array::MonteCarloResult& r) {
  write_montecarlo(o_, study_, n_, k, r);
}

void ScanSink::infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r, const array::UvGrid*) {
  write_infinite(o_, in_, directions_, a, r, summary_);
}

void ScanSink::finish() {
  if (o_.command == "reflection") {
    if (o_.map > 0) write_reflection_map(o_, in_, directions_, summary_);
    else write_reflection_cut(o_, in_, directions_, centre_, gamma_);
  } else if (o_.command == "figures" && !o_.csv.empty()) {
    // arraystudy's beam_figures table, by the same writer.
    write_out(o_.csv, study::csv::table_text(study::beam_figures_table(study_.scan.directions, figures_), "arrayscan",
                                             o_.array, n_, study_.scan.directions.size(), study_.scan.coupled,
                                             element_note(o_)));
  }
}

}  // namespace scan_tool
