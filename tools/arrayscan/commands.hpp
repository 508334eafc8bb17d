#pragma once
// arrayscan's commands, one file each: each computes from the inputs, writes the CSV and
// SVG files asked for and a summary, and returns the exit status.

#include "inputs.hpp"
#include "options.hpp"

namespace scan_tool {

int reflection(const Options& o, const Inputs& in);
int embedded(const Options& o, const Inputs& in);
int figures(const Options& o, const Inputs& in);
int montecarlo(const Options& o, const Inputs& in);
int infinite(const Options& o, const Inputs& in);

}  // namespace scan_tool
