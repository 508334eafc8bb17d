#pragma once
// The defaults every front end takes when the user does not choose: arrayscan's options,
// the study file's keys and the Python package's arguments read them here, so that the
// same array gives the same figures whichever front end computes them. docs/analyses.md
// lists them once.

#include <string_view>

#include "study/names.hpp"

namespace study::defaults {

// Points in each edge integral of the element models: enough for the mutual admittance of
// neighbours half a wavelength apart to settle to about 1e-3.
inline constexpr int kPointsPerEdge = 10;

// The coupled efficiency of the scan directions and the analyses (kEfficiencyModes): the
// tapered form weighs each element's coupling by its current.
inline constexpr std::string_view kEfficiency = "tapered";
inline constexpr int kEfficiencyMode = 2;

// The element pattern the analyses radiate: the element current model where there is one,
// else (arrayscan without a matrix's current file) the cosine element.
inline constexpr ElementKind kElementPattern = ElementKind::model;
inline constexpr ElementKind kElementPatternWithoutModel = ElementKind::cosine;

// The output code of the embedded element patterns (as the cuts' codes): 9, the power.
inline constexpr int kEmbeddedOutput = 9;

// The active reflection is measured against each element's isolated self admittance, so
// that an element alone reads Gamma = 0.
inline constexpr std::string_view kReference = "isolated";

// A figure that has no value (no grating lobe before endfire, no half-power point, no
// realized gain without the network): one spelling per format. Text: "none"; CSV: an empty
// field; NumPy: NaN; Python: None (NaN inside arrays).
inline constexpr std::string_view kNoneText = "none";

static_assert(find_name(kEfficiencyModes, kEfficiency) == kEfficiencyMode);

}  // namespace study::defaults
