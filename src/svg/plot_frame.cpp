/*
 * Builds the shared parts of a plot as SVG text: the document's start and end, text elements, and
 * axes with round ticks. axes_svg gets its tick positions from nice_ticks, places them through the
 * Frame's mapping and labels them with the decimals their step needs. The functions keep no state;
 * the caller joins the pieces, with svg_begin first and svg_end last.
 */
#include "plot_frame.hpp"

#include <cmath>
#include <cstdio>

#include "svg.hpp"

namespace svg::pattern {

using svg::num;

std::vector<double> nice_ticks(double lo, double hi, int target) {
  std::vector<double> ticks;
  // An empty or reversed range yields one tick, which also keeps log10 below from a zero or
  // negative argument.
  if (!(hi > lo) || target < 1) return {lo};
  const double raw = (hi - lo) / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  // Takes the first round step not below the raw one. For 0 to 360 with a target of 9, raw is 40
  // and mag 10, so 10, 20 and 25 fail and 50 is used.
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    step = m * mag;
    if (step >= raw) break;
  }
  // The small tolerance keeps a tick at `lo` when rounding puts lo / step just above a whole
  // number; the loop bound does the same at `hi`. Sums that land near zero are set to exactly 0.
  const double first = std::ceil(lo / step - 1e-9) * step;
  for (double v = first; v <= hi + step * 1e-9; v += step) ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return ticks;
}

std::string tick_label(double v, double step) {
  int decimals = 0;
  // Adds decimals until the scaled step is whole, at most 4: a step of 50 needs none, 2.5 needs
  // one and 0.25 needs two.
  while (decimals < 4 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6) {
    ++decimals;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // Drops the sign of a value that rounds to zero, so "-0.0" becomes "0.0" while "-0.5" keeps it.
  if (s.rfind("-0", 0) == 0 && std::strtod(buf, nullptr) == 0.0) s = s.substr(1);
  return s;
}

std::string text_svg(double x, double y, const std::string& text, double size, const std::string& anchor,
                     const std::string& extra) {
  // `text` is escaped but `extra` is inserted as it stands, so it must already be well-formed
  // attributes.
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-size=\"" + num(size) + "\" text-anchor=\"" + anchor +
         "\"" + (extra.empty() ? "" : " " + extra) + ">" + svg::escape(text) + "</text>\n";
}

std::string axes_svg(const Frame& f, const std::string& x_title, const std::string& y_title, bool grid) {
  std::string out = "<g class=\"axes\" font-family=\"DejaVu Sans, Liberation Sans, sans-serif\" fill=\"#222\">\n";
  // Allows about one tick per 90 pixels across and 60 up: a frame 760 wide asks for 9, one 420
  // high for 8.
  const std::vector<double> xt = nice_ticks(f.x.lo, f.x.hi, static_cast<int>(f.width / 90) + 1);
  const std::vector<double> yt = nice_ticks(f.y.lo, f.y.hi, static_cast<int>(f.height / 60) + 1);
  // A lone tick has no spacing to measure, so 1 stands in and its label gets no decimals.
  const double xstep = xt.size() > 1 ? xt[1] - xt[0] : 1, ystep = yt.size() > 1 ? yt[1] - yt[0] : 1;
  for (double v : xt) {
    const double x = f.px(v);
    if (grid) {
      out += "<line x1=\"" + num(x) + "\" y1=\"" + num(f.top) + "\" x2=\"" + num(x) + "\" y2=\"" + num(f.top + f.height) +
             "\" stroke=\"#ccc\" stroke-width=\"1\"/>\n";
    }
    out += "<line x1=\"" + num(x) + "\" y1=\"" + num(f.top + f.height) + "\" x2=\"" + num(x) + "\" y2=\"" +
           num(f.top + f.height + 6) + "\" stroke=\"#222\" stroke-width=\"1\"/>\n";
    out += text_svg(x, f.top + f.height + 21, tick_label(v, xstep), 13, "middle");
  }
  for (double v : yt) {
    const double y = f.py(v);
    if (grid) {
      out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(y) + "\" x2=\"" + num(f.left + f.width) + "\" y2=\"" + num(y) +
             "\" stroke=\"#ccc\" stroke-width=\"1\"/>\n";
    }
    out += "<line x1=\"" + num(f.left - 6) + "\" y1=\"" + num(y) + "\" x2=\"" + num(f.left) + "\" y2=\"" + num(y) +
           "\" stroke=\"#222\" stroke-width=\"1\"/>\n";
    out += text_svg(f.left - 9, y + 4.5, tick_label(v, ystep), 13, "end");
  }
  out += "<rect x=\"" + num(f.left) + "\" y=\"" + num(f.top) + "\" width=\"" + num(f.width) + "\" height=\"" +
         num(f.height) + "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.2\"/>\n";
  out += text_svg(f.left + f.width / 2, f.top + f.height + 44, x_title, 15, "middle");
  // The title turns about its own anchor point, so it stays centred on the frame's height and
  // reads upwards.
  const double yx = f.left - 52, yy = f.top + f.height / 2;
  out += text_svg(yx, yy, y_title, 15, "middle", "transform=\"rotate(-90 " + num(yx) + " " + num(yy) + ")\"");
  out += "</g>\n";
  return out;
}

std::string svg_begin(double width, double height, const std::string& title) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width, 0) + "\" height=\"" + num(height, 0) +
         "\" viewBox=\"0 0 " + num(width, 0) + " " + num(height, 0) + "\">\n";
  out += "<title>" + svg::escape(title) + "</title>\n";
  // The white background comes first so that everything added later is painted over it.
  out += "<rect x=\"0\" y=\"0\" width=\"" + num(width, 0) + "\" height=\"" + num(height, 0) + "\" fill=\"white\"/>\n";
  return out;
}

std::string svg_end() { return "</svg>\n"; }

}  // namespace svg::pattern
