#pragma once
// The study's patch in ohms ([element.patch]) as the array layer's design
// (array/patch_network.hpp), and what a band study is: a study with a frequency axis or
// a patch in ohms, run at each of its frequencies (run_study.cpp's frequency loop).

#include <string>
#include <vector>

#include "array/patch_network.hpp"
#include "study/study.hpp"

namespace study {

// Whether the study runs over a band: [frequency] or [element.patch] given.
inline bool is_band_study(const Study& s) { return !s.frequency.ghz.empty() || s.element.patch.has_value(); }

// The patch's geometry: the textbook's W and L for its design frequency, or its own.
coupling::PatchGeometry patch_geometry(const PatchInOhms& p);

// The element of a study with [element.patch]: its model, the patch's geometry and feed,
// the element's points per edge. Throws StudyError naming the file and the key of a design
// outside the model (an edge-pair patch that is not square, a feed beyond L/2).
array::PatchDesign patch_design(const Study& study);

// The frequencies the study runs at, GHz: [frequency]'s, or the one operating frequency
// (the array's frequency times FNORM).
std::vector<double> study_frequencies(const Study& study, double array_ghz);

// The steering as built at the array's frequency `array_ghz`: true time delay, or phase
// shifters set at [steering] design_ghz (the operating frequency when not given).
array::SteeringAsBuilt steering_as_built(const Study& study, double array_ghz);

// The steering in words, for the '#' lines and the summary.
std::string steering_text(const Study& study, double array_ghz);

}  // namespace study
