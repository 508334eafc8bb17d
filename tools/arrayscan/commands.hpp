#pragma once
// arrayscan's commands, one file each: each translates the command line into a study
// (scan_study.hpp), has the study layer compute its analysis into arrayscan's sink
// (scan_sink.hpp), and returns the exit status. The sink writes the CSV and SVG files
// asked for and the summary with the writers below, each in its command's file.

#include <span>
#include <sstream>

#include "inputs.hpp"
#include "options.hpp"
#include "scan_study.hpp"

namespace scan_tool {

int reflection(const Options& o, const Inputs& in);
int embedded(const Options& o, const Inputs& in);
int figures(const Options& o, const Inputs& in);
int montecarlo(const Options& o, const Inputs& in);
int infinite(const Options& o, const Inputs& in);

// reflection.cpp: every element's Gamma along the cut (direction by direction), or each
// direction's summary over the u-v disk.
void write_reflection_cut(const Options& o, const Inputs& in, const ScanDirections& d, int centre,
                          std::span<const numeric::Complex> gamma);
void write_reflection_map(const Options& o, const Inputs& in, const ScanDirections& d,
                          std::span<const array::ReflectionSummary> map);

// embedded.cpp
void write_embedded(const Options& o, const Inputs& in, const array::PatternCut& cut, const array::EmbeddedPatterns& p);

// figures.cpp: the figures of one direction as text; the Monte-Carlo of direction k of the
// study `s` of n elements (its trials as arraystudy's monte_carlo_trials table).
void print_figures(const Options& o, const array::BeamFigures& f);
void write_montecarlo(const Options& o, const study::Study& s, int n, std::size_t k, const array::MonteCarloResult& r);

// infinite.cpp: the infinite array, with the finite array's centre element beside it
// (--finite: each direction's summary).
void write_infinite(const Options& o, const Inputs& in, const ScanDirections& d, const array::InfiniteArray& a,
                    const array::InfiniteArrayScan& r, std::span<const array::ReflectionSummary> finite);

// band.cpp: the patch in ohms over a band: the reflection of the isolated patch, the
// centre and the worst element, and the gain and beam direction at each frequency.
int band(const Options& o, const Inputs& in);

}  // namespace scan_tool
