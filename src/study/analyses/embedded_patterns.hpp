#pragma once
// The embedded element patterns' computation, shared by the runner's module
// (embedded_patterns.cpp) and CouplingStudy's method of the same name.

#include "array/embedded_pattern.hpp"
#include "study/array_analyses.hpp"

namespace study {

// The great-circle cut of the settings: phi fixed, theta over its range (negative theta
// at phi + 180).
array::PatternCut embedded_cut(const EmbeddedPatterns& e);

// The embedded patterns in the directions of `cut` of each element of `e` (none: the
// centre element of in.layout) driven alone through in.network, the others terminated in
// their sources, radiated by e's element pattern, output e.code; the share of the elements
// driven goes to `shares`.
array::EmbeddedPatterns embedded_patterns_of(const AnalysisInputs& in, const EmbeddedPatterns& e,
                                             const array::PatternCut& cut, const numeric::Progress& shares = {});

}  // namespace study
