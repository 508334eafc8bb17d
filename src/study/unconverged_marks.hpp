#pragma once
// The marks of a study's outputs that hold solves short of their residual. Each table of
// the study's output folder written by the run (its CSV files) gets, after its first
// line, one comment line per such solve; the report study.txt and each survey's pattern
// file (survey<s>_d<k>.txt) end with them (pattern2svg reads '#' lines as notes); each
// SVG picture gets a banner in a strip added below its canvas; and the folder gets
// unconverged.csv, which names them for the .npy files and the run page. A study whose
// solves all converged writes none of this: its files are as ever.

#include <filesystem>
#include <string>
#include <vector>

#include "study/convergence.hpp"
#include "study/study.hpp"

namespace study {

// Marks the files of `study`'s output folder written at or after `run_start`. When
// `solves` is empty, only removes an earlier run's unconverged.csv.
void mark_unconverged_outputs(const Study& study, const std::vector<UnconvergedSolve>& solves,
                              std::filesystem::file_time_type run_start);

// The SVG text `svg` with a strip below its canvas holding the banner of `solves`, in red,
// sized to the canvas's width (svg/banner.hpp), for any front end's pictures. The picture
// is otherwise as it was; text that is not one of our pictures is returned as it was.
std::string svg_with_unconverged_banner(const std::string& svg, const std::vector<UnconvergedSolve>& solves);

// The run's warnings (a network that is not passive, with the key that fixes it, an
// overlap, a frequency outside the element's range, ...) kept beside its outputs in
// warnings.txt, one a line, for the run page; a run without warnings removes an earlier
// run's file.
void write_run_warnings(const Study& study, const std::vector<std::string>& warnings);

}  // namespace study
