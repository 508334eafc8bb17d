#pragma once
// Where the study runner puts what it computes, output by output, in the order it
// computes them: the file sink (StudyOutputs, outputs.hpp) writes the study's output
// folder; the Python package's sink gathers NumPy arrays in memory; arrayscan's prints
// and writes what its command asked for. A new kind of output (a database, a network
// service) is a new sink; the runner does not change. Each result has a method that does
// nothing unless a sink takes it: a new analysis adds its method here and overrides it in
// the sinks that write it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "array/active_reflection.hpp"
#include "array/admittance.hpp"
#include "array/array_errors.hpp"
#include "array/beam_figures.hpp"
#include "array/embedded_pattern.hpp"
#include "array/infinite_array.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "files/touchstone_band.hpp"
#include "study/table.hpp"

namespace study {

class OutputSink {
 public:
  virtual ~OutputSink() = default;

  // The array is built: it has n elements. Called once, before any output.
  virtual void start(int n) = 0;
  // The scan direction k (from 0) starts.
  virtual void begin_direction(std::size_t /*k*/) {}
  // The normalised currents with their dB and phase (PMAGC).
  virtual void currents(std::span<const numeric::Complex> /*x*/, std::span<const float> /*db*/,
                        std::span<const float> /*degrees*/) {}
  // The coupled efficiency (a power ratio), nothing when it has none.
  virtual void efficiency(std::optional<float> /*eff*/) {}
  // Cut c: angles, dB, degrees.
  virtual void cut(std::size_t /*c*/, std::span<const float> /*angle*/, std::span<const float> /*db*/,
                   std::span<const float> /*degrees*/) {}
  // Survey s: its pattern-file text (empty unless the sink asks for it, wants_pattern_text),
  // and the values of its grid points (empty unless the sink asks for them, wants_values).
  virtual void survey(std::size_t /*s*/, const std::string& /*pattern_text*/, std::span<const float> /*inner*/,
                      std::span<const float> /*outer*/, std::span<const float> /*db*/, std::span<const float> /*degrees*/) {}
  virtual void admittance_sweep(std::span<const array::SweepPoint> /*points*/) {}
  // The mutual admittance matrix YMUT (n x n) at the operating frequency.
  virtual void admittance_matrix(const numeric::ComplexMatrix& /*ymut*/, float /*frequency_ghz*/) {}
  // The beam figures of the current scan direction.
  virtual void beam_figures(const array::BeamFigures& /*f*/) {}
  // The active reflection starts: the centre element, the elements reported one by one
  // (all when empty) and what Gamma is measured against, in words.
  virtual void begin_reflection(int /*centre*/, std::span<const int> /*elements*/, const std::string& /*reference*/) {}
  // Scan direction k (from 0): Gamma of every element (empty for a summary alone) and the
  // summary over the elements.
  virtual void reflection(std::size_t /*k*/, std::span<const numeric::Complex> /*gamma*/,
                          const array::ReflectionSummary& /*summary*/) {}
  // The embedded patterns along the cut.
  virtual void embedded_patterns(const array::PatternCut& /*cut*/, const array::EmbeddedPatterns& /*p*/) {}
  // The Monte-Carlo of scan direction k (from 0).
  virtual void monte_carlo(std::size_t /*k*/, const array::MonteCarloResult& /*r*/) {}
  // The infinite array at its directions: those of `grid` when given, else the study's.
  virtual void infinite_array(const array::InfiniteArray& /*a*/, const array::InfiniteArrayScan& /*r*/,
                              const array::UvGrid* /*grid*/) {}
  // Every output is in: the sink completes (the file sink closes and checks its files).
  virtual void finish() = 0;

  // A band study ([frequency] or [element.patch], band_patch.hpp) runs each of its
  // frequencies as a study of its own: begin_band once, then per frequency
  // begin_frequency and the outputs above from start() to finish(); then the band's
  // tables (band_tables.hpp), its Touchstone file in ohms when the study asks, and
  // end_band(). `notes`: the steering as built and how the coupling was had, in words,
  // which every output of the band states.
  virtual void begin_band(std::span<const double> /*f_ghz*/, std::span<const std::string> /*notes*/) {}
  virtual void begin_frequency(std::size_t /*index*/, double /*f_ghz*/) {}
  virtual void band_table(const std::string& /*name*/, const Table& /*table*/) {}
  virtual void band_touchstone(int /*n*/, std::span<const double> /*f_ghz*/,
                               const files::touchstone_band::ColumnSource& /*columns*/,
                               const files::touchstone_band::BandDescription& /*d*/) {}
  virtual void end_band() {}

  // What the runner computes only for a sink that takes it: a survey's pattern-file text
  // (as the programs write it) and its grid values.
  virtual bool wants_pattern_text() const = 0;
  virtual bool wants_values() const = 0;
  // Whether the runner solves the scan directions one by one for this sink (the currents,
  // efficiencies, cuts, surveys and beam figures); a sink of the array analyses alone
  // says no, and the analyses solve what they need themselves.
  virtual bool wants_directions() const { return true; }
};

}  // namespace study
