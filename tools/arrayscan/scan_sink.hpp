#pragma once
// arrayscan's output sink: what the study layer's analyses compute, written as arrayscan
// writes it (the CSV and SVG files asked for and the summary lines, commands.hpp).

#include <sstream>
#include <vector>

#include "commands.hpp"
#include "inputs.hpp"
#include "options.hpp"
#include "scan_study.hpp"
#include "study/output_sink.hpp"
#include "study/study.hpp"

namespace scan_tool {

class ScanSink final : public study::OutputSink {
 public:
  ScanSink(const Options& o, const Inputs& in, const ScanDirections& directions, const study::Study& study)
      : o_(o), in_(in), directions_(directions), study_(study) {}

  void start(int n) override { n_ = n; }
  void begin_direction(std::size_t k) override { k_ = k; }
  // What only arraystudy writes (the currents, cuts, surveys, sweep, matrix) is not arrayscan's.
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return false; }
  // Only the figures are computed direction by direction; the other analyses solve their own.
  bool wants_directions() const override { return o_.command == "figures"; }

  // Printed as each comes; the CSV rows are written by finish.
  void beam_figures(const array::BeamFigures& f) override;
  // Held for finish, or for the infinite array beside which the centre element is drawn.
  void begin_reflection(int centre, std::span<const int>, const std::string& reference) override {
    centre_ = centre;
    reference_ = reference;
  }
  void reflection(std::size_t k, std::span<const numeric::Complex> gamma, const array::ReflectionSummary& s) override;
  void embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) override;
  void monte_carlo(std::size_t k, const array::MonteCarloResult& r) override;
  void infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r,
                      const array::UvGrid* grid) override;
  // The reflection's files and summary; the figures' CSV.
  void finish() override;

 private:
  const Options& o_;
  const Inputs& in_;
  const ScanDirections& directions_;
  const study::Study& study_;
  int n_ = 0;
  std::size_t k_ = 0;  // the scan direction the runner is at
  // arraystudy's tables, under arrayscan's name.
  CsvOf csv_of() const;
  study::Table reflection_table() const;

  int centre_ = 0;
  std::string reference_;  // the reflection's, in words
  std::vector<numeric::Complex> gamma_;             // along a cut: every element's, direction by direction
  std::vector<array::ReflectionSummary> summary_;   // each direction's worst, centre and average
  std::vector<array::BeamFigures> figures_;         // each direction's, for the beam_figures table
};

}  // namespace scan_tool
