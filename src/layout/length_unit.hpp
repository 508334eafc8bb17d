#pragma once
// Units in which a user gives element positions, and their conversion to the radians of
// free-space phase (2*pi*d/lambda) that the array definition file stores.

#include <numbers>
#include <optional>
#include <string>
#include <string_view>

namespace layout {

enum class LengthUnit { wavelength, radian, metre, centimetre, millimetre, inch };

inline std::optional<LengthUnit> parse_length_unit(std::string_view s) {
  if (s == "lambda" || s == "wl" || s == "wavelength" || s == "wavelengths") return LengthUnit::wavelength;
  if (s == "rad" || s == "radian" || s == "radians") return LengthUnit::radian;
  if (s == "m" || s == "metre" || s == "metres" || s == "meter" || s == "meters") return LengthUnit::metre;
  if (s == "cm") return LengthUnit::centimetre;
  if (s == "mm") return LengthUnit::millimetre;
  if (s == "in" || s == "inch" || s == "inches") return LengthUnit::inch;
  return std::nullopt;
}

inline const char* unit_name(LengthUnit u) {
  switch (u) {
    case LengthUnit::wavelength: return "lambda";
    case LengthUnit::radian: return "rad";
    case LengthUnit::metre: return "m";
    case LengthUnit::centimetre: return "cm";
    case LengthUnit::millimetre: return "mm";
    case LengthUnit::inch: return "in";
  }
  return "";
}

// Free-space wavelength in metres at `ghz`: 0.2997925 m at 1 GHz, as the programs take it.
inline double wavelength_m(double ghz) { return 0.2997925 / ghz; }

// Radians of free-space phase per one `unit` at the file frequency `ghz`.
inline double radians_per(LengthUnit unit, double ghz) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  switch (unit) {
    case LengthUnit::wavelength: return kTwoPi;
    case LengthUnit::radian: return 1.0;
    case LengthUnit::metre: return kTwoPi / wavelength_m(ghz);
    case LengthUnit::centimetre: return kTwoPi * 0.01 / wavelength_m(ghz);
    case LengthUnit::millimetre: return kTwoPi * 0.001 / wavelength_m(ghz);
    case LengthUnit::inch: return kTwoPi * 0.0254 / wavelength_m(ghz);
  }
  return 1.0;
}

}  // namespace layout
