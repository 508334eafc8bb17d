#pragma once
// Small arrays for the element-model tests: array definition files written from element
// positions in metres, and bitwise comparison of matrices.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"

namespace coupling_fixtures {

struct Place {
  float x_m;
  float y_m;
};

// Writes an array file at `frequency_ghz` with elements at the given places (the file
// holds radians of phase at that frequency) and opens it.
inline files::ArrayFile make_array(const std::string& name, float frequency_ghz, const std::vector<Place>& places) {
  const double to_radians = 2.0 * 3.14159265358979 * frequency_ghz / 0.299792458;
  std::vector<files::ArrayElement> elements;
  for (const Place& p : places)
    elements.push_back({static_cast<float>(p.x_m * to_radians), static_cast<float>(p.y_m * to_radians), 0.0f, {1.0f, 0.0f}});
  files::write_array_file(name, frequency_ghz, elements);
  return files::ArrayFile::open(name);
}

// A scattered array of n elements, at least about 0.7 wavelength apart at 3 GHz.
inline std::vector<Place> scattered(int n) {
  std::vector<Place> places;
  std::uint32_t seed = 12345u;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < n; ++i)
    places.push_back({0.07f * static_cast<float>(i % 5) + 0.01f * next(), 0.08f * static_cast<float>(i / 5) + 0.01f * next()});
  return places;
}

inline std::uint64_t bits(numeric::Complex c) {
  return (std::uint64_t{std::bit_cast<std::uint32_t>(c.re)} << 32) | std::bit_cast<std::uint32_t>(c.im);
}

// Every entry of the leading n x n blocks agrees bit for bit.
inline ::testing::AssertionResult same_bits(const numeric::ComplexMatrix& a, const numeric::ComplexMatrix& b, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (bits(a(i, j)) != bits(b(i, j)))
        return ::testing::AssertionFailure() << "entry (" << i << ", " << j << "): (" << a(i, j).re << ", " << a(i, j).im
                                             << ") against (" << b(i, j).re << ", " << b(i, j).im << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace coupling_fixtures
