#pragma once
// Embedded element patterns: the pattern of the array when one element m is driven alone
// (a unit source) and every other element is terminated in its source load, that is
// the coupled currents x = YMUT^-1 e_m; the average of the embedded power patterns over
// all elements; and the isolated element pattern beside them, the same unit source
// driving the element alone (current 1/YMUT(m,m)). All three on one absolute scale, so
// the embedded pattern shows directly what the neighbours take and give.

#include <optional>
#include <span>
#include <vector>

#include "array/element_pattern.hpp"
#include "array/element_sample.hpp"
#include "array/array_layout.hpp"
#include "numeric/progress.hpp"

namespace array {

// Directions of a cut: the great circle at `phi_deg` with theta stepped from start to stop
// (negative theta lies at phi + 180), in degrees, NPT = trunc((stop-start)/step + 1.4).
struct PatternCut {
  std::vector<float> angle_deg;
  std::vector<pattern::Direction> directions;
};
PatternCut great_circle_cut(float phi_deg, float start_deg, float stop_deg, float step_deg);

// Beside the absolute scale, the same patterns in dBi: the gain pattern 4 pi U / P with P
// the power the array accepts from the driven element's source (element_dbi; for the
// average, the power accepted summed over the elements), and the realized gain pattern
// with P the source's available power (element_realized_dbi), the power balance at the
// ports (port_power.hpp) in the network's units turned into far-field units by a lone
// element with unit current. The isolated element is matched: both are its gain.
// An average over a sample of the elements (element_sample.hpp) instead of all of them:
// what was drawn, and per direction the standard error of the average power over its
// mean (the absolute scale and the realized gain, whose sources' available power is the
// same for every element, share it) and the bounds of the stated confidence interval,
// the estimate plus and minus kSampleConfidenceZ standard errors (-240 dB: none above 0).
struct SampledAverage {
  int drawn = 0, population = 0, strata = 0;
  std::vector<float> relative_error;       // standard error / estimate of the average power
  std::vector<float> low_db, high_db;      // on the absolute scale
  std::vector<float> low_dbi, high_dbi;    // the gain, the mean accepted power estimated too
  std::vector<float> low_realized_dbi, high_realized_dbi;
};

struct EmbeddedPatterns {
  std::vector<int> elements;                  // the driven elements asked for, 1-based
  std::vector<std::vector<float>> element_db; // element_db[k][d]: elements[k] in direction d
  std::vector<float> average_db;              // power average over every element of the array
  std::vector<float> isolated_db;             // the element alone
  std::vector<std::vector<float>> element_dbi, element_realized_dbi;
  std::vector<float> average_dbi, average_realized_dbi, isolated_dbi;
  std::optional<SampledAverage> sampled;      // the average is over a sample
};

// Unit excitations solved side by side on a network with workers (NetworkSolver::worker).
inline constexpr int kSolvesAtOnce = 8;

// The patterns of `code` (pattern::OUTCC; 9 = power) in each direction, in dB (PMAGC).
// The average is of |output|^2 over all NEL elements, so it costs NEL solves, taken in
// blocks of unit excitations so that only a block of currents is held at once.
// `progress` hears the share of the elements driven after each block; a report that
// throws stops the patterns. With `sample` (drawn from this layout) only its elements and
// the asked ones are driven: the average is the sample's stratified estimate, with its
// error in `sampled`.
EmbeddedPatterns embedded_patterns(const ArrayLayout& layout, const NetworkSolver& network,
                                   const ElementPattern& element, std::span<const pattern::Direction> directions,
                                   std::span<const int> elements, int code, int threads = 0,
                                   const numeric::Progress& progress = {}, const ElementSample* sample = nullptr);

}  // namespace array
