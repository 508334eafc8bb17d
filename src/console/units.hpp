#pragma once
// Length units of the effective patch dimensions: ULABEL (printed after a length in the
// report and on plot labels) and UFACT (metres per unit), indexed by the UNITS answer.

#include <array>
#include <string_view>

namespace console {

struct LengthUnit {
  std::string_view label;  // ULABEL, 4 characters
  float metres;            // UFACT
};

inline constexpr std::array<LengthUnit, 4> kLengthUnits = {{
    {" in.", 0.0254f},
    {" ft.", 0.3048f},
    {" cm ", 0.01f},
    {" m. ", 1.0f},
}};

// UNITS is 1..4 (the opening question refuses anything else).
inline const LengthUnit& length_unit(int units) { return kLengthUnits.at(static_cast<std::size_t>(units - 1)); }

}  // namespace console
