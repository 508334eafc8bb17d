#pragma once
// arrayscan's command line as a study: the array, the matrix source (the programs' files,
// a fill with --model, or none), the element, the scan directions of a command and its
// analysis, run by the study layer (study::run) into arrayscan's sink.

#include <vector>

#include "array/active_reflection.hpp"
#include "inputs.hpp"
#include "options.hpp"
#include "study/output_sink.hpp"
#include "study/array_analyses.hpp"
#include "study/run_study.hpp"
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

// The study of the command line at `scans`: the array file, where its matrix comes from,
// the element and operating frequency, the phase shifters, the efficiency mode and the
// command's analysis.
study::Study study_of(const Options& o, const Inputs& in, const std::vector<array::ScanAngle>& scans);

// Runs the study into `sink`, its warnings on standard error under arrayscan's name (and,
// for figures, the network's passivity and power on the summary's stream). The study
// layer's refusals become arrayscan's: an element parameter or analysis input as the
// option that gave it (tools::UsageError), the rest as an input refused (tools::InputError).
void run_command(const Options& o, const study::Study& s, study::OutputSink& sink);

}  // namespace scan_tool
