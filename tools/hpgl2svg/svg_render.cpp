/*
 * Writes a measured Drawing as one SVG text, with strokes in a first group and labels in a second,
 * so that labels lie on top. The view box keeps plotter units, and coordinates go out unscaled
 * with y negated. The drawing's box must be up to date, because the page size comes from it.
 */
#include "svg_render.hpp"

#include <cmath>
#include <numbers>

#include "svg/svg.hpp"

namespace tools::hpgl {

std::string render_svg(const Drawing& d, const SvgOptions& o) {
  using svg::num;
  // The picture's box in plotter units, with a margin of 5 mm.
  Point low = d.low, high = d.high;
  if (o.full_window) {
    // The window only widens the box, so parts drawn outside it still show.
    low = {std::min(low.x, 0.0), std::min(low.y, 0.0)};
    high = {std::max(high.x, 10160.0), std::max(high.y, 10160.0)};
  }
  const double margin = 200;
  // The top edge is the largest plotter y, which is the smallest once negated: high.y = 1000 gives
  // y0 = -1200.
  const double x0 = low.x - margin, y0 = -(high.y + margin);  // y is written negated
  const double w = std::max(high.x - low.x + 2 * margin, 1.0), h = std::max(high.y - low.y + 2 * margin, 1.0);
  // Keeps the proportions: a box of 1000 by 500 becomes 1400 by 900 with margins, and at 1100
  // pixels wide it is about 707 high.
  const double height_px = o.width_px * h / w;

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(o.width_px, 0) + "\" height=\"" + num(height_px, 0) +
         "\" viewBox=\"" + num(x0) + " " + num(y0) + " " + num(w) + " " + num(h) + "\">\n";
  if (!o.title.empty()) out += "<title>" + svg::escape(o.title) + "</title>\n";
  out += "<rect x=\"" + num(x0) + "\" y=\"" + num(y0) + "\" width=\"" + num(w) + "\" height=\"" + num(h) +
         "\" fill=\"white\"/>\n";
  out += "<g fill=\"none\" stroke-width=\"" + num(o.pen_width) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
  for (const Stroke& s : d.strokes) {
    out += "<polyline class=\"pen" + std::to_string(s.pen) + "\" stroke=\"" + svg::pen_colour(s.pen) + "\" points=\"";
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      if (i) out += ' ';
      out += num(s.points[i].x);
      out += ',';
      out += num(-s.points[i].y);
    }
    out += "\"/>\n";
  }
  out += "</g>\n";
  // A monospaced face whose capitals stand about as high as the SI height, stretched or
  // squeezed so that every character takes the plotter's 1.5 widths.
  out += "<g font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\" stroke=\"none\">\n";
  for (const TextRun& t : d.texts) {
    const double angle = std::atan2(t.rise, t.run) * 180.0 / std::numbers::pi;
    // Must stay the same advance as in measure(), or labels would run past the box.
    const double length = 1.5 * t.width * static_cast<double>(t.text.size());
    out += "<text class=\"pen" + std::to_string(t.pen) + "\" fill=\"" + svg::pen_colour(t.pen) + "\" x=\"" + num(t.at.x) +
           "\" y=\"" + num(-t.at.y) + "\" font-size=\"" + num(t.height / 0.73) + "\" textLength=\"" + num(length) +
           "\" lengthAdjust=\"spacingAndGlyphs\"";
    // With y pointing down, a positive SVG angle turns clockwise, hence the minus: DI 0,1 gives 90
    // degrees and rotate(-90). Turning about the text's own start keeps it in place.
    if (angle != 0.0) out += " transform=\"rotate(" + num(-angle, 3) + " " + num(t.at.x) + " " + num(-t.at.y) + ")\"";
    // Preserved blanks matter because inner ones are counted in textLength.
    out += " xml:space=\"preserve\">" + svg::escape(t.text) + "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace tools::hpgl
