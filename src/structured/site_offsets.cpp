/*
 * Rebuilds each element's lattice position from its site number and keeps the largest distance to
 * its given position, beside the rounding bound and the shortest step.
 */
#include "structured/site_offsets.hpp"

#include <algorithm>
#include <cmath>

namespace structured {

SiteOffset largest_site_offset(const LatticeSites& lattice, std::span<const float> x, std::span<const float> y) {
  SiteOffset o;
  double largest_coordinate = 0.0;
  // At least 1, so that the remainder and division below never divide by zero.
  const std::int64_t extent1 = std::max(lattice.extent1, 1);
  for (std::size_t k = 0; k < x.size() && k < lattice.site.size(); ++k) {
    // With extent1 = 4, site 6 gives s = 2, t = 1.
    const auto s = static_cast<double>(lattice.site[k] % extent1);
    const auto t = static_cast<double>(lattice.site[k] / extent1);
    const double sx = lattice.origin[0] + s * lattice.a1[0] + t * lattice.a2[0];
    const double sy = lattice.origin[1] + s * lattice.a1[1] + t * lattice.a2[1];
    const double d = std::hypot(static_cast<double>(x[k]) - sx, static_cast<double>(y[k]) - sy);
    if (d > o.metres) o.metres = d, o.element = static_cast<int>(k + 1);
    largest_coordinate = std::max({largest_coordinate, std::fabs(static_cast<double>(x[k])), std::fabs(static_cast<double>(y[k]))});
  }
  o.step = std::hypot(lattice.a1[0], lattice.a1[1]);
  if (lattice.dimension == 2) o.step = std::min(o.step, std::hypot(lattice.a2[0], lattice.a2[1]));
  // A largest coordinate of 1 m gives 8 x 2^-24, about 4.8e-7 m.
  o.bound = kSiteRoundingUnits * std::ldexp(largest_coordinate, -24);
  return o;
}

}  // namespace structured
