#pragma once
// Turns what the plotter drew into an SVG picture: strokes as polylines in their pen's
// colour, labels as text in their direction and size, y flipped so that the page reads
// the right way up in a browser.

#include <string>

#include "plotter.hpp"

namespace tools::hpgl {

struct SvgOptions {
  bool full_window = false;  // show the whole device window P1-P2 instead of the drawing's box
  double width_px = 1100;    // width of the picture on screen
  double pen_width = 12;     // stroke width in plotter units (0.3 mm)
  std::string title;         // shown by browsers as the document title
};

std::string render_svg(const Drawing& drawing, const SvgOptions& options);

}  // namespace tools::hpgl
