#pragma once
// Arrays on lattices for the structured-admittance tests: element positions in metres
// (rectangular and triangular lattices, full, circular outlines, failed elements), the
// element model prepared once per test, and the dense matrix of the ordinary fill.

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"
#include "numeric/complex_matrix.hpp"
#include "test_support.hpp"

namespace structured_fixtures {

constexpr float kFileGHz = 3.0f;  // wavelength 0.1 m

enum class Kind { rectangular, triangular };

// A lattice listed row by row (x fast): `cols` x `rows` sites of steps dx, dy metres
// (triangular: odd rows shifted by dx/2), turned by `turn_deg`; with `radius_steps` > 0
// only the sites within that many dx of the centre; the listed `failed` sites (by their
// number in the full listing, from 0) left out.
struct LatticeCase {
  std::string name;
  Kind kind;
  int cols, rows;
  double dx, dy;
  double turn_deg = 0.0;
  double radius_steps = 0.0;
  std::set<int> failed{};
};

struct Positions {
  std::vector<float> x, y;
};

inline Positions positions(const LatticeCase& c) {
  Positions p;
  const double turn = c.turn_deg * 3.14159265358979 / 180.0;
  const double cx = 0.5 * (c.cols - 1) * c.dx, cy = 0.5 * (c.rows - 1) * c.dy;
  for (int r = 0, k = 0; r < c.rows; ++r) {
    for (int s = 0; s < c.cols; ++s, ++k) {
      const double x = s * c.dx + (c.kind == Kind::triangular && r % 2 == 1 ? 0.5 * c.dx : 0.0), y = r * c.dy;
      if (c.failed.count(k) != 0) continue;
      if (c.radius_steps > 0.0 && std::hypot(x - cx, y - cy) > c.radius_steps * c.dx) continue;
      p.x.push_back(static_cast<float>(x * std::cos(turn) - y * std::sin(turn)));
      p.y.push_back(static_cast<float>(x * std::sin(turn) + y * std::cos(turn)));
    }
  }
  return p;
}

// The edge-pair model (3 points per edge, L = 0.03 m at 3 GHz) prepared for the positions.
inline coupling::FillPreparation prepared(const Positions& p, const test_support::ScratchDir& dir,
                                          const coupling::ElementModelSteps& steps = coupling::edge_pair::model_steps(),
                                          coupling::PatchElement element = {0.03f, 0.0f, 0.0f, 3, 1.0f}) {
  const std::vector<files::ArrayElement> one{{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}}};
  coupling::FillPreparation fill =
      coupling::prepare_fill(steps, files::ArrayFile::in_memory("a.arr", kFileGHz, one), 1.0f, element, dir.file("a.cur"));
  fill.x = p.x;
  fill.y = p.y;
  return fill;
}

inline numeric::ComplexMatrix dense(const coupling::FillPreparation& fill) {
  numeric::ComplexMatrix y(static_cast<int>(fill.x.size()));
  coupling::fill_prepared_matrix(fill, y, {}, {});
  return y;
}

// Reproducible complex entries of modulus up to 1, with taper-like spread.
inline std::vector<numeric::Complex> some_currents(std::size_t n, std::uint32_t seed) {
  std::vector<numeric::Complex> x(n);
  for (auto& v : x) {
    seed = seed * 1664525u + 1013904223u;
    const float a = static_cast<float>(seed >> 8) / 16777216.0f;
    seed = seed * 1664525u + 1013904223u;
    const float b = static_cast<float>(seed >> 8) / 16777216.0f;
    v = {a * std::cos(6.2831853f * b), a * std::sin(6.2831853f * b)};
  }
  return x;
}

}  // namespace structured_fixtures
