#pragma once
// The lattice an array's elements sit on, and each element's site on it. Most arrays that
// are built put their elements on a rectangular or triangular lattice, often with an
// irregular outline (a circular aperture) or with some sites left empty (failed or
// thinned elements). Every element is then origin + s a1 + t a2 for whole numbers s, t,
// and the mutual admittance of two elements depends on the difference of their sites
// alone, which is what the structured admittance (structured_admittance.hpp) uses.
//
// Positions in metres. The lattice is found as the grating-lobe analysis finds it: the
// differences from an element near the middle, the shortest one as a1, the shortest one
// not along it as a2, reduced to the shortest basis; then every element must sit on it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace structured {

// The lattice and the box of sites the elements occupy: site (s, t), 0 <= s < extent1,
// 0 <= t < extent2, is at origin + s a1 + t a2; element k sits at site[k] = s + extent1 t.
struct LatticeSites {
  bool on_lattice = false;
  std::string why_not;          // when not on a lattice: the reason, naming an element
  int dimension = 0;            // 1: a line (extent2 = 1), 2: a plane
  std::array<double, 2> origin{}, a1{}, a2{};  // metres
  int extent1 = 0, extent2 = 0;
  std::vector<std::int64_t> site;
  // The order of the listing: `along` the direction of the shortest step from one element
  // to the next among the first listed (along a row), `across` perpendicular to it towards
  // the last element (unit vectors). The ordinary fill
  // takes each pair's displacement from the earlier element to the later one; for an array
  // listed row by row that is a displacement across the rows, or along them within a row.
  std::array<double, 2> along{1.0, 0.0}, across{0.0, 1.0};
  std::size_t sites() const { return static_cast<std::size_t>(extent1) * static_cast<std::size_t>(extent2); }
};

// How far off its site an element may be, as a share of the shortest lattice step: a
// thousandth, far above the rounding of single-precision positions of arrays of a few
// thousand wavelengths (a few parts in 10^7 of the array size).
inline constexpr double kSiteTolerance = 1e-3;

// The lattice of the positions x, y (metres, N >= 2), or on_lattice false with the reason:
// fewer than two elements, two elements on one site, or an element off the lattice.
LatticeSites find_lattice_sites(std::span<const float> x, std::span<const float> y);

// The same for a lattice given by the caller (a1, a2 in metres; a2 zero for a line): the
// sites are found on that basis (the vectors refined to the positions by least squares,
// as for a found lattice), and the check made.
LatticeSites lattice_sites_on(std::span<const float> x, std::span<const float> y, std::array<double, 2> a1,
                              std::array<double, 2> a2);

}  // namespace structured
