/*
 * Limit checks in two forms. The functions in bounds answer with nothing when a value is taken, or
 * with the tail of a sentence ("must be 1 to 8") that the caller puts after its own name for the
 * value. The check_ functions throw std::invalid_argument with a whole sentence instead, for
 * callers that cannot go on.
 */
#include "study/bounds.hpp"

#include <cmath>
#include <stdexcept>

#include "files/fatal_error.hpp"

namespace study {

namespace {

std::string number(long long v) { return std::to_string(v); }

// Both ends are included: within(9, 1, 8) gives "must be 1 to 8", within(8, 1, 8) gives nothing.
Refusal within(long long v, long long lo, long long hi) {
  if (v >= lo && v <= hi) return std::nullopt;
  return "must be " + number(lo) + " to " + number(hi);
}

}  // namespace

namespace bounds {

Refusal phase_bits(long long bits) { return within(bits, 0, kMostPhaseBits); }

Refusal element_number(long long m, int n) { return within(m, 1, n); }

Refusal map_grid(long long n) { return within(n, kSmallestMapGrid, kLargestMapGrid); }

Refusal trials(long long n) { return within(n, 1, kMostTrials); }

Refusal cut_points(std::int64_t count) {
  if (count <= capacity::kCutPoints) return std::nullopt;
  return "gives " + number(count) + " angles; 1 to " + number(capacity::kCutPoints) + " are taken";
}

Refusal points_per_edge(long long n) { return within(n, 1, capacity::kMaxPointsPerEdge); }

std::string operating_frequencies() {
  return files::value_text(capacity::kLowestFrequencyGHz) + " to " + files::value_text(capacity::kHighestFrequencyGHz) +
         " GHz";
}

// Written as what is accepted, so that NaN, which fails both comparisons, is refused.
Refusal operating_frequency(double ghz) {
  if (ghz >= capacity::kLowestFrequencyGHz && ghz <= capacity::kHighestFrequencyGHz) return std::nullopt;
  return "must be " + operating_frequencies();
}

// NaN fails the comparison with 0 and infinity fails isfinite, so both are refused along with 0.
Refusal positive_length(double length) {
  if (length > 0.0 && std::isfinite(length)) return std::nullopt;
  return std::string("must be above 0");
}

Refusal standard_deviation(double sd) {
  if (sd >= 0.0 && std::isfinite(sd)) return std::nullopt;
  return std::string("must be 0 or more");
}

// The limit holds for either sign of the ratio; NaN compares false and is refused.
Refusal edge_ratio_db(double db) {
  if (std::fabs(db) <= kLargestEdgeRatioDb) return std::nullopt;
  return "must be " + files::value_text(-kLargestEdgeRatioDb) + " to " + files::value_text(kLargestEdgeRatioDb) +
         " dB: the currents of a larger ratio are beyond what a REAL holds";
}

}  // namespace bounds

void check_phase_bits(int bits) {
  if (bits > bounds::kMostPhaseBits) {
    throw std::invalid_argument("Phase shifters of more than " + number(bounds::kMostPhaseBits) + " bits are not taken");
  }
}

void check_element_number(int m, int n) {
  if (bounds::element_number(m, n)) throw std::invalid_argument("Element numbers are 1 to " + number(n));
}

// Meant to run before a caller sizes its arrays by range_count; `what` names the request in the
// message ("cut", "sweep").
void check_cut_points(const pattern::SurveyRange& range, const std::string& what) {
  if (pattern::range_count(range) > capacity::kCutPoints) {
    throw std::invalid_argument("A " + what + " of more than " + number(capacity::kCutPoints) +
                                " angles is not computed");
  }
}

}  // namespace study
