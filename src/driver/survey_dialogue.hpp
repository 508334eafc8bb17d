#pragma once
// The questions of the pattern surveys over the computation of pattern/surveys.hpp:
//   RDPCON  theta and phi, along cones (1) or great circles (2), asked first
//   AOECON  azimuth over elevation      EOACON  elevation over azimuth
//   AAECON  azimuth and elevation       UVCON   direction cosines u and v
// Each asks its two ranges (inner coordinate first; from the answer file echoed with
// (3F8.2) behind the prompt) and " Label columns? ", writes the optional header and the
// grid into the pattern file, and closes the pattern file before it returns, also when
// it wrote nothing.

#include "console/dialogue.hpp"
#include "console/text_out.hpp"
#include "files/current_model.hpp"
#include "numeric/progress.hpp"
#include "pattern/array_field.hpp"

namespace driver {

// `threads` as for pattern::evaluate_directions (0 = all cores); `progress` as for
// pattern::survey_grid.
void RDPCON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads = 0,
            const numeric::Progress& progress = {});
void AOECON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads = 0,
            const numeric::Progress& progress = {});
void EOACON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads = 0,
            const numeric::Progress& progress = {});
void AAECON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads = 0,
            const numeric::Progress& progress = {});
void UVCON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
           const pattern::ArrayExcitation& array, int code, int threads = 0,
            const numeric::Progress& progress = {});

}  // namespace driver
