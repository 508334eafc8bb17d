#pragma once
// A planar lattice of elements: rows along y, columns along x, rectangular or triangular
// (every other row shifted by half a column spacing), centred on the origin, with an
// amplitude taper per axis and an optional phase steer towards (theta, phi).

#include <optional>
#include <string>
#include <vector>

#include "element_list.hpp"
#include "numeric/capacities.hpp"
#include "length_unit.hpp"
#include "taper.hpp"

namespace layout {

struct LatticeLayout {
  int rows = 1;
  int columns = 1;
  bool triangular = false;
  double dx = 0.5;  // column spacing, in `unit`
  double dy = 0.5;  // row spacing, in `unit`
  double z = 0.0;   // height of every element, in `unit`
  LengthUnit unit = LengthUnit::wavelength;
  double frequency_ghz = 0.0;
  taper::Choice taper_x;
  taper::Choice taper_y;
  std::optional<double> steer_theta_deg;  // with steer_phi_deg: beam direction of the phases
  double steer_phi_deg = 0.0;
  int max_elements = capacity::kElements;  // the programs' limit; a batch front end lifts it
};

// The elements row by row from the lowest y, x increasing within a row; the largest
// amplitude is 1. Throws files::RequestError for a lattice that cannot be built.
std::vector<PlacedElement> build_lattice(const LatticeLayout& layout);

// One line saying what was built, for the console.
std::string describe(const LatticeLayout& layout);

}  // namespace layout
