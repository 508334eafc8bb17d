#pragma once
// The infinite array's work weighed before it is done: the terms of its lattice sum (one
// mutual admittance each, and the sum's tables) and the propagating Floquet modes it lists
// per scan direction grow with the lattice in wavelengths; a lattice of 1000 wavelengths,
// a row offset of 10^6 metres or a low operating frequency would take gigabytes and hours.
// Each is counted from the lattice alone and refused beyond its capacity
// (numeric/capacities.hpp), naming the figure it would need.

#include <cstdint>
#include <string>

#include "array/lattice_sum.hpp"

namespace array {

struct LatticeSumSize {
  double terms = 0;   // about, of the half lattice within the window's reach
  double bytes = 0;   // its tables and the scratch of `threads` threads
};

// What LatticeSum::within_window of `lattice` at `wavelength_m` would take.
LatticeSumSize lattice_sum_size(const PlanarLattice& lattice, double wavelength_m, const LatticeWindow& window,
                                int threads);

// About how many Floquet modes propagate in a scan direction: the unit circle's area over
// the reciprocal lattice's cell, with its rim.
double floquet_modes_per_direction(const PlanarLattice& lattice, double wavelength_m);

// Throw std::invalid_argument naming the figure when the sum or the modes exceed their capacity.
void check_lattice_sum_size(const PlanarLattice& lattice, double wavelength_m, const LatticeWindow& window, int threads);
void check_floquet_modes(const PlanarLattice& lattice, double wavelength_m, std::size_t directions);

}  // namespace array
