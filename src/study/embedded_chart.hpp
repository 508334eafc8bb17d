#pragma once
// The picture of the embedded element patterns of a great-circle cut, drawn the same by
// every front end: the isolated element, the average embedded pattern and each driven
// element as gain in dBi (against the power the array accepts from the source), from the
// top of the patterns (rounded up to 5 dB) down to their lowest level, at most 40 dB.

#include <string>

#include "array/embedded_pattern.hpp"

namespace study {

// Levels shown below the top of the embedded-pattern chart at the most.
inline constexpr double kEmbeddedChartRangeDb = 40.0;

// The chart as SVG text; `phi_text` is the plane of the cut as the front end prints it,
// `element` the element normalisation the gains were computed with (names.hpp), named in
// the title when not empty.
std::string embedded_patterns_svg(const std::string& phi_text, const array::PatternCut& cut,
                                  const array::EmbeddedPatterns& p, const std::string& element = {});

}  // namespace study
