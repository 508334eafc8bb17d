#pragma once
// The rules every front end puts on the values it takes: one table of the quantity, its
// bound and the sentence that refuses it (validate.cpp). Each front end adds only its own
// spelling of the key before the sentence: the study file "[analyses.monte_carlo] trials
// = 0: must be 1 to 1000000", arrayscan "--trials 0: must be 1 to 1000000", Python
// "trials=0: must be 1 to 1000000". study::validate checks a whole Study by the same
// table, naming the study file's keys. The check_* functions throw the programs' own
// refusal texts, as their questions show them.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "array/excitation.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"
#include "pattern/surveys.hpp"

namespace study {

struct Study;

using Refusal = std::optional<std::string>;

// The quantities a rule bounds. Each is one row of the table.
enum class Quantity {
  phase_bits,           // phase-shifter bits
  map_grid,             // points per side of a u-v map
  trials,               // Monte-Carlo trials of one direction
  seed,                 // of random draws (displacements, trials)
  points_per_edge,      // points in each edge integral of the element models
  output_code,          // output code of a cut, survey or pattern request
  operating_frequency,  // GHz
  frequency,            // a lattice's or an array's frequency, GHz
  normalised_frequency, // operating over file frequency
  length,               // a patch length or width, a lattice spacing
  standard_deviation,   // of the amplitude (dB or relative) and phase (degrees) errors
  failed_share,         // share of the elements failed at random
  edge_ratio_db,        // ratio of the currents on opposite edges
  window,               // the infinite array's lattice-sum window, wavelengths
  jitter,               // largest displacement of a lattice element, share of the spacing
  residual,             // the structured path's relative residual
  max_iterations,       // the structured path's products per direction
  compression_tolerance,  // the compressed path's far blocks, relative to each block's norm
  threads,              // 0: all cores
  // The patch in ohms and the band ([element.patch], [frequency]).
  patch_permittivity,   // the substrate's relative permittivity
  patch_loss_tangent,   // the substrate's loss tangent
  patch_conductivity,   // the conductors', S/m
  port_impedance,       // ohm
  patch_dimension,      // the substrate's height, the patch's width and length, mm
  feed_position,        // from the radiating edge, mm (short of L/2, checked with the patch)
  frequency_points,     // frequencies of a [frequency] range
  band_anchors,         // fills the band's coupling is interpolated between
  permittivity,         // a substrate's relative permittivity
  loss_tangent,         // a substrate's loss tangent
};

// One rule: the values taken are those from `lowest` to `highest` (each bound itself taken
// or not); a whole quantity takes whole numbers only. The sentence is made from the bound.
struct Rule {
  Quantity quantity;
  std::string_view name;  // as Python's binding names it
  bool whole;
  double lowest;
  bool lowest_taken;
  double highest;  // infinity: no upper bound
  bool highest_taken;
  std::string_view unit;  // after the bound ("GHz", "dB: ...", "wavelengths"), or empty
};

// Every rule, one row each.
std::span<const Rule> rules();
const Rule& rule(Quantity q);
// The row named `name` ("trials"); nullptr when there is none.
const Rule* find_rule(std::string_view name);

// "must be 1 to 1000000": what the rule takes.
std::string sentence(const Rule& r);
// The sentence when `value` breaks the rule of `q` ("must be a finite number" for NaN and
// the infinities, which every rule refuses); nothing when it is taken.
Refusal refusal(Quantity q, double value);

// The rules whose bound depends on the input.
Refusal element_number_refusal(long long m, int n);    // "must be 1 to N"
Refusal cut_points_refusal(std::int64_t count);        // "gives N angles; 1 to 2401 are taken"
// Scan directions lie in the hemisphere in front of the array: "theta T is beyond the
// hemisphere (-90 to 90 degrees)". Inline, for the tools that take no other rule.
inline Refusal scan_theta_refusal(double theta_deg) {
  if (std::fabs(theta_deg) <= 90.0) return std::nullopt;
  return "theta " + files::value_text(theta_deg) + " is beyond the hemisphere (-90 to 90 degrees)";
}
Refusal admittance_refusal(double g, double b);        // a reference admittance: finite, not 0
// The coupling of two elements at one place is not defined.
std::string coincident_elements_sentence(int first, int second);  // "elements 1 and 2 are at the same position; ..."

// One refusal of a study: the study file's key and the sentence.
struct StudyRefusal {
  std::string key;  // "[analyses.monte_carlo] trials"
  std::string sentence;
};
// Every rule and combination a study breaks, in the order of the study file's tables.
std::vector<StudyRefusal> refusals(const Study& s);
// Throws StudyError "FILE: KEY: SENTENCE" for the first refusal of `s`.
void validate(const Study& s);

// The names the tools used before the table; they read the same rows.
namespace bounds {

inline Refusal phase_bits(long long bits) { return refusal(Quantity::phase_bits, static_cast<double>(bits)); }
inline Refusal map_grid(long long n) { return refusal(Quantity::map_grid, static_cast<double>(n)); }
inline Refusal trials(long long n) { return refusal(Quantity::trials, static_cast<double>(n)); }
inline Refusal element_number(long long m, int n) { return element_number_refusal(m, n); }
inline Refusal cut_points(std::int64_t count) { return cut_points_refusal(count); }
inline Refusal points_per_edge(long long n) { return refusal(Quantity::points_per_edge, static_cast<double>(n)); }
inline Refusal operating_frequency(double ghz) { return refusal(Quantity::operating_frequency, ghz); }
inline Refusal positive_length(double length) { return refusal(Quantity::length, length); }
inline Refusal standard_deviation(double sd) { return refusal(Quantity::standard_deviation, sd); }
inline Refusal edge_ratio_db(double db) { return refusal(Quantity::edge_ratio_db, db); }
inline Refusal scan_theta(double theta_deg) { return scan_theta_refusal(theta_deg); }

// The operating frequencies the programs take, as the refusals name them: "1e-06 to 1e+06 GHz".
std::string operating_frequencies();

}  // namespace bounds

// The refusals of the programs' questions, thrown as std::invalid_argument with the texts
// they show; the bounds are the table's.
void check_phase_bits(int bits);
void check_element_number(int m, int n);
void check_cut_points(const pattern::SurveyRange& range, const std::string& what);  // "cut", "sweep"

}  // namespace study
