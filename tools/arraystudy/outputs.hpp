#pragma once
// The outputs of a study in its output folder, per analysis:
//   study.txt        the report's listings in the programs' layout: scan line, currents,
//                    efficiency line, cut listings (format "report")
//   currents.csv     direction, theta, phi, element, re, im, dB, phase    currents.npy  complex64 (directions, N)
//   efficiency.csv   direction, theta, phi, efficiency, dB                efficiency.npy float32 (directions)
//   cut<c>.csv       direction, theta, phi, angle, dB, phase              cut<c>.npy    float32 (directions, angles, 3)
//   survey<s>_d<k>.txt  the pattern file of the survey, as the programs write it (format "report")
//   survey<s>.csv    direction, theta, phi, inner, outer, dB, phase       survey<s>.npy float32 (directions, points, 4)
//   cut<c>_d<k>.svg, survey<s>_d<k>.svg   pictures as pattern2svg draws them (format "svg")
//   admittance.csv   theta, re, im of the active admittance sweep         admittance.npy float32 (angles, 3)
//   admittance.s<N>p the mutual admittance matrix at the operating frequency, as arraydump
//                    --touchstone writes it (format "touchstone")
// Every CSV file opens with '#' lines saying what it holds; then one header row.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "array/admittance.hpp"
#include "console/text_out.hpp"
#include "npy_file.hpp"
#include "study.hpp"

namespace study {

class StudyOutputs {
 public:
  // Creates the folder and opens the files the study's analyses and formats ask for.
  StudyOutputs(const Study& study, int n);

  // The scan direction k (from 0) starts.
  void begin_direction(std::size_t k);
  // The normalised currents with their dB and phase (PMAGC).
  void currents(std::span<const numeric::Complex> x, std::span<const float> db, std::span<const float> degrees);
  // The coupled efficiency (a power ratio), nothing when it has none.
  void efficiency(std::optional<float> eff);
  // Cut c: angles, dB, degrees.
  void cut(std::size_t c, std::span<const float> angle, std::span<const float> db, std::span<const float> degrees);
  // Survey s: its pattern-file text, and the values of its grid points.
  void survey(std::size_t s, const std::string& pattern_text, std::span<const float> inner,
              std::span<const float> outer, std::span<const float> db, std::span<const float> degrees);
  void admittance_sweep(std::span<const array::SweepPoint> points);
  // The mutual admittance matrix YMUT (n x n) at the operating frequency, when the format asks.
  void admittance_matrix(const numeric::ComplexMatrix& ymut, float frequency_ghz);
  // Closes every file, checking that all was written.
  void finish();

 private:
  struct Table {
    std::unique_ptr<console::TextOut> csv;
    std::unique_ptr<NpyFile> npy;
  };
  std::string path(const std::string& name) const;
  Table open_table(const std::string& name, const std::string& what, const std::string& columns, NpyFile::Type type,
                   std::vector<std::size_t> shape);
  std::string direction_columns() const;

  const Study& study_;
  int n_;
  std::size_t k_ = 0;
  console::TextOut report_;
  Table currents_, efficiency_, admittance_;
  std::vector<Table> cuts_, surveys_;
};

}  // namespace study
