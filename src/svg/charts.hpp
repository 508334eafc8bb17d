#pragma once
// The pictures of arrayscan: curves against an angle (reflection cuts, embedded
// patterns) and colour maps over the u-v disk (reflection maps), as SVG text.

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace svg {

struct Curve {
  std::string name;
  std::vector<double> y;                 // one value per abscissa; NaN leaves a gap
  std::vector<bool> marked;              // optional: points drawn with a ring
};

// A level of the y axis marked across the plot by a dashed line with its label (a limit
// the curves are read against: VSWR = 2).
struct Level {
  double y = 0;
  std::string label;
};

struct LineChart {
  std::string title, x_label, y_label;
  std::vector<double> x;
  std::vector<Curve> curves;
  double y_min = NAN, y_max = NAN;       // NaN: from the data
  std::vector<Level> levels;             // drawn when within the y range
};

// The chart is laid out around its text: the margins grow with the tick labels and the
// legend, the canvas with the title, so no text runs off it; each curve differs from the
// others by colour and by dash (svg::trace_stroke).
std::string line_chart_svg(const LineChart& chart);

// The active reflection of `gamma_chart` (curves of |Gamma| as a ratio) in the three views
// an engineer reads it in, one under the other in one picture: |Gamma|, the VSWR
// (1 + |Gamma|) / (1 - |Gamma|) from 1 to at most 10 (none where |Gamma| >= 1) and the
// return loss -20 log10 |Gamma| in dB from 0 to at most 40 (above the range drawn at its
// top edge).
std::string reflection_views_svg(const LineChart& gamma_chart);

// SVG pictures (each a whole <svg> of this file's charts) one under the other in one
// picture, each at its own size.
std::string stacked_svg(const std::vector<std::string>& pictures);

// One map of values at the points (u, v) of a square grid of `n` points per side over
// [-1, 1], drawn as cells coloured from `low` to `high`; marked points get a black dot.
struct UvMap {
  std::string title;
  int n = 0;
  std::vector<float> u, v, value;
  std::vector<bool> marked;
  // Centres (u, v) of unit circles drawn dashed within the disk: where a grating lobe
  // enters visible space as the beam is scanned.
  std::vector<std::array<double, 2>> onset_circles;
};

// Maps side by side with one colour bar, titled; u and v carry tick labels, dashed rings
// mark 30 and 60 degrees from broadside, and a value above `high` (|Gamma| > 1 on a scale
// to 1) is drawn in an out-of-range colour of its own with its key beside the bar. The
// scan limit the user gives (degrees from broadside), if any, is a solid ring, named.
std::string uv_maps_svg(const std::string& title, const std::vector<UvMap>& maps, double low, double high,
                        const std::string& value_label, std::optional<double> scan_limit_deg = std::nullopt);

}  // namespace svg
