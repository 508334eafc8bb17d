#pragma once
// The defaults every front end takes when the user does not choose are the member
// initialisers of study::Study (study.hpp), written there only: arrayscan's options, the
// study file's keys and the Python package's arguments read them from a default-made
// Study here, so that the same array gives the same figures whichever front end computes
// them. docs/analyses.md lists them once.

#include <string_view>

#include "study/names.hpp"
#include "study/study.hpp"

namespace study::defaults {

// A default-made Study, and one of each analysis (the optional tables of [analyses]).
inline const Study& study() {
  static const Study made{};
  return made;
}
inline const MonteCarlo& monte_carlo() {
  static const MonteCarlo made{};
  return made;
}
inline const EmbeddedPatterns& embedded_patterns() {
  static const EmbeddedPatterns made{};
  return made;
}
inline const InfiniteArrayAnalysis& infinite_array() {
  static const InfiniteArrayAnalysis made{};
  return made;
}
inline const BeamFigures& beam_figures() {
  static const BeamFigures made{};
  return made;
}
inline const Cut& cut() {
  static const Cut made{};
  return made;
}
inline const Survey& survey() {
  static const Survey made{};
  return made;
}

// The name of the value `v` in `table` (the default's spelling in a study file).
template <class Value, std::size_t N>
constexpr std::string_view name_of(const std::array<Named<Value>, N>& table, Value v) {
  for (const Named<Value>& entry : table)
    if (entry.value == v) return entry.name;
  return {};
}

// The names the front ends read before the defaults lived in Study, as reads of it.
inline const int kPointsPerEdge = study().element.points_per_edge;
inline const int kEfficiencyMode = study().analyses.efficiency_mode;
inline const std::string_view kEfficiency = name_of(kEfficiencyModes, kEfficiencyMode);
inline const ElementKind kElementPattern = beam_figures().element;
inline const int kEmbeddedOutput = embedded_patterns().code;
// The active reflection is measured against each element's isolated self admittance, so
// that an element alone reads Gamma = 0 (ReflectionReference's default kind).
inline constexpr std::string_view kReference = "isolated";

// Not a Study's: the element pattern arrayscan radiates without an element model (no
// --model, no current file): the cosine element.
inline constexpr ElementKind kElementPatternWithoutModel = ElementKind::cosine;

// A figure that has no value (no grating lobe before endfire, no half-power point, no
// realized gain without the network): one spelling per format. Text: "none"; CSV: an empty
// field; NumPy: NaN; Python: None (NaN inside arrays).
inline constexpr std::string_view kNoneText = "none";

}  // namespace study::defaults
