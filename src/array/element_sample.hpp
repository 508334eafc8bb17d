#pragma once
// A stratified random sample of an array's elements, and the estimate of a mean over every
// element from it: for a figure averaged over all N elements (the average embedded
// pattern) that would cost one coupled solve per element.
//
// Strata. An element's neighbours are what make it differ from the others, and they
// differ most near the array's edge, and there with the side of the array it is on. So
// the elements are sorted by their depth, the distance from the boundary of the convex
// hull of the positions, counted in mean element spacings s = sqrt(hull area / N) (for a
// line, the length over N - 1 and the distance from its nearer end), into the depth bins
// 0 (below 0.5 s: the rim), 1, 2, 3 to 4, 5 to 8, 9 to 16, ... spacings; and, within 8.5 s
// of the edge, by the side the nearest edge faces (its outward normal in one of four
// quarters of the plane, the first centred on the plane `phi_deg` of the cut). Holes
// inside the hull (thinned sites) are not edges here: the estimate stays unbiased, its
// strata only less even.
//
// Draws. Each stratum h of N_h elements gets at least two draws (all its elements when it
// has fewer), and the rest of the sample is given out one draw at a time to the stratum of
// the largest N_h w_h / (n_h + 1), w_h = 1 / (1 + the least depth of its bin): the rim,
// whose elements differ most, is drawn more densely than the inside. Within a stratum the
// n_h elements are drawn without repeats by a 64-bit Mersenne twister, the same on every
// machine for one seed.
//
// Estimate (Cochran, Sampling Techniques, 3rd ed., sections 5.2, 5.3 and 6.11). The mean
// of y over the array is Y = sum_h W_h ybar_h, W_h = N_h / N, with the variance
// sum_h W_h^2 (1 - n_h/N_h) s_h^2 / n_h, s_h^2 the variance of y within the draws of h;
// the ratio of two means Y / X likewise with e = y - (Y/X) x in place of y, over X^2.

#include <cstdint>
#include <span>
#include <vector>

#include "array/array_layout.hpp"

namespace array {

// The seed of the sample of a study: the same sample for one array on every run.
inline constexpr std::uint64_t kElementSampleSeed = 1;
// Standard errors on either side of the estimate that make its stated interval: 95 %
// of a normal distribution.
inline constexpr double kSampleConfidenceZ = 1.959963984540054;

struct ElementSample {
  int population = 0;               // N, the elements of the array
  std::vector<int> elements;        // the elements drawn, from 1, rising
  std::vector<int> stratum;         // the stratum of each drawn element
  std::vector<int> stratum_size;    // N_h
  std::vector<int> stratum_draws;   // n_h
  int strata() const { return static_cast<int>(stratum_size.size()); }
  int size() const { return static_cast<int>(elements.size()); }
};

// The stratum of every element of `layout` (from 0, element order) and their count.
std::vector<int> element_strata(const ArrayLayout& layout, float phi_deg);

// A sample of `size` elements of `layout` over the strata of element_strata, or more when
// its strata need more (two draws each); every element when size >= N.
ElementSample stratified_sample(const ArrayLayout& layout, float phi_deg, int size,
                                std::uint64_t seed = kElementSampleSeed);

struct SampleEstimate {
  double mean = 0.0;
  double standard_error = 0.0;  // 0 when every element is drawn
};

// The mean over the array of y, given y of each drawn element in the order of
// sample.elements.
SampleEstimate stratified_mean(const ElementSample& sample, std::span<const double> y);

// The ratio of the mean of y to the mean of x over the array, from their values at the
// drawn elements; x's mean must not be zero.
SampleEstimate stratified_ratio(const ElementSample& sample, std::span<const double> y, std::span<const double> x);

}  // namespace array
