#pragma once
// The frame of a plot in an SVG picture: the mapping of data values to picture
// coordinates, axes with round-numbered ticks, an optional grid, and axis titles.

#include <string>
#include <vector>

namespace svg::pattern {

struct Range {
  double lo = 0, hi = 1;
};

// Round tick values (steps of 1, 2, 2.5 or 5 times a power of ten) covering [lo, hi],
// about `target` of them.
std::vector<double> nice_ticks(double lo, double hi, int target);

// A plot area of the picture (pixels, y downward) showing x and y ranges of the data.
struct Frame {
  double left = 0, top = 0, width = 1, height = 1;
  Range x, y;
  double px(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * width; }
  double py(double v) const { return top + height - (v - y.lo) / (y.hi - y.lo) * height; }
};

// Axes: frame rectangle, ticks and numbers on the left and bottom, titles, and a grid
// at the ticks when `grid` is set.
std::string axes_svg(const Frame& frame, const std::string& x_title, const std::string& y_title, bool grid);

// The start and end of a picture of `width` x `height` pixels with a white background.
std::string svg_begin(double width, double height, const std::string& title);
std::string svg_end();

// A text element; `anchor` is start, middle or end.
std::string text_svg(double x, double y, const std::string& text, double size, const std::string& anchor,
                     const std::string& extra = "");

// A number for a tick label, without needless decimals.
std::string tick_label(double v, double step);

}  // namespace svg::pattern
