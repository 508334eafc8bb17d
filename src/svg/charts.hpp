#pragma once
// The pictures of arrayscan: curves against an angle (reflection cuts, embedded
// patterns) and colour maps over the u-v disk (reflection maps), as SVG text.

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace arrayscan {

struct Curve {
  std::string name;
  std::vector<double> y;                 // one value per abscissa; NaN leaves a gap
  std::vector<bool> marked;              // optional: points drawn with a ring
};

struct LineChart {
  std::string title, x_label, y_label;
  std::vector<double> x;
  std::vector<Curve> curves;
  double y_min = NAN, y_max = NAN;       // NaN: from the data
};

std::string line_chart_svg(const LineChart& chart);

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

// Maps side by side with one colour bar, titled.
std::string uv_maps_svg(const std::string& title, const std::vector<UvMap>& maps, double low, double high,
                        const std::string& value_label);

}  // namespace arrayscan
