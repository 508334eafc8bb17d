#pragma once
// How far the elements lie from the lattice sites the structured path puts them on. The
// structured admittance takes every pair's displacement from the sites, the dense fill
// from the positions themselves: the two agree only where the sites are the positions to
// the rounding of single precision. An array built on a lattice is within that; an array
// whose elements were moved a little (by hand, a tolerance, a thermal model) is not, and
// the structured path would move them back without a word.

#include <span>

#include "structured/lattice_sites.hpp"

namespace structured {

struct SiteOffset {
  double metres = 0.0;    // the largest distance of an element from its site
  int element = 0;        // that element (from 1)
  double bound = 0.0;     // what single-precision rounding of the positions accounts for
  double step = 0.0;      // the shortest lattice step, metres
  bool within() const { return metres <= bound; }
};

// The rounding of single-precision positions: a few units in the last place of the
// largest coordinate (2^-24 of it each), 8 of them for the arithmetic that made them.
inline constexpr double kSiteRoundingUnits = 8.0;

// The largest offset of the elements at x, y (metres) from their sites on `lattice`
// (on_lattice), and the bound single precision allows.
SiteOffset largest_site_offset(const LatticeSites& lattice, std::span<const float> x, std::span<const float> y);

}  // namespace structured
