#pragma once
// The header line of a survey's pattern file, written when the columns are to be labelled:
// a layout quoted once for the programs and the batch front ends.

#include <string_view>

#include "pattern/surveys.hpp"

namespace pattern {

// The header of a survey's pattern file, written when the columns are to be labelled.
constexpr std::string_view survey_header(pattern::SurveyKind kind) {
  switch (kind) {
    case pattern::SurveyKind::conic: return "('   Phi    Theta   Amplitude  Phase')";
    case pattern::SurveyKind::great_circle: return "('  Theta    Phi    Amplitude  Phase')";
    case pattern::SurveyKind::az_over_el: return "(' Azimuth Elevat.  Amplitude  Phase')";
    case pattern::SurveyKind::el_over_az: return "(' Elevat. Azimuth  Amplitude  Phase')";
    case pattern::SurveyKind::az_and_el: return "(' Azimuth Elevat.  Amplitude  Phase')";
    case pattern::SurveyKind::uv: return "(' U-space V-space  Amplitude  Phase')";
  }
  return "()";
}

}  // namespace pattern
