#pragma once
// The names every front end takes for the study's choices, one table each: survey kinds,
// element patterns and efficiency modes. The study file, the Python package and the tools
// look names up here; their refusal texts list the same names in the same order.

#include <array>
#include <optional>
#include <string_view>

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

// The value named `name` in `table`; nothing when the name is not there.
template <class Value, std::size_t N>
constexpr std::optional<Value> find_name(const std::array<Named<Value>, N>& table, std::string_view name) {
  for (const Named<Value>& entry : table)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

}  // namespace study
