#pragma once
// Active reflection of the array elements against scan: for every scan direction the
// coupled currents (one solve per direction, all directions as one block of right-hand
// sides through the kept factors), the active admittance of every element and its
// reflection coefficient against a reference admittance (reference_admittance.hpp).
//
// Active admittance of element m for coupled currents x (as the admittance sweep of the
// programs defines it): Yact(m) = YMUT(m,m)/2 + sum over j != m of YMUT(j,m) x(j) / x(m).

#include <span>
#include <vector>

#include "array/reference_admittance.hpp"
#include "array/scan_solution_bridge.hpp"

namespace array {

// Yact of element m (1-based) for the currents x, the programs' sum in increasing j.
numeric::Complex active_admittance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x, int m);

// Yact of every element: the sum over j != m is formed first, then divided by x(m) once.
// An element whose current is zero gets a NaN admittance.
std::vector<numeric::Complex> active_admittances(const numeric::ComplexMatrix& ymut,
                                                 std::span<const numeric::Complex> x);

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

struct ReflectionOptions {
  ReferenceAdmittance reference;
  int threads = 0;             // 0: all cores
  int directions_per_block = 512;
};

// Gamma of every element for every scan direction (excitation: the layout's feeding
// coefficients steered to the direction, or `coefficients` when given).
ReflectionSweep active_reflection(const ArrayLayout& layout, const CoupledNetwork& network,
                                  std::span<const ScanAngle> scans, const ReflectionOptions& options,
                                  std::span<const numeric::Complex> coefficients = {});

// The same directions summarised (worst, centre, average), without keeping every
// element's Gamma: what a map over thousands of directions needs. Built for many
// directions: the inverse Z = YMUT^-1 is solved once, column by column (N solves as
// above), and the currents of a block of directions are the product Z B; the active
// admittances then follow from YMUT x = b: Yact(m) = b(m)/x(m) - YMUT(m,m)/2 when YMUT is
// symmetric (as both element models fill it), else from YMUT^T x. The currents agree
// with the per-direction solve to single-precision rounding.
std::vector<ReflectionSummary> active_reflection_summary(const ArrayLayout& layout, const CoupledNetwork& network,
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
