#pragma once
// The layouts of the report's result listings that a batch front end writes as well: the
// currents of a scan direction, the coupled efficiency and the listing of a principal
// cut, the header line of a survey's pattern file. Quoted here once; the programs' stages and the front ends write through them.

#include <string_view>

#include "pattern/surveys.hpp"

namespace driver::layout {

inline constexpr std::string_view kScanLine = "(/,' Scan (Theta, Phi): ',2F8.2,' Phase Shifter bits: ',I2)";
inline constexpr std::string_view kCurrentsHeading = "(' Currents on Elements',/,' No.  Current',21X,' dB    Phase')";
inline constexpr std::string_view kCurrentLine = "(I4,1P,E12.4,E12.4,3X,0P,F7.2,F8.2)";
inline constexpr std::string_view kEfficiencyLine = "(' Coupled Elements Efficiency dB: ',F7.2)";
inline constexpr std::string_view kConicalCutHeading = "(/,' Theta = ',F8.2,/,/,'   Phi   Amplitude  Phase')";
inline constexpr std::string_view kGreatCircleCutHeading = "(/,' Phi = ',F8.2,/,/,'  Theta  Amplitude  Phase')";
inline constexpr std::string_view kCutLine = "(F7.2,F9.2,F9.2)";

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

}  // namespace driver::layout
