#pragma once
// arrayscan's command line as a study: the scan directions of a command, its element and
// its analysis, for the study layer's analyses (study/array_analyses.hpp) to compute.

#include <vector>

#include "array/active_reflection.hpp"
#include "array/array_layout.hpp"
#include "inputs.hpp"
#include "options.hpp"
#include "study/array_analyses.hpp"
#include "study/study.hpp"

namespace scan_tool {

// The scan directions of a command as its outputs lay them out.
struct ScanDirections {
  std::vector<array::ScanAngle> scans;
  std::vector<double> angle;  // along a cut: theta as given, negative theta lying at PHI + 180
  array::UvGrid grid;         // over the u-v disk (--map N): the grid the scans are
};

// The directions of reflection and infinite: the cut in the plane --cut PHI with theta
// from --theta (default 0,80,1), or the u-v grid of --map N. Throws tools::UsageError
// when neither is given.
ScanDirections cut_or_map(const Options& o);

// The element pattern the analyses radiate with: the element current model when there is
// one (--currents or --model), else the ideal element of --element.
study::ElementKind element_kind(const Options& o, const Inputs& in);

// The study of the command line at `scans`: the array's element and operating frequency,
// the phase shifters, the efficiency mode and the command's analysis.
study::Study study_of(const Options& o, const Inputs& in, const std::vector<array::ScanAngle>& scans);

// What the study layer's analyses read: the study, the array, its network and element.
inline study::AnalysisInputs analysis_inputs(const study::Study& s, const Inputs& in) {
  return {s, in.layout, *in.network, in.model};
}

}  // namespace scan_tool
