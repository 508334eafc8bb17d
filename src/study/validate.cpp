/*
 * Holds the bounds on input values as one constant table and answers whether a value is taken.
 * refusal() finds the row of a quantity, tests the value with takes() and, if it fails, builds the
 * sentence from the same row, so the bound tested and the bound shown cannot drift apart. Rules
 * whose limit comes from the input or from a capacity have functions of their own. The check_
 * functions at the end turn a refusal into std::invalid_argument with a different wording.
 */
#include "study/validate.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "structured/residual_floor.hpp"
#include "study/study.hpp"

namespace study {
namespace {

// Stands for "no upper bound" in the table. takes() and sentence() both compare with it before
// they use highest as a number.
constexpr double kNone = std::numeric_limits<double>::infinity();
// The widest ratio of operating to file frequency: any file frequency the programs take
// times it must be one they take too (in single precision, as FNORM is kept).
constexpr float kWidestFrequencyRatio = capacity::kHighestFrequencyGHz / capacity::kLowestFrequencyGHz;

// One line per rule: quantity, name, whole, lowest (taken), highest (taken), unit. The
// standard deviations stop where a draw means nothing (a phase spread of many turns, an
// amplitude spread of a million dB); the edge ratio where 10^(dB/20) and the currents
// made of it still fit a REAL (3.4e38 is 770 dB); the residual where single-precision
// products still confirm it; the compression tolerance where single-precision entries and
// factors still hold it, up to where the currents' promise (about ten times the tolerance)
// would be worth little.
constexpr std::array<Rule, 29> kRules = {{
    {Quantity::phase_bits, "phase_bits", true, 0, true, array::kMaxPhaseBits, true, ""},
    {Quantity::map_grid, "map", true, 3, true, 401, true, ""},
    {Quantity::trials, "trials", true, 1, true, 1000000, true, ""},
    {Quantity::seed, "seed", true, 0, true, std::numeric_limits<int>::max(), true, ""},
    {Quantity::points_per_edge, "points_per_edge", true, 1, true, capacity::kMaxPointsPerEdge, true, ""},
    {Quantity::output_code, "output", true, 1, true, 9, true, ""},
    {Quantity::operating_frequency, "operating_frequency", false, capacity::kLowestFrequencyGHz, true,
     capacity::kHighestFrequencyGHz, true, "GHz"},
    {Quantity::frequency, "frequency_ghz", false, capacity::kLowestFrequencyGHz, true, capacity::kHighestFrequencyGHz,
     true, "GHz"},
    {Quantity::normalised_frequency, "fnorm", false, 1.0f / kWidestFrequencyRatio, true, kWidestFrequencyRatio, true,
     ""},
    {Quantity::length, "length", false, 0, false, kNone, false, ""},
    {Quantity::standard_deviation, "standard_deviation", false, 0, true, 1e6, true, ""},
    {Quantity::failed_share, "failed_share", false, 0, true, 1, true, ""},
    {Quantity::edge_ratio_db, "ratio_db", false, -700, true, 700, true,
     "dB: the currents of a larger ratio are beyond what a REAL holds"},
    {Quantity::window, "window", false, 1, true, 64, true, "wavelengths"},
    {Quantity::jitter, "jitter", false, 0, true, 0.5, false, ""},
    {Quantity::residual, "residual", false, structured::kSmallestResidual, true, 0.1, true,
     "(single-precision products confirm no less)"},
    {Quantity::max_iterations, "max_iterations", true, 1, true, 100000, true, ""},
    {Quantity::compression_tolerance, "tolerance", false, 1e-7, true, 1e-2, true,
     "(single-precision entries hold no finer)"},
    {Quantity::threads, "threads", true, 0, true, 1024, true, ""},
    {Quantity::patch_permittivity, "eps_r", false, 1, true, 100, true, ""},
    {Quantity::patch_loss_tangent, "tan_delta", false, 0, true, 1, false, ""},
    {Quantity::patch_conductivity, "conductivity", false, 0, false, kNone, false, "S/m"},
    {Quantity::port_impedance, "port_ohm", false, 0, false, kNone, false, "ohm"},
    {Quantity::patch_dimension, "height_mm", false, 0, false, kNone, false, "mm"},
    {Quantity::feed_position, "feed_mm", false, 0, true, kNone, false, "mm"},
    {Quantity::frequency_points, "points", true, 1, true, 100001, true, ""},
    {Quantity::band_anchors, "anchors", true, 0, true, 16, true, "(0: as the band's width needs)"},
    {Quantity::permittivity, "permittivity", false, 1, true, 1000, true, ""},
    {Quantity::loss_tangent, "loss_tangent", false, 0, true, 1, false, ""},
}};

// Whole bounds go through long long so that they print in full: 1000000, where value_text would
// give 1e+06. The cast needs a finite bound, and sentence() does not pass an infinite one.
std::string bound_text(const Rule& r, double v) {
  if (r.whole) return std::to_string(static_cast<long long>(v));
  return files::value_text(v);
}

// Finiteness comes first, so NaN and the infinities are refused even by rules with no upper bound.
// A whole quantity must equal its floor: trials = 2.5 fails against 2. Then each bound counts or
// not by its own flag: a length of 0 is refused because its lowest is not taken, and a jitter of
// 0.5 because its highest is not, while 0.49 passes.
bool takes(const Rule& r, double v) {
  if (!std::isfinite(v)) return false;
  if (r.whole && v != std::floor(v)) return false;
  if (r.lowest_taken ? !(v >= r.lowest) : !(v > r.lowest)) return false;
  if (r.highest == kNone) return true;
  return r.highest_taken ? v <= r.highest : v < r.highest;
}

}  // namespace

std::span<const Rule> rules() { return kRules; }

// Reaching the throw means a Quantity was added to the enum without a row in kRules; a new one
// needs both, and the array's size raised.
const Rule& rule(Quantity q) {
  for (const Rule& r : kRules)
    if (r.quantity == q) return r;
  throw std::logic_error("a quantity without a rule");
}

// The match is exact. The pointer leads into the constant table, so it stays valid for the whole
// run and nobody frees it.
const Rule* find_rule(std::string_view name) {
  for (const Rule& r : kRules)
    if (r.name == name) return &r;
  return nullptr;
}

// Picks the wording by the upper bound: length gives "must be above 0", jitter "must be 0 or more
// and below 0.5", trials "must be 1 to 1000000". The two forms with an upper bound read as if the
// lowest value is taken, which holds for every such row now; a row that breaks this needs a
// wording of its own.
std::string sentence(const Rule& r) {
  const std::string lo = bound_text(r, r.lowest);
  std::string s;
  if (r.highest == kNone) s = r.lowest_taken ? "must be " + lo + " or more" : "must be above " + lo;
  else if (!r.highest_taken) s = "must be " + lo + " or more and below " + bound_text(r, r.highest);
  else s = "must be " + lo + " to " + bound_text(r, r.highest);
  if (!r.unit.empty()) s += " " + std::string(r.unit);
  return s;
}

Refusal refusal(Quantity q, double value) {
  const Rule& r = rule(q);
  if (takes(r, value)) return std::nullopt;
  // NaN or an infinity gets its own sentence, because a range such as "must be above 0" would not
  // tell the user what is wrong with infinity.
  if (!std::isfinite(value)) return std::string("must be a finite number");
  return sentence(r);
}

Refusal element_number_refusal(long long m, int n) {
  if (m >= 1 && m <= n) return std::nullopt;
  return "must be 1 to " + std::to_string(n);
}

// Tests the upper limit only; a count below 1 passes here, so Checks::range tests for that before
// it calls.
Refusal cut_points_refusal(std::int64_t count) {
  if (count <= capacity::kCutPoints) return std::nullopt;
  return "gives " + std::to_string(count) + " angles; 1 to " + std::to_string(capacity::kCutPoints) + " are taken";
}

// Only both parts at 0 are refused: G = 0 with B = 0.5 is a valid reference. The finite test comes
// first so that NaN gets the sentence about form.
Refusal admittance_refusal(double g, double b) {
  if (!std::isfinite(g) || !std::isfinite(b)) return std::string("must be a finite admittance G or [G, B], normalised like YMUT");
  if (g == 0.0 && b == 0.0) return std::string("must not be 0");
  return std::nullopt;
}

std::string coincident_elements_sentence(int first, int second) {
  return "elements " + std::to_string(first) + " and " + std::to_string(second) +
         " are at the same position; their coupling is not defined";
}

namespace bounds {

std::string operating_frequencies() {
  const Rule& r = rule(Quantity::operating_frequency);
  return files::value_text(r.lowest) + " to " + files::value_text(r.highest) + " GHz";
}

}  // namespace bounds

// Tests the upper bound alone, the only one its text speaks of; refusal() with
// Quantity::phase_bits tests both.
void check_phase_bits(int bits) {
  const Rule& r = rule(Quantity::phase_bits);
  if (bits > r.highest) {
    throw std::invalid_argument("Phase shifters of more than " + bound_text(r, r.highest) + " bits are not taken");
  }
}

// Uses the refusal only as a yes or no and throws its own wording.
void check_element_number(int m, int n) {
  if (element_number_refusal(m, n)) throw std::invalid_argument("Element numbers are 1 to " + std::to_string(n));
}

// `what` goes into the text as it stands: "cut" gives "A cut of more than ... angles is not
// computed".
void check_cut_points(const pattern::SurveyRange& range, const std::string& what) {
  if (cut_points_refusal(pattern::range_count(range))) {
    throw std::invalid_argument("A " + what + " of more than " + std::to_string(capacity::kCutPoints) +
                                " angles is not computed");
  }
}

}  // namespace study
