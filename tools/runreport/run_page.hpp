#pragma once
// The web page of a run folder: its pictures, its report and console transcripts as
// preformatted text, and a table of every file, all linked by relative names so the page
// works wherever the folder is moved. Plain HTML and CSS, no script.

#include <string>

#include "band_figures.hpp"
#include "key_figures.hpp"
#include "run_folder.hpp"

namespace tools::report {

// The whole page, valid UTF-8 whatever bytes the folder's files and names hold: the key
// figures of the beams first, then the picture of what the coupling does (the active
// reflection against scan, when the folder holds it), the run across its band (when it
// ran over frequencies), the other pictures, the texts and the files.
std::string run_page(const RunFolder& run, const KeyFigures& figures, const std::string& title,
                     const BandFigures& band = {});

}  // namespace tools::report
