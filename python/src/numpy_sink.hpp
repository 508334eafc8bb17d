#pragma once
// The study runner's NumPy sink: every output of a study gathered in memory, then handed
// to Python as a dict of NumPy arrays (float32 and complex64, the values the runner
// computed, the same the file sink writes to its .npy files). Nothing is written.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "numpy_bridge.hpp"
#include "study/output_sink.hpp"
#include "study/study.hpp"

namespace patcharray {

class NumpySink : public study::OutputSink {
 public:
  explicit NumpySink(const study::Study& study) : study_(study) {}

  void start(int n) override;
  void begin_direction(std::size_t k) override;
  void currents(std::span<const numeric::Complex> x, std::span<const float> db,
                std::span<const float> degrees) override;
  void efficiency(std::optional<float> eff) override;
  void cut(std::size_t c, std::span<const float> angle, std::span<const float> db,
           std::span<const float> degrees) override;
  void survey(std::size_t s, const std::string& pattern_text, std::span<const float> inner,
              std::span<const float> outer, std::span<const float> db, std::span<const float> degrees) override;
  void admittance_sweep(std::span<const array::SweepPoint> points) override;
  void admittance_matrix(const numeric::ComplexMatrix& ymut, float frequency_ghz) override;
  void beam_figures(const array::BeamFigures& f) override;
  void begin_reflection(int centre, std::span<const int> elements, const std::string& reference) override;
  void reflection(std::size_t k, std::span<const numeric::Complex> gamma,
                  const array::ReflectionSummary& summary) override;
  void embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) override;
  void monte_carlo(std::size_t k, const array::MonteCarloResult& r) override;
  void infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r,
                      const array::UvGrid* grid) override;
  void finish() override {}
  // A band study: each frequency's outputs follow one another (each direction's row gains
  // its frequency, "frequency_ghz"), and the band's tables come as dicts of columns.
  void begin_frequency(std::size_t index, double f_ghz) override;
  void band_table(const std::string& name, const study::Table& table) override;
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return true; }

  // The outputs as a dict of NumPy arrays (needs the GIL).
  py::dict to_dict() const;

 private:
  // One output: blocks of values of one shape, one block per direction (or a single
  // block), complex values stored as their two floats.
  struct Table {
    std::vector<float> values;
    std::vector<std::size_t> block;  // the shape of one block
    bool complex = false;
    std::size_t blocks = 0;
    void add(std::span<const float> v);
    void add(std::span<const numeric::Complex> v);
    // (blocks, *block), or the block's shape alone when `single`.
    py::array array(bool single = false) const;
  };

  const study::ScanDirection& direction(std::size_t k) const { return study_.scan.directions[k]; }

  const study::Study& study_;
  int n_ = 0;
  std::string reference_;  // the active reflection's, in words
  std::size_t k_ = 0;
  std::vector<std::size_t> directions_;  // the directions begun, in order
  Table currents_, efficiency_, admittance_, beam_figures_, reflection_, reflection_summary_;
  std::vector<Table> cuts_, surveys_;
  std::vector<std::vector<std::size_t>> cut_directions_, survey_directions_;
  std::vector<std::size_t> beam_directions_, reflection_directions_, monte_carlo_directions_;
  std::optional<numeric::ComplexMatrix> ymut_;
  float frequency_ghz_ = 0.0f;
  int centre_ = 0;
  std::vector<int> reported_;
  Table embedded_angle_, embedded_isolated_, embedded_average_, embedded_elements_;
  Table embedded_isolated_dbi_, embedded_average_dbi_, embedded_average_realized_dbi_;
  Table embedded_elements_dbi_, embedded_elements_realized_dbi_;
  std::vector<int> embedded_numbers_;
  std::optional<array::SampledAverage> embedded_sampled_;  // the average over a sample
  Table monte_carlo_nominal_, monte_carlo_trials_;
  Table infinite_;
  std::optional<double> frequency_;          // the band's frequency being run
  std::vector<double> direction_frequency_;  // each direction begun, its frequency
  std::vector<std::pair<std::string, study::Table>> band_tables_;
  bool laid_out_ = false;
};

}  // namespace patcharray
