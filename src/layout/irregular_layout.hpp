#pragma once
// Layouts that are not on a lattice: the sunflower (Vogel's spiral) and elements at random
// in a disc with a minimum spacing. Positions (x, y) in the caller's length unit, centred
// on the origin.

#include <cstdint>
#include <utility>
#include <vector>

namespace layout {

using Point = std::pair<double, double>;

// Vogel's spiral of n elements: element k at radius c sqrt(k + 1/2) and angle k times the
// golden angle pi (3 - sqrt 5). `mean_spacing` s is the square root of the area per
// element (c = s / sqrt(pi)), so n elements fill a disc of area n s^2 as a square lattice
// of spacing s would.
std::vector<Point> sunflower(long n, double mean_spacing);

// n elements drawn uniformly in the disc of `radius`, none closer than `min_spacing` to
// another (a draw too close is thrown away and drawn again), the same for one seed on
// every platform. Throws files::RequestError when the request is denser than random
// placement reaches (n min_spacing^2 / (4 radius^2), the share of the disc the elements'
// half-spacing circles cover, above 0.45) or when the draws run out.
std::vector<Point> random_in_disc(long n, double radius, double min_spacing, std::uint64_t seed);

// The densest share random placement is asked for.
inline constexpr double kLargestRandomCover = 0.45;

}  // namespace layout
