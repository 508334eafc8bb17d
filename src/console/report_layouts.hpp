#pragma once
// The layouts of the report's result listings that a batch front end writes as well: the
// currents of a scan direction, the coupled efficiency and the listing of a principal cut
// (a survey's header line is in pattern/survey_header.hpp). Quoted here once; the
// programs' stages and the front ends write through them.

#include <string_view>

namespace console::layout {

inline constexpr std::string_view kScanLine = "(/,' Scan (Theta, Phi): ',2F8.2,' Phase Shifter bits: ',I2)";
inline constexpr std::string_view kCurrentsHeading = "(' Currents on Elements',/,' No.  Current',21X,' dB    Phase')";
inline constexpr std::string_view kCurrentLine = "(I4,1P,E12.4,E12.4,3X,0P,F7.2,F8.2)";
inline constexpr std::string_view kEfficiencyLine = "(' Coupled Elements Efficiency dB: ',F7.2)";
inline constexpr std::string_view kConicalCutHeading = "(/,' Theta = ',F8.2,/,/,'   Phi   Amplitude  Phase')";
inline constexpr std::string_view kGreatCircleCutHeading = "(/,' Phi = ',F8.2,/,/,'  Theta  Amplitude  Phase')";
inline constexpr std::string_view kCutLine = "(F7.2,F9.2,F9.2)";

}  // namespace console::layout
