#pragma once
// Active reflection of the array elements against scan: for every scan direction the
// coupled currents (one solve per direction, all directions as one block of right-hand
// sides through the kept factors), the active admittance of every element and its
// reflection coefficient against a reference admittance (reference_admittance.hpp).
//
// The active admittance of an element is admittance.hpp's active_admittance.
//
// Every direction's currents come from one factorisation and solve_coupled over blocks of
// right-hand sides (LUBKSC and two MPROVC steps per direction, exactly as one direction
// is solved on its own).

#include <span>
#include <vector>

#include "array/reference_admittance.hpp"
#include "array/array_layout.hpp"

namespace array {

// Gamma of every element of the array scanned to each direction.
struct ReflectionSweep {
  std::vector<ScanAngle> scans;
  int elements = 0;
  std::vector<numeric::Complex> gamma;  // gamma[s * elements + (m-1)]: direction s, element m

  numeric::Complex at(std::size_t scan, int m) const { return gamma[scan * static_cast<std::size_t>(elements) + static_cast<std::size_t>(m - 1)]; }
};

// Summary of one direction over the elements.
struct ReflectionSummary {
  float worst = 0.0f;   // largest |Gamma|
  int worst_element = 0;
  float centre = 0.0f;  // |Gamma| of the centre element
  float average = 0.0f; // mean |Gamma| over the elements
};

// The summary of |Gamma| of elements 1, 2, ... in order (NaN where an element has no
// active admittance): the first largest is the worst, the mean is taken in double.
ReflectionSummary summarise_reflection(std::span<const float> abs_gamma, int centre_element);

struct ReflectionOptions {
  ReferenceAdmittance reference;
  int threads = 0;             // 0: all cores
  int directions_per_block = 256;  // right-hand sides solved together
};

// Gamma of every element for every scan direction (excitation: the layout's feeding
// coefficients steered to the direction, or `coefficients` when given).
ReflectionSweep active_reflection(const ArrayLayout& layout, const NetworkSolver& network,
                                  std::span<const ScanAngle> scans, const ReflectionOptions& options,
                                  std::span<const numeric::Complex> coefficients = {});

// The same directions summarised (worst, centre, average), without keeping every
// element's Gamma: what a map over thousands of directions needs. The currents are those
// of active_reflection, bit for bit. Where YMUT is symmetric (as both element models fill
// it), the active admittances follow from YMUT x = b in one pass:
// Yact(m) = b(m)/x(m) - YMUT(m,m)/2, the same sum as active_admittance's rearranged;
// otherwise each is active_admittance's.
std::vector<ReflectionSummary> active_reflection_summary(const ArrayLayout& layout, const NetworkSolver& network,
                                                         std::span<const ScanAngle> scans,
                                                         const ReflectionOptions& options, int centre_element,
                                                         std::span<const numeric::Complex> coefficients = {});

// The element nearest the middle of the array (the mean of the positions), 1-based.
int centre_element(const ArrayLayout& layout);

// A u-v grid over the visible disk: n points along each of u and v from -1 to 1, those
// with u^2 + v^2 <= limit^2 kept, row by row (v outer, u inner).
struct UvGrid {
  int n = 0;
  std::vector<float> u, v;          // of the kept points
  std::vector<int> index;           // i + n j of each kept point in the full n x n grid
  std::vector<ScanAngle> scans;     // the same points as scan angles
};
UvGrid visible_uv_grid(int n, float limit = 1.0f);

// Directions where |Gamma| rises sharply. Along a cut (angles in degrees, increasing):
// point k is marked when |Gamma| rises from point k-1 by more than slope_per_degree times
// the step. On a u-v grid: a point is marked when some grid neighbour lies lower by more
// than slope_per_unit times the grid spacing (a steep wall; u, v are sines of angles).
std::vector<bool> sharp_rises_along_cut(std::span<const float> angle_deg, std::span<const float> magnitude,
                                        float slope_per_degree);
std::vector<bool> sharp_rises_on_grid(const UvGrid& grid, std::span<const float> magnitude, float slope_per_unit);

}  // namespace array
