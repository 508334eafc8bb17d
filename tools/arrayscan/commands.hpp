#pragma once
// arrayscan's commands, one file each: each translates the command line into a study
// (scan_study.hpp), has the study layer compute its analysis into arrayscan's sink
// (scan_sink.hpp), and returns the exit status. The sink writes the CSV and SVG files
// asked for and the summary with the writers below, each in its command's file.

#include <functional>
#include <span>
#include <sstream>
#include <string>

#include "inputs.hpp"
#include "options.hpp"
#include "scan_study.hpp"
#include "study/table.hpp"

namespace scan_tool {

int reflection(const Options& o, const Inputs& in);
int embedded(const Options& o, const Inputs& in);
int figures(const Options& o, const Inputs& in);
int montecarlo(const Options& o, const Inputs& in);
int infinite(const Options& o, const Inputs& in);

// The CSV text of a table as arrayscan writes it: arraystudy's layout by the one writer
// (study/csv_table.hpp), under arrayscan's name and its array file.
using CsvOf = std::function<std::string(const study::Table&)>;

// reflection.cpp: every element's Gamma along the cut (direction by direction), or each
// direction's summary over the u-v disk. `table` is arraystudy's active_reflection table
// (the cut) or active_reflection_summary table (the map, to which it adds u, v and
// sharp_rise after arraystudy's columns).
void write_reflection_cut(const Options& o, const Inputs& in, const ScanDirections& d, int centre,
                          std::span<const numeric::Complex> gamma, const study::Table& table, const CsvOf& csv_of);
void write_reflection_map(const Options& o, const Inputs& in, const ScanDirections& d,
                          std::span<const array::ReflectionSummary> map, study::Table table, const CsvOf& csv_of);

// embedded.cpp: `table` arraystudy's embedded_patterns table.
void write_embedded(const Options& o, const Inputs& in, const array::PatternCut& cut, const array::EmbeddedPatterns& p,
                    const study::Table& table, const CsvOf& csv_of);

// figures.cpp: the figures of one direction as text; the Monte-Carlo of direction k of the
// study `s` of n elements (its trials as arraystudy's monte_carlo_trials table).
void print_figures(const Options& o, const array::BeamFigures& f);
void write_montecarlo(const Options& o, const study::Study& s, int n, std::size_t k, const array::MonteCarloResult& r);

// infinite.cpp: the infinite array, with the finite array's centre element beside it
// (--finite: each direction's summary); `table` arraystudy's infinite_array table, to
// which --finite adds its column.
void write_infinite(const Options& o, const Inputs& in, const ScanDirections& d, const array::InfiniteArray& a,
                    const array::InfiniteArrayScan& r, std::span<const array::ReflectionSummary> finite,
                    study::Table table, const CsvOf& csv_of);

// band.cpp: the patch in ohms over a band: the reflection of the isolated patch, the
// centre and the worst element, and the gain and beam direction at each frequency.
int band(const Options& o, const Inputs& in);

}  // namespace scan_tool
