#include "array/infinite_array_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "numeric/capacities.hpp"

namespace array {

namespace {

// The window's reach in edges, as LatticeSum takes it (radius 4 edges, then 4 more).
constexpr double kReachInEdges = 8.0;
// Per term: the displacement (2 floats), its indices (2 ints), the phased coefficients (2
// doubles), the mutual admittance computed and its working copy.
constexpr double kBytesPerTerm = 8 + 8 + 16 + 16;
constexpr double kLanes = 8;  // directions the sum evaluates together

std::string lattice_text(const PlanarLattice& l, double wavelength_m) {
  char text[200];
  std::snprintf(text, sizeof text, "a lattice of dx %.3g, dy %.3g, offset %.3g m at a wavelength of %.3g m", l.dx, l.dy,
                l.offset, wavelength_m);
  return text;
}

std::string count_text(double v) {
  char text[48];
  if (v >= 1e6) std::snprintf(text, sizeof text, "%.3g million", v / 1e6);
  else std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

std::string gigabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g GB", bytes / 1e9);
  return text;
}

}  // namespace

LatticeSumSize lattice_sum_size(const PlanarLattice& l, double wavelength_m, const LatticeWindow& window, int threads) {
  LatticeSumSize s;
  const double reach = kReachInEdges * window.edge_wavelengths * wavelength_m;
  const double rows = std::floor(reach / l.dy) + 1;
  // Half the disk of the reach, with a term more at each end of every row.
  s.terms = M_PI * reach * reach / (2 * l.dx * l.dy) + 2 * rows;
  // The scratch of the phased sum spans every column index a term takes: the reach along
  // x and the rows' offsets.
  const double columns = 2 * ((reach + (rows - 1) * std::fabs(l.offset)) / l.dx) + 1;
  const double team = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  s.bytes = s.terms * kBytesPerTerm + columns * kLanes * 16 * team;
  return s;
}

double floquet_modes_per_direction(const PlanarLattice& l, double wavelength_m) {
  // The reciprocal cell has the area lambda^2 / (dx dy) in direction cosines; the rim of
  // the circle adds about its circumference over the shorter reciprocal step.
  const double cells = M_PI * l.dx * l.dy / (wavelength_m * wavelength_m);
  const double rim = 2 * M_PI * std::max(l.dx, l.dy) / wavelength_m;
  return cells + rim + 1;
}

void check_lattice_sum_size(const PlanarLattice& l, double wavelength_m, const LatticeWindow& window, int threads) {
  const LatticeSumSize s = lattice_sum_size(l, wavelength_m, window, threads);
  if (s.terms > static_cast<double>(capacity::kMostLatticeSumTerms)) {
    throw std::invalid_argument("the lattice sum of " + lattice_text(l, wavelength_m) + " needs about " +
                                count_text(s.terms) + " terms (a mutual admittance each), more than the " +
                                count_text(static_cast<double>(capacity::kMostLatticeSumTerms)) +
                                " it takes: a wider spacing in wavelengths or a narrower window needs fewer");
  }
  if (s.bytes > static_cast<double>(capacity::kMostLatticeSumBytes)) {
    throw std::invalid_argument("the lattice sum of " + lattice_text(l, wavelength_m) + " needs " + gigabytes(s.bytes) +
                                " for its tables and scratch, more than the " +
                                gigabytes(static_cast<double>(capacity::kMostLatticeSumBytes)) +
                                " it takes (a row offset beyond the row spacing widens the scratch: the same lattice "
                                "has an offset within half of dx)");
  }
}

void check_floquet_modes(const PlanarLattice& l, double wavelength_m, std::size_t directions) {
  const double modes = floquet_modes_per_direction(l, wavelength_m);
  if (modes > static_cast<double>(capacity::kMostFloquetModes)) {
    throw std::invalid_argument(lattice_text(l, wavelength_m) + " has about " + count_text(modes) +
                                " propagating Floquet modes in each scan direction, more than the " +
                                count_text(static_cast<double>(capacity::kMostFloquetModes)) + " listed");
  }
  const double bytes = modes * static_cast<double>(directions) * 16;
  if (bytes > static_cast<double>(capacity::kMostLatticeSumBytes)) {
    throw std::invalid_argument(lattice_text(l, wavelength_m) + ": the Floquet modes of " + std::to_string(directions) +
                                " scan directions need " + gigabytes(bytes) + ", more than the " +
                                gigabytes(static_cast<double>(capacity::kMostLatticeSumBytes)) + " listed");
  }
}

}  // namespace array
