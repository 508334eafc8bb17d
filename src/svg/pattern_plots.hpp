#pragma once
// The two pictures of pattern2svg: a survey as a colour map over its own coordinates with
// a colour bar and the peak marked, and principal cuts as curves of dB against angle.

#include <optional>
#include <string>

#include "pattern_text.hpp"

namespace svg::pattern {

struct PlotOptions {
  std::string title;             // above the plot; default: the file name
  double range_db = 40;          // levels shown below the top of the scale
  std::optional<double> top_db;  // top of the scale; default: the peak
  bool relative = false;         // levels relative to the peak (the peak is 0 dB)
  bool phase = false;            // survey: colour by phase; cut: add a phase panel
};

// Level of the -240 dB floor that the programs write for a direction without field; such
// points are shown at the bottom of the scale and are never the peak.
inline constexpr double kFloorDb = -239.995;

std::string survey_svg(const Survey& survey, const PlotOptions& options);
std::string cuts_svg(const CutListing& cuts, const PlotOptions& options);

}  // namespace svg::pattern
