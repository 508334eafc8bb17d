#pragma once
// Embedded element patterns: the pattern of the array when one element m is driven alone
// (a unit source) and every other element is terminated in its source load, that is
// the coupled currents x = YMUT^-1 e_m; the average of the embedded power patterns over
// all elements; and the isolated element pattern beside them, the same unit source
// driving the element alone (current 1/YMUT(m,m)). All three on one absolute scale, so
// the embedded pattern shows directly what the neighbours take and give.

#include <span>
#include <vector>

#include "array/element_pattern.hpp"
#include "array/array_layout.hpp"

namespace array {

// Directions of a cut: the great circle at `phi_deg` with theta stepped from start to stop
// (negative theta lies at phi + 180), in degrees, NPT = trunc((stop-start)/step + 1.4).
struct PatternCut {
  std::vector<float> angle_deg;
  std::vector<pattern::Direction> directions;
};
PatternCut great_circle_cut(float phi_deg, float start_deg, float stop_deg, float step_deg);

struct EmbeddedPatterns {
  std::vector<int> elements;                  // the driven elements asked for, 1-based
  std::vector<std::vector<float>> element_db; // element_db[k][d]: elements[k] in direction d
  std::vector<float> average_db;              // power average over every element of the array
  std::vector<float> isolated_db;             // the element alone
};

// The patterns of `code` (pattern::OUTCC; 9 = power) in each direction, in dB (PMAGC).
// The average is of |output|^2 over all NEL elements, so it costs NEL solves, taken in
// blocks of unit excitations so that only a block of currents is held at once.
EmbeddedPatterns embedded_patterns(const ArrayLayout& layout, const NetworkSolver& network,
                                   const ElementPattern& element, std::span<const pattern::Direction> directions,
                                   std::span<const int> elements, int code, int threads = 0);

}  // namespace array
