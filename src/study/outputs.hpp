#pragma once
// The outputs of a study in its output folder (the runner's file sink), per analysis:
//   study.txt        the report's listings in the programs' layout: scan line, currents,
//                    efficiency line, cut listings (format "report")
//   currents.csv     direction, theta, phi, element, re, im, dB, phase    currents.npy  complex64 (directions, N)
//   efficiency.csv   direction, theta, phi, efficiency, dB                efficiency.npy float32 (directions)
//   cut<c>.csv       direction, theta, phi, angle, dB, phase              cut<c>.npy    float32 (directions, angles, 3)
//   survey<s>_d<k>.txt  the pattern file of the survey, as the programs write it (format "report")
//   survey<s>.csv    direction, theta, phi, inner, outer, dB, phase       survey<s>.npy float32 (directions, points, 4)
//   cut<c>_d<k>.svg, survey<s>_d<k>.svg   pictures as pattern2svg draws them (format "svg")
//   admittance.csv   theta, re, im of the active admittance sweep         admittance.npy float32 (angles, 3)
//   network.s<N>p    the array's own N-port as S-parameters at the operating frequency, as arraydump
//                    --touchstone writes it (format "touchstone")
// and of the array analyses:
//   active_reflection.csv  direction, theta, phi, element, Gamma (re, im, modulus), VSWR
//                          active_reflection.npy complex64 (directions, elements) of Gamma
//   active_reflection_summary.csv  direction, theta, phi, worst |Gamma| and its element,
//                          centre element's and average |Gamma|, worst VSWR
//                          active_reflection_summary.npy float32 (directions, 4)
//   active_reflection.svg  worst, centre and average |Gamma| against scan (format "svg")
//   embedded_patterns.csv  theta, isolated, average, each element (dB); then isolated, average
//                          and each element in dBi, gain and realized    .npy float32 (angles, 6 + 3 elements)
//   embedded_patterns.svg  the same curves (format "svg")
//   infinite_array.csv     [u, v,] theta, phi, Y, Gamma, |Gamma|, VSWR, onset distance, near onset,
//                          propagating modes p:q     .npy float32 (directions, 9)
//   infinite_array.svg     |Gamma| over the u-v disk with the grating-lobe onset circles (map),
//                          or against the direction number (format "svg")
//   beam_figures.csv direction, theta, phi, directivity, coupled efficiency, D x efficiency, beamwidths,
//                    sidelobes, grating lobes, realized gain, accepted share, sidelobe besides grating lobes
//                                                                      .npy float32 (directions, 16)
//   monte_carlo.csv  direction, theta, phi, figure, nominal, mean, sd, min, 10 %, median,
//                    90 %, max                                         .npy float32 (directions, 5, 8)
//   monte_carlo_trials.csv  direction, theta, phi, trial, sidelobe, directivity, coupled
//                    efficiency, realized gain                         .npy float32 (directions, trials, 4)
// Every CSV file opens with '#' lines saying what it holds; then one header row. Each file
// is the table of its result (figure_tables.hpp) written by the one CSV writer
// (csv_table.hpp), and each .npy file that table's array (Table::array_values).

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "array/active_reflection.hpp"
#include "array/infinite_array.hpp"
#include "array/admittance.hpp"
#include "array/array_errors.hpp"
#include "array/beam_figures.hpp"
#include "array/embedded_pattern.hpp"
#include "console/text_out.hpp"
#include "files/file_identity.hpp"
#include "files/private_files.hpp"
#include "study/npy_file.hpp"
#include "study/output_sink.hpp"
#include "study/study.hpp"
#include "study/table.hpp"

namespace study {

// The file sink: the study's outputs in its output folder, in the formats it asks for.
class StudyOutputs : public OutputSink {
 public:
  explicit StudyOutputs(const Study& study);

  // Creates the folder and opens the files the study's analyses and formats ask for.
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
  // Written when the format asks (Touchstone), from the run's factors.
  void factorised_matrix(const array::FactorisedMatrix& m, float frequency_ghz, int threads,
                         const numeric::Progress& progress) override;
  void beam_figures(const array::BeamFigures& f) override;
  void begin_reflection(int centre, std::span<const int> elements, const std::string& reference) override;
  void reflection(std::size_t k, std::span<const numeric::Complex> gamma,
                  const array::ReflectionSummary& summary) override;
  void embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) override;
  void monte_carlo(std::size_t k, const array::MonteCarloResult& r) override;
  void infinite_array(const array::InfiniteArray& a, const array::InfiniteArrayScan& r,
                      const array::UvGrid* grid) override;
  // Closes every file, checking that all was written.
  void finish() override;
  // The pattern files (format "report") and pictures (format "svg") are drawn from the text.
  bool wants_pattern_text() const override { return study_.outputs.report || study_.outputs.svg; }
  bool wants_values() const override { return study_.outputs.csv || study_.outputs.npy; }

 private:
  // The files of one result (figure_tables.hpp): its CSV table and its .npy array.
  struct TableFiles {
    std::unique_ptr<console::TextOut> csv;
    std::unique_ptr<NpyFile> npy;
    // Rows of the table: CSV through the one writer, the array's values to the .npy file.
    void put(const Table& rows);
    void close();
  };
  // The path of the output `name` in the folder, refused when it is an input of the
  // study or an output already written.
  std::string path(const std::string& name);
  // The files of the table `opening` (its words and header; rows, if any, are not written),
  // the array of `shape`, complex64 when the table's array is complex.
  TableFiles open_table(const std::string& name, const Table& opening, std::vector<std::size_t> shape);
  void open_array_tables();
  void reflection_picture();

  const Study& study_;
  int n_ = 0;
  std::optional<files::FolderLock> lock_;
  files::RunFileSet run_files_;
  std::size_t k_ = 0;
  console::TextOut report_;
  TableFiles currents_, efficiency_, admittance_;
  std::vector<TableFiles> cuts_, surveys_;
  TableFiles beam_figures_, reflection_, reflection_summary_, monte_carlo_, trials_;
  std::string reference_;  // the active reflection's, in words
  // What the reflection picture draws, gathered over the directions.
  struct ReflectionCurves {
    int centre = 0;
    std::vector<int> elements;          // drawn one by one
    std::vector<std::size_t> directions;
    std::vector<double> worst, centre_gamma, average;
    std::vector<std::vector<double>> each;
  } curves_;
};

}  // namespace study
