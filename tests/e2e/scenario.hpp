#pragma once
// End-to-end scenarios: a folder with array files and an answer file, a run of a real
// program, and comparison of its console transcript and report file with golden files.
// PA_UPDATE_GOLDEN=1 rewrites the golden files (to be read by a person before they are
// trusted).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_program.hpp"
#include "files/array_file.hpp"
#include "test_support.hpp"

namespace e2e {

// Compares `actual` with the golden file `name` of tests/e2e/golden.
inline void expect_golden(const std::string& actual, const std::string& name) {
  test_support::expect_golden(actual, "tests/e2e/golden/" + name);
}

// A 2 x 2 array at 0.6 wavelength spacing, laid out at 10 GHz, with a small taper and
// a phase tilt, so that every element carries a different current.
inline std::vector<files::ArrayElement> quad_array(float scale = 1.0f) {
  const float d = 0.6f * 3.1415927f;  // half the spacing, radians
  return {{-d, -d, 0.0f, {1.0f * scale, 0.0f}},
          {d, -d, 0.0f, {0.7f * scale, 0.1f * scale}},
          {-d, d, 0.0f, {0.7f * scale, -0.1f * scale}},
          {d, d, 0.0f, {0.5f * scale, 0.0f}}};
}

// A line of n elements along x at half-wavelength spacing, uniformly fed.
inline std::vector<files::ArrayElement> line_array(int n) {
  std::vector<files::ArrayElement> e;
  for (int i = 0; i < n; ++i) e.push_back({static_cast<float>(i) * 3.1415927f, 0.0f, 0.0f, {1.0f, 0.0f}});
  return e;
}

}  // namespace e2e
