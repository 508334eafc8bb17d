#pragma once
// arrayscan's command line: the options of every command, read and checked.

#include <optional>
#include <string>
#include <vector>

#include "../common/command_line.hpp"
#include "array/array.hpp"
#include "pattern/surveys.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"

namespace scan_tool {

struct Options {
  std::string command;
  std::string array, matrix, currents;
  study::ElementKind element = study::defaults::kElementPatternWithoutModel;  // without --currents or --model
  std::string model;                      // veskan or vorkan: fill the matrix here
  array::ElementParameters patch{0.0f, 0.0f, 0.0f, study::defaults::kPointsPerEdge, 0.0f};
  int units = 0;
  int bits = 0;
  std::optional<double> fnorm;
  int threads = 0;
  std::optional<double> cut_phi;
  std::optional<std::vector<double>> theta;  // start, stop, step (cut_range)
  int map = 0;
  std::optional<numeric::Complex> reference;
  std::vector<int> elements;
  std::optional<double> sharp;
  double phi = 0.0;
  int code = study::defaults::kEmbeddedOutput;  // embedded: the output code
  std::vector<array::ScanAngle> scans;
  int efficiency_mode = study::defaults::kEfficiencyMode;  // coupled_efficiency's EFFMODE
  int trials = 100;
  array::ErrorModel errors;
  std::string self = "radiated";  // infinite: the element's self admittance
  double window = 8.0;             // infinite: the lattice sum's window edge, wavelengths
  bool finite = false;             // infinite: the finite array's centre element beside it
  std::optional<double> amplitude_sd_relative;  // instead of errors.amplitude_sd_db
  std::string csv, svg;
};

// The range of theta start, stop, step as the study layer counts it (in single precision).
inline pattern::SurveyRange cut_range(const std::vector<double>& theta) {
  return {static_cast<float>(theta[0]), static_cast<float>(theta[1]), static_cast<float>(theta[2])};
}

// The options of the command line after the program's name. Throws tools::UsageError.
Options parse(tools::Arguments& args);

}  // namespace scan_tool
