// Principal cuts as curves of level (dB) against the stepped angle, levels below the
// bottom of the scale drawn on the bottom edge as a plotter would, each cut's peak marked.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "svg.hpp"
#include "text_metrics.hpp"
#include "pattern_plots.hpp"
#include "plot_frame.hpp"

namespace svg::pattern {
namespace {

using svg::num;

// Draws one quantity of the points, chosen by `value`, so the level panel and the phase panel
// share this code. Points are joined in the order of the listing, without sorting by angle.
std::string polyline(const Frame& f, const std::vector<CutPoint>& pts, double shift, double (*value)(const CutPoint&),
                     const std::string& stroke) {
  std::string out = "<polyline fill=\"none\" " + stroke + " stroke-width=\"1.8\" stroke-linejoin=\"round\" points=\"";
  for (std::size_t i = 0; i < pts.size(); ++i) {
    // The shift comes off before the clamp because the frame's y range is in shifted levels. On a
    // scale from -40 to 0, a level of -62 is drawn at -40.
    const double v = std::clamp(value(pts[i]) - shift, f.y.lo, f.y.hi);
    if (i) out += ' ';
    out += num(f.px(pts[i].angle));
    out += ',';
    out += num(f.py(v));
  }
  return out + "\"/>\n";
}

double level(const CutPoint& p) { return p.db; }
double phase(const CutPoint& p) { return p.phase; }

// The title, what the listing holds and the peak of them all (when any field was found).
std::string heading_svg(const std::vector<Cut>& cuts, const std::string& title, double left,
                        std::optional<double> peak) {
  std::string out = "<g font-family=\"DejaVu Sans, Liberation Sans, sans-serif\" fill=\"#222\">\n";
  out += text_svg(left, 30, title, 17, "start", "font-weight=\"bold\"");
  if (cuts.size() == 1) {
    const Cut& c = cuts[0];
    std::string line = c.heading.empty() ? "Principal cut" : "Cut at " + c.heading;
    line += " (" + std::to_string(c.points.size()) + " points)";
    out += text_svg(left, 52, line, 13, "start");
  } else {
    out += text_svg(left, 52, std::to_string(cuts.size()) + " cuts", 13, "start");
  }
  if (peak) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Peak %.2f dB", *peak);
    out += text_svg(left, 72, buf, 13, "start");
  }
  out += "</g>\n";
  return out;
}

// One cut's curve with its peak marked, and its line of the legend when there are several.
std::string trace_svg(const Frame& f, const Cut& c, std::size_t k, bool legend, double shift) {
  const std::string colour = svg::trace_colour(k);
  std::string out;
  out += polyline(f, c.points, shift, level, svg::trace_stroke(k));
  // The peak of this cut.
  const auto best = std::max_element(c.points.begin(), c.points.end(), [](const CutPoint& a, const CutPoint& b) { return a.db < b.db; });
  // `best` is read without a check, so the cut must hold at least one point; read_cuts drops empty
  // cuts. A cut that lies wholly at the floor gets no ring and no note.
  if (best->db > kFloorDb) {
    // The ring takes the same shift and clamp as the curve, so it sits on the line even when the
    // peak is above a top given by the user.
    const double cx = f.px(best->angle), cy = f.py(std::clamp(best->db - shift, f.y.lo, f.y.hi));
    out += "<circle class=\"peak\" cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"5\" fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"2\"/>\n";
    char buf[80];
    // The note prints the level as listed, before the shift, also when the axis is relative to the
    // peak.
    std::snprintf(buf, sizeof buf, "%.2f dB at %.2f", best->db, best->angle);
    // The note stands right of the peak, or left of it where it would leave the frame.
    const bool right = cx + 8 + svg::text_width(buf, 12) <= f.left + f.width;
    out += text_svg(right ? cx + 8 : cx - 8, cy - 8, buf, 12, right ? "start" : "end",
                    "fill=\"" + colour + "\" font-family=\"DejaVu Sans, sans-serif\"");
  }
  if (legend) {
    // Legend lines are 18 apart and start below the heading's last line at 72: cut 0 at 96, cut 1
    // at 114. cuts_svg moves the frame down by 18 for each cut to make this room, so the two must
    // change together.
    const double ly = 78 + 18.0 * static_cast<double>(k + 1);
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(f.left + 30) + "\" y2=\"" + num(ly - 4) +
           "\" " + svg::trace_stroke(k) + " stroke-width=\"2\"/>\n";
    const std::string name = c.heading.empty() ? "cut " + std::to_string(k + 1) : c.heading;
    out += text_svg(f.left + 38, ly, name + " (" + std::to_string(c.points.size()) + " points)", 13, "start",
                    "font-family=\"DejaVu Sans, sans-serif\"");
  }
  return out;
}

}  // namespace

// Scans all cuts for the angle range and the common peak, fixes the scale and the page size from
// them, then writes the elements from back to front.
std::string cuts_svg(const CutListing& listing, const PlotOptions& o) {
  // The first cut and its first point are read unchecked, so the listing must not be empty;
  // read_cuts throws rather than return such a listing. Starting the peak at the floor lets
  // has_field tell whether any point rose above it.
  double amin = listing.cuts[0].points[0].angle, amax = amin, peak = kFloorDb;
  for (const Cut& c : listing.cuts) {
    for (const CutPoint& p : c.points) {
      amin = std::min(amin, p.angle);
      amax = std::max(amax, p.angle);
      if (p.db > kFloorDb) peak = std::max(peak, p.db);
    }
  }
  // With a single angle the x range would have no width and Frame::px would divide by zero, so it
  // is widened: 30 alone becomes 29 to 31.
  if (!(amax > amin)) {
    amin -= 1;
    amax += 1;
  }
  const bool has_field = peak > kFloorDb;
  const double shift = o.relative && has_field ? peak : 0.0;
  // Without a given top, the scale ends at a multiple of 5 that leaves at least 1 dB above the
  // peak: 12.3 gives 15 and 14.5 gives 20. A relative plot has its peak at 0 and so ends at 5.
  const double top = o.top_db ? *o.top_db : (has_field ? std::ceil((peak - shift + 1.0) / 5.0) * 5.0 : 0.0);

  Frame f;
  f.left = 90;
  f.top = 100 + 18.0 * static_cast<double>(listing.cuts.size() > 1 ? listing.cuts.size() : 0);
  f.width = 760;
  f.height = 420;
  f.x = {amin, amax};
  f.y = {top - o.range_db, top};
  // The phase panel copies the frame to keep the same angle axis. The gap of 80 holds the upper
  // panel's tick numbers and its axis title, which axes_svg puts 44 below the frame.
  Frame ph = f;
  ph.top = f.top + f.height + 80;
  ph.height = 220;
  ph.y = {-180, 180};
  // The page is as wide as the frame, or as the longest line of the heading and legend.
  double widest = svg::text_width(o.title, 17, true);
  for (std::size_t k = 0; k < listing.cuts.size(); ++k) {
    const Cut& c = listing.cuts[k];
    const std::string name = c.heading.empty() ? "cut " + std::to_string(k + 1) : c.heading;
    // The name, the count and the offset of 38 repeat what trace_svg writes in the legend; a
    // change there must be made here too, or the page width no longer fits the text.
    widest = std::max(widest, 38 + svg::text_width(name + " (" + std::to_string(c.points.size()) + " points)", 13));
  }
  const double page_w = std::max(f.left + f.width + 40, f.left + widest + 20), page_h = (o.phase ? ph.top + ph.height : f.top + f.height) + 70;

  // The axis names the stepped angle only if all cuts agree on it; one differing cut clears the
  // name and the title falls back to "Angle".
  std::string stepped = listing.cuts[0].stepped;
  for (const Cut& c : listing.cuts)
    if (c.stepped != stepped) stepped.clear();
  const std::string x_title = stepped.empty() ? "Angle (deg)" : stepped + " (deg)";

  // SVG paints later elements over earlier ones, so the axes with their grid come before the
  // curves.
  std::string out = svg_begin(page_w, page_h, o.title);
  out += heading_svg(listing.cuts, o.title, f.left, has_field ? std::optional<double>(peak) : std::nullopt);
  out += axes_svg(f, x_title, o.relative ? "Level (dB rel. peak)" : "Level (dB)", true);
  for (std::size_t k = 0; k < listing.cuts.size(); ++k)
    out += trace_svg(f, listing.cuts[k], k, listing.cuts.size() > 1, shift);
  if (o.phase) {
    out += axes_svg(ph, x_title, "Phase (deg)", true);
    // Phases take no shift, since the peak level has no bearing on them. The stroke index k
    // matches the level panel, so a cut looks the same in both.
    for (std::size_t k = 0; k < listing.cuts.size(); ++k) out += polyline(ph, listing.cuts[k].points, 0.0, phase, svg::trace_stroke(k));
  }
  out += svg_end();
  return out;
}

}  // namespace svg::pattern
