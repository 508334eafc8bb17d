/*
 * Generates element positions that follow no lattice, either along a spiral computed directly from
 * the element index or by drawing points in a disc and dropping those too near an accepted one.
 * The random branch keeps a grid of cells beside the list of accepted points. Each cell holds an
 * index into that list, so the two must grow in step. Bad requests are refused before a point is
 * generated, and the random branch also gives up after a bounded number of draws.
 */
#include "irregular_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>

#include "files/text_input.hpp"

namespace layout {
namespace {

// A uniform number in [0, 1) from the top 53 bits: the same sequence everywhere for one seed.
double unit_uniform(std::mt19937_64& gen) { return static_cast<double>(gen() >> 11) * 0x1.0p-53; }

// Cells of side min_spacing / sqrt 2 hold at most one element each; a new draw is checked
// against the elements of the 5 x 5 cells about its own.
class SpacingGrid {
 public:
  // Radius 10 and spacing 1 give cells of 0.7071, so ceil(28.28) + 1 = 30 cells a side and 900
  // slots, each -1 while empty.
  SpacingGrid(double radius, double spacing)
      : spacing_(spacing), cell_(spacing / std::numbers::sqrt2), origin_(-radius),
        side_(static_cast<long>(std::ceil(2.0 * radius / cell_)) + 1),
        slot_(static_cast<std::size_t>(side_ * side_), -1) {}

  bool free_at(double x, double y, const std::vector<Point>& placed) const {
    // A point closer than the spacing is less than 1.42 cells away along either axis, so its cell
    // index differs by at most 2.
    const long cx = cell_of(x), cy = cell_of(y);
    for (long j = std::max(0L, cy - 2); j <= std::min(side_ - 1, cy + 2); ++j)
      for (long i = std::max(0L, cx - 2); i <= std::min(side_ - 1, cx + 2); ++i) {
        const long k = slot_[static_cast<std::size_t>(j * side_ + i)];
        if (k >= 0 && std::hypot(placed[static_cast<std::size_t>(k)].first - x,
                                 placed[static_cast<std::size_t>(k)].second - y) < spacing_)
          return false;
      }
    return true;
  }
  void put(double x, double y, long k) { slot_[static_cast<std::size_t>(cell_of(y) * side_ + cell_of(x))] = k; }

 private:
  // The clamp keeps a point that rounding puts on or past the rim inside the table.
  long cell_of(double v) const { return std::clamp(static_cast<long>((v - origin_) / cell_), 0L, side_ - 1); }
  // Members are initialised in this order: side_ is computed from cell_, and slot_ from side_, so
  // the declarations must not be reordered.
  double spacing_, cell_, origin_;
  long side_;
  std::vector<long> slot_;
};

}  // namespace

std::vector<Point> sunflower(long n, double mean_spacing) {
  if (n < 1) throw files::RequestError("a sunflower layout needs at least one element");
  if (!(mean_spacing > 0.0)) throw files::RequestError("a sunflower layout's mean spacing must be above 0");
  const double c = mean_spacing / std::sqrt(std::numbers::pi);
  const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
  std::vector<Point> out(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k) {
    // The half keeps element 0 off the centre; with n = 100 and spacing 1, c is 0.5642 and the
    // last element lies at 5.628, just inside the disc of radius 5.642.
    const double r = c * std::sqrt(static_cast<double>(k) + 0.5);
    const double t = golden * static_cast<double>(k);
    out[static_cast<std::size_t>(k)] = {r * std::cos(t), r * std::sin(t)};
  }
  return out;
}

std::vector<Point> random_in_disc(long n, double radius, double min_spacing, std::uint64_t seed) {
  if (n < 1) throw files::RequestError("a random layout needs at least one element");
  if (!(radius > 0.0) || !(min_spacing >= 0.0)) throw files::RequestError("a random layout needs a radius above 0 and a spacing of 0 or more");
  // For example, 100 elements 1 apart in radius 10 cover 100 / 400 = 0.25 and pass.
  const double cover = static_cast<double>(n) * min_spacing * min_spacing / (4.0 * radius * radius);
  if (cover > kLargestRandomCover) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%ld elements %g apart cover %.2f of a disc of radius %g; random placement reaches at most %.2f: "
                  "give a larger radius (at least %g) or a smaller spacing",
                  n, min_spacing, cover, radius, kLargestRandomCover,
                  std::sqrt(static_cast<double>(n) * min_spacing * min_spacing / (4.0 * kLargestRandomCover)));
    throw files::RequestError(buf);
  }
  std::vector<Point> placed;
  placed.reserve(static_cast<std::size_t>(n));
  std::mt19937_64 gen(seed);
  const double grid_spacing = min_spacing > 0.0 ? min_spacing : radius;  // no spacing: one coarse grid, never consulted
  SpacingGrid grid(radius, grid_spacing);
  const long most_draws = 1000 * n + 1000000;
  for (long draw = 0; static_cast<long>(placed.size()) < n; ++draw) {
    if (draw == most_draws)
      throw files::RequestError("a random layout: " + std::to_string(placed.size()) + " of " + std::to_string(n) +
                       " elements placed after " + std::to_string(most_draws) +
                       " draws; give a larger radius or a smaller spacing");
    // The square root makes the density even over the area: half the draws fall within 0.707 of
    // the radius. Radius and angle are drawn in separate statements, which fixes the order in
    // which they use up the generator.
    const double r = radius * std::sqrt(unit_uniform(gen));
    const double t = 2.0 * std::numbers::pi * unit_uniform(gen);
    const double x = r * std::cos(t), y = r * std::sin(t);
    if (min_spacing > 0.0 && !grid.free_at(x, y, placed)) continue;
    // The index is taken before the point is appended, so it is the one the point is about to get.
    if (min_spacing > 0.0) grid.put(x, y, static_cast<long>(placed.size()));
    placed.emplace_back(x, y);
  }
  return placed;
}

}  // namespace layout
