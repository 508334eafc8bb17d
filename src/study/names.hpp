#pragma once
// The names every front end takes for the study's choices, one table each: survey kinds,
// element patterns, efficiency modes, element models, pattern outputs and length units. The study file, the Python package and the tools
// look names up here; their refusal texts list the same names in the same order.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/units.hpp"
#include "coupling/element_model.hpp"
#include "pattern/surveys.hpp"

namespace study {

enum class ElementKind { model, isotropic, cosine };

template <class Value>
struct Named {
  std::string_view name;
  Value value;
};

inline constexpr std::array<Named<pattern::SurveyKind>, 6> kSurveyKinds = {{
    {"conic", pattern::SurveyKind::conic},
    {"great_circle", pattern::SurveyKind::great_circle},
    {"az_over_el", pattern::SurveyKind::az_over_el},
    {"el_over_az", pattern::SurveyKind::el_over_az},
    {"az_and_el", pattern::SurveyKind::az_and_el},
    {"uv", pattern::SurveyKind::uv},
}};

// The pattern an array analysis radiates from each element: the element current model, an
// isotropic source or cos(theta).
inline constexpr std::array<Named<ElementKind>, 3> kElementPatterns = {{
    {"model", ElementKind::model},
    {"isotropic", ElementKind::isotropic},
    {"cosine", ElementKind::cosine},
}};

// EFFMODE of the scan stage: 0 none, 1 uniform, 2 tapered.
inline constexpr std::array<Named<int>, 3> kEfficiencyModes = {{
    {"none", 0},
    {"uniform", 1},
    {"tapered", 2},
}};

// The element models are named in their own table, coupling/element_models.hpp.

// How each element's self conductance is normalised: "radiated", the power its sampled edge
// currents radiate (the power-consistent element, a passive network: every front end's
// default), or "programs", the model's closed form as veskan and vorkan compute it
// ("closed_form" is the older spelling of "programs").
inline constexpr std::array<Named<coupling::SelfConductance>, 3> kSelfConductances = {{
    {"radiated", coupling::SelfConductance::radiated},
    {"programs", coupling::SelfConductance::closed_form},
    {"closed_form", coupling::SelfConductance::closed_form},
}};

// The element normalisation as an output names it: in a CSV comment line
// ("self_conductance = radiated (power-consistent element)") and in a picture's title
// ("power-consistent element").
inline std::string self_conductance_note(coupling::SelfConductance c) {
  return c == coupling::SelfConductance::radiated
             ? "self_conductance = radiated (power-consistent element)"
             : "self_conductance = programs (the models' closed form, not power-consistent)";
}
inline std::string self_conductance_title(coupling::SelfConductance c) {
  return c == coupling::SelfConductance::radiated ? "power-consistent element" : "programs' self conductance";
}

// The output codes of the cuts, surveys and pattern requests (1..9), by name.
inline constexpr std::array<Named<int>, 9> kOutputs = {{
    {"etheta", 1},
    {"ephi", 2},
    {"rhc", 3},
    {"lhc", 4},
    {"max_linear", 5},
    {"min_linear", 6},
    {"plus45", 7},
    {"minus45", 8},
    {"power", 9},
}};

// The length units of the patch dimensions by name, valued by the programs' UNITS answer;
// console::kLengthUnits holds their labels and metres.
inline constexpr std::array<Named<int>, 4> kLengthUnits = {{
    {"in", 1},
    {"ft", 2},
    {"cm", 3},
    {"m", 4},
}};
static_assert(kLengthUnits.size() == console::kLengthUnits.size());

// The names of `table` as a refusal lists them: "a, b or c".
template <class Value, std::size_t N>
std::string names_text(const std::array<Named<Value>, N>& table) {
  std::string text;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) text += i + 1 == N ? " or " : ", ";
    text += table[i].name;
  }
  return text;
}

// The value named `name` in `table`; nothing when the name is not there.
template <class Value, std::size_t N>
constexpr std::optional<Value> find_name(const std::array<Named<Value>, N>& table, std::string_view name) {
  for (const Named<Value>& entry : table)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

}  // namespace study
