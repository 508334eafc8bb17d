#pragma once
// The bounds every front end puts on the values it takes, with the refusal texts. Each
// check gives the text that follows the front end's own name for the value (the study
// file's key, arrayscan's option, the Python argument), or nothing when the value is
// taken; the check_* functions throw the programs' own refusal texts, as their questions
// show them.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "array/excitation.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"
#include "pattern/surveys.hpp"

namespace study {

using Refusal = std::optional<std::string>;

namespace bounds {

// Phase-shifter bits: 0 (ideal phases) to 16.
inline constexpr int kMostPhaseBits = array::kMaxPhaseBits;
// Standard deviations of the error model beyond which a draw means nothing (a phase
// spread of many turns, an amplitude spread of a million dB).
inline constexpr double kLargestStandardDeviation = 1e6;
// The ratio of the currents on opposite edges, in dB, whose amplitude 10^(dB/20) and the
// currents made of it a REAL still holds (3.4e38 is 770 dB).
inline constexpr double kLargestEdgeRatioDb = 700.0;

// The u-v grid of a map over the visible disk: points per side.
inline constexpr int kSmallestMapGrid = 3;
inline constexpr int kLargestMapGrid = 401;
// Monte-Carlo trials of one scan direction.
inline constexpr int kMostTrials = 1000000;

Refusal phase_bits(long long bits);                        // "must be 0 to 16"
Refusal map_grid(long long n);                             // "must be 3 to 401"
Refusal trials(long long n);                               // "must be 1 to 1000000"
Refusal element_number(long long m, int n);                // "must be 1 to N"
Refusal cut_points(std::int64_t count);                    // "gives N angles; 1 to 2401 are taken"
Refusal points_per_edge(long long n);                      // "must be 1 to 5000"
Refusal operating_frequency(double ghz);                   // "must be 1e-06 to 1e+06 GHz"
Refusal positive_length(double length);                    // "must be above 0"
Refusal standard_deviation(double sd);                     // "must be 0 or more"
Refusal edge_ratio_db(double db);                          // "must be -700 to 700 dB ..."

// Scan directions lie in the hemisphere in front of the array: "theta T is beyond the
// hemisphere (-90 to 90 degrees)". Inline, for the tools that take no other bound.
inline Refusal scan_theta(double theta_deg) {
  if (std::fabs(theta_deg) <= 90.0) return std::nullopt;
  return "theta " + files::value_text(theta_deg) + " is beyond the hemisphere (-90 to 90 degrees)";
}

// The operating frequencies the programs take, as the refusals name them.
std::string operating_frequencies();  // "1e-06 to 1e+06 GHz"

}  // namespace bounds

// The refusals of the programs' questions, thrown as std::invalid_argument with the texts
// they show.
void check_phase_bits(int bits);
void check_element_number(int m, int n);
void check_cut_points(const pattern::SurveyRange& range, const std::string& what);  // "cut", "sweep"

}  // namespace study
