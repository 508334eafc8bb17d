#pragma once
// Irregular element positions (metres) for the compressed path's tests and benchmarks:
// random in a disc (dart throwing with a least spacing), a sunflower (Vogel spiral), a
// thinned square lattice and a jittered one, each of about `n` elements at a mean spacing
// `spacing`, reproducible from `seed`.

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace irregular_layouts {

enum class Kind { random_disc, sunflower, thinned, jittered };

inline const char* name_of(Kind k) {
  switch (k) {
    case Kind::random_disc: return "random in a disc";
    case Kind::sunflower: return "sunflower";
    case Kind::thinned: return "thinned lattice";
    case Kind::jittered: return "jittered lattice";
  }
  return "";
}

struct Positions {
  std::vector<float> x, y;
};

// Vogel's spiral: element k at radius c sqrt(k + 1/2), angle k times the golden angle;
// each element then holds an area pi c^2, so c = spacing / sqrt(pi).
inline Positions sunflower(int n, double spacing) {
  Positions p;
  const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0)), c = spacing / std::sqrt(3.14159265358979);
  for (int k = 0; k < n; ++k) {
    const double r = c * std::sqrt(k + 0.5), a = k * golden;
    p.x.push_back(static_cast<float>(r * std::cos(a)));
    p.y.push_back(static_cast<float>(r * std::sin(a)));
  }
  return p;
}

// Points of a square lattice of step `spacing` inside the disc holding about n of them.
inline std::vector<std::pair<int, int>> disc_sites(int n, double share) {
  const double radius = std::sqrt(n / share / 3.14159265358979);
  std::vector<std::pair<int, int>> s;
  const int r = static_cast<int>(radius) + 1;
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (std::hypot(i + 0.5, j + 0.5) <= radius) s.emplace_back(i, j);
  return s;
}

inline Positions of_kind(Kind kind, int n, double spacing, std::uint64_t seed = 7) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Positions p;
  if (kind == Kind::sunflower) return sunflower(n, spacing);
  if (kind == Kind::thinned) {
    // Sites of a lattice of 0.8 x spacing, 64% kept: the mean spacing is `spacing`.
    for (auto [i, j] : disc_sites(n, 0.64))
      if (u(random) < 0.64) {
        p.x.push_back(static_cast<float>((i + 0.5) * 0.8 * spacing));
        p.y.push_back(static_cast<float>((j + 0.5) * 0.8 * spacing));
      }
    return p;
  }
  if (kind == Kind::jittered) {
    for (auto [i, j] : disc_sites(n, 1.0)) {
      p.x.push_back(static_cast<float>((i + 0.5 + 0.2 * (u(random) - 0.5)) * spacing));
      p.y.push_back(static_cast<float>((j + 0.5 + 0.2 * (u(random) - 0.5)) * spacing));
    }
    return p;
  }
  // Random in a disc: darts no closer than 0.75 x spacing to any earlier one, on a grid of
  // cells of that size for the search.
  const double radius = spacing * std::sqrt(n / 3.14159265358979), least = 0.75 * spacing;
  const int cells = static_cast<int>(2.0 * radius / least) + 2;
  std::vector<std::vector<int>> grid(static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells));
  const auto cell = [&](double v) { return static_cast<int>((v + radius) / least); };
  for (int tries = 0; static_cast<int>(p.x.size()) < n && tries < 200 * n; ++tries) {
    const double x = radius * (2.0 * u(random) - 1.0), y = radius * (2.0 * u(random) - 1.0);
    if (std::hypot(x, y) > radius) continue;
    bool clear = true;
    for (int cj = cell(y) - 1; cj <= cell(y) + 1 && clear; ++cj)
      for (int ci = cell(x) - 1; ci <= cell(x) + 1 && clear; ++ci) {
        if (ci < 0 || cj < 0 || ci >= cells || cj >= cells) continue;
        for (int e : grid[static_cast<std::size_t>(cj) * static_cast<std::size_t>(cells) + static_cast<std::size_t>(ci)])
          if (std::hypot(p.x[static_cast<std::size_t>(e)] - x, p.y[static_cast<std::size_t>(e)] - y) < least) clear = false;
      }
    if (!clear) continue;
    grid[static_cast<std::size_t>(cell(y)) * static_cast<std::size_t>(cells) + static_cast<std::size_t>(cell(x))].push_back(
        static_cast<int>(p.x.size()));
    p.x.push_back(static_cast<float>(x));
    p.y.push_back(static_cast<float>(y));
  }
  return p;
}

}  // namespace irregular_layouts
