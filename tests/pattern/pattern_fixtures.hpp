#pragma once
// Element current models and arrays for the pattern tests, built in memory.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "files/current_model.hpp"
#include "pattern/array_field.hpp"

namespace pattern_fixtures {

constexpr float kPi = 3.1415927f;
constexpr float kDeg = 0.017453292f;

// One magnetic current point along x at the element's centre. In the yz plane
// (phi = 90 degrees) its E theta is the same in every direction, so a cut in that
// plane shows the array factor alone. E theta = j k sin(phi) / 4pi, E phi =
// j k cos(theta) cos(phi) / 4pi.
inline files::CurrentModel x_magnetic_point(float k) {
  files::CurrentModel m;
  m.count = 1;
  m.mode = 2;
  m.k = k;
  m.position = {{0.0f, 0.0f, 0.0f}};
  m.electric = {{numeric::Complex{}, numeric::Complex{}, numeric::Complex{}}};
  m.magnetic = {{numeric::Complex{1.0f, 0.0f}, numeric::Complex{}, numeric::Complex{}}};
  return m;
}

// A current model with random positions and both kinds of current.
inline files::CurrentModel random_model(int points, int mode, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> pos(-0.01f, 0.01f), cur(-1.0f, 1.0f);
  files::CurrentModel m;
  m.count = points;
  m.mode = mode;
  m.k = 209.44f;
  for (int i = 0; i < points; ++i) {
    m.position.push_back({pos(gen), pos(gen), pos(gen)});
    numeric::CVec3 j{}, mm{};
    for (auto& c : j) c = {cur(gen), cur(gen)};
    for (auto& c : mm) c = {cur(gen), cur(gen)};
    m.electric.push_back(j);
    m.magnetic.push_back(mm);
  }
  return m;
}

// Owns the data of an ArrayExcitation.
struct ArrayData {
  float fnorm = 1.0f;
  std::vector<numeric::Complex> xcur;
  std::vector<float> x, y, z;
  pattern::ArrayExcitation view() const {
    return {fnorm, static_cast<int>(xcur.size()), xcur, x, y, z};
  }
};

// N elements along y, `spacing` radians apart (pi = half a wavelength), centred on the
// origin, uniform amplitude, phased to steer the beam to `scan_deg` in the yz plane.
inline ArrayData line_array_y(int n, float spacing, float scan_deg) {
  ArrayData a;
  const double s = std::sin(static_cast<double>(scan_deg) * 3.14159265358979 / 180.0);
  for (int l = 0; l < n; ++l) {
    const double y = (l - (n - 1) / 2.0) * spacing;
    a.x.push_back(0.0f);
    a.y.push_back(static_cast<float>(y));
    a.z.push_back(0.0f);
    a.xcur.push_back({static_cast<float>(std::cos(-y * s)), static_cast<float>(std::sin(-y * s))});
  }
  return a;
}

inline ArrayData random_array(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> pos(-40.0f, 40.0f), cur(-1.0f, 1.0f);
  ArrayData a;
  a.fnorm = 1.05f;
  for (int l = 0; l < n; ++l) {
    a.x.push_back(pos(gen));
    a.y.push_back(pos(gen));
    a.z.push_back(pos(gen) * 0.01f);
    a.xcur.push_back({cur(gen), cur(gen)});
  }
  return a;
}

// The survey fixture: an element whose scaled field is E theta = 10j sin(phi),
// E phi = 10j cos(theta) cos(phi) (one x-directed magnetic current), in an array of two
// elements half a wavelength apart on the y axis with currents 0.5 each, whose array
// factor is cos(pi v / 2). E theta in dB is 20 + 20 log10(|sin phi| cos(pi v / 2)).
inline files::CurrentModel survey_element() { return x_magnetic_point(10.0f * 12.566371f / 0.182637f); }
inline ArrayData survey_pair() {
  ArrayData array;
  array.xcur = {{0.5f, 0.0f}, {0.5f, 0.0f}};
  array.x = {0.0f, 0.0f};
  array.y = {-kPi / 2.0f, kPi / 2.0f};
  array.z = {0.0f, 0.0f};
  return array;
}

}  // namespace pattern_fixtures
