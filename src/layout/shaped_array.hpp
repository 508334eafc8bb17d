#pragma once
// An array of any size and shape: a lattice cut by an outline, or an irregular layout
// (sunflower, random in a disc, positions from a file); sites thinned away, elements
// failed (kept, unfed), and a taper over the outline (circular Taylor) or along the axes.
//
// A lattice cut by an outline has a site at the centre of the outline: site (i, j) is at
// x = (i + h_j) dx, y = j dy for whole i, j, with h_j = 1/2 on odd rows of a triangular
// lattice and 0 otherwise, so a hexagon on a triangular lattice with dy = dx sqrt(3)/2 is
// cut symmetrically. The sites are listed row by row from the lowest y, x increasing
// within a row; the thinning's site numbers count the sites inside the outline in that
// order, the failed elements' numbers the elements left after thinning.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "circular_taylor.hpp"
#include "element_list.hpp"
#include "lattice.hpp"
#include "length_unit.hpp"
#include "outline.hpp"
#include "site_selection.hpp"

namespace layout {

enum class LayoutKind { lattice, sunflower, random_disc, positions };

struct ShapedLayout {
  LayoutKind kind = LayoutKind::lattice;
  // Spacings, height, unit, frequency, separable tapers, steering and the element limit;
  // rows and columns are those of the lattice when no outline cuts it.
  LatticeLayout base;
  std::optional<Outline> outline;
  long count = 0;              // sunflower, random_disc: number of elements
  double spacing = 0.5;        // sunflower: mean spacing; random_disc: minimum spacing (in base.unit)
  double radius = 0.0;         // random_disc: radius of the disc (in base.unit)
  std::uint64_t seed = 1;      // random_disc
  std::string positions_file;  // positions: x, y in base.unit (positions_input.hpp)
  SiteSelection thinning;      // sites left empty
  SiteSelection failed;        // elements kept with coefficient 0
  std::optional<CircularTaylor> circular_taper;
};

// The elements, positions in radians at the file frequency, the largest amplitude 1.
// Throws files::RequestError for a layout that cannot be built (naming what is wrong) and
// files::DataError for a positions file that cannot be read.
std::vector<PlacedElement> build_shaped(const ShapedLayout& layout);

// One line saying what was built.
std::string describe(const ShapedLayout& layout);

}  // namespace layout
