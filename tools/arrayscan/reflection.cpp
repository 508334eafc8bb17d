// arrayscan reflection: the active reflection of every element against scan, along a cut
// or over the u-v disk.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "commands.hpp"
#include "scan_sink.hpp"
#include "svg/charts.hpp"

namespace scan_tool {
namespace {

// The picture of the map: the worst element (sharp rises marked), the centre element and
// the average over the elements.
std::string map_picture(const Options& o, const Inputs& in, const array::UvGrid& grid,
                        std::span<const array::ReflectionSummary> map, const std::vector<bool>& sharp) {
  // Entry k of each column belongs to grid point k, because the summaries were collected in the
  // order of grid.scans; grid.u, grid.v and sharp are indexed the same way.
  std::vector<float> worst, mid, avg;
  for (const auto& r : map) worst.push_back(r.worst), mid.push_back(r.centre), avg.push_back(r.average);
  std::vector<svg::UvMap> maps(3);
  const char* titles[] = {"worst element", "centre element", "average over elements"};
  const std::vector<float>* values[] = {&worst, &mid, &avg};
  for (int m = 0; m < 3; ++m) {
    // The marks were found from the worst element's values, so the other two maps get an empty
    // mark list.
    maps[m] = {titles[m], grid.n, grid.u, grid.v, *values[m], m == 0 ? sharp : std::vector<bool>{}, {}};
  }
  return svg::uv_maps_svg(
      "Active reflection |Gamma| over the scan (u-v) disk, " + std::to_string(in.elements) + " elements" +
          element_title_suffix(o),
      maps, 0.0,
      1.0, "|Gamma|", o.scan_limit);
}

// The curves of a cut against theta: the worst element, the centre element, the average
// and the elements of --elements.
struct CutCurves {
  std::vector<double> worst, mid, avg;
  // chosen[k][s] is the element numbered elements[k] at scan s; the outer index follows the
  // option's list, not the element number.
  std::vector<std::vector<double>> chosen;
};

// cut_phi is set whenever this runs: cut_or_map refuses a command that has neither a map nor a
// cut, and a map takes the other branch in ScanSink::finish.
std::string cut_picture(const Options& o, const ScanDirections& d, int centre, const CutCurves& c,
                        const std::vector<bool>& sharp) {
  svg::LineChart chart;
  chart.title = "Active reflection against scan, phi = " + fmt(*o.cut_phi, 1) + " deg" + element_title_suffix(o);
  chart.x_label = "scan theta (deg)";
  chart.y_label = "|Gamma| (ratio)";
  chart.x = d.angle;
  // The axis is fixed whatever the data; an active reflection can exceed 1 when coupling feeds
  // more power back than the element sends, and such points lie beyond the axis.
  chart.y_min = 0.0;
  chart.y_max = 1.0;
  chart.curves.push_back({"worst element", c.worst, sharp});
  chart.curves.push_back({"centre element " + std::to_string(centre), c.mid, {}});
  chart.curves.push_back({"average", c.avg, {}});
  for (std::size_t k = 0; k < o.elements.size(); ++k) {
    chart.curves.push_back({"element " + std::to_string(o.elements[k]), c.chosen[k], {}});
  }
  return svg::reflection_views_svg(chart);
}

}  // namespace

// The table is taken by value because the map's own columns are added to it here; its rows must
// already be one per grid point, in grid order.
void write_reflection_map(const Options& o, const Inputs& in, const ScanDirections& d,
                          std::span<const array::ReflectionSummary> map, study::Table table, const CsvOf& csv_of) {
  const array::UvGrid& grid = d.grid;
  std::vector<float> worst;
  for (const auto& r : map) worst.push_back(r.worst);
  const std::vector<bool> sharp = array::sharp_rises_on_grid(grid, worst, static_cast<float>(o.sharp.value_or(5.0)));
  // arraystudy's summary columns, then the map's own: where on the disk, and the marks.
  table.add<float>("u").assign(grid.u.begin(), grid.u.end());
  table.add<float>("v").assign(grid.v.begin(), grid.v.end());
  std::vector<int>& rise = table.add<int>("sharp_rise");
  int marked = 0;
  std::size_t peak = 0;
  // The strict comparison keeps the first of equal peaks: worst values 0.4, 0.7, 0.7 leave peak at
  // 1. The map must hold at least one direction, since the summary line reads map[peak].
  for (std::size_t k = 0; k < map.size(); ++k) {
    rise.push_back(sharp[k] ? 1 : 0);
    marked += sharp[k] ? 1 : 0;
    if (map[k].worst > map[peak].worst) peak = k;
  }
  if (!o.csv.empty()) write_out(o.csv, csv_of(table));
  if (!o.svg.empty()) write_out(o.svg, map_picture(o, in, grid, map, sharp));
  std::fprintf(text_out(o), "arrayscan: %zu scan directions; worst |Gamma| %.3f (VSWR %.2f) at theta %.1f, phi %.1f, element %d; "
              "%d directions of sharp rise marked\n",
              map.size(), map[peak].worst, array::vswr(map[peak].worst), grid.scans[peak].theta_deg,
              grid.scans[peak].phi_deg, map[peak].worst_element, marked);
}

void write_reflection_cut(const Options& o, const Inputs& in, const ScanDirections& d, int centre,
                          std::span<const numeric::Complex> gamma, const study::Table& table, const CsvOf& csv_of) {
  const int n = in.elements;
  // gamma is flat, direction by direction, with elements numbered from 1: with n = 4, scan 2 and
  // element 3 are at 2 * 4 + 2 = 10. Nothing is range-checked here, so centre and the chosen
  // elements must lie in 1 to n.
  const auto at = [&](std::size_t s, int m) { return gamma[s * static_cast<std::size_t>(n) + static_cast<std::size_t>(m - 1)]; };
  CutCurves c;
  c.chosen.resize(o.elements.size());
  for (std::size_t s = 0; s < d.scans.size(); ++s) {
    // The average is of the moduli, not of the complex values, so reflections of opposite phase do
    // not cancel: moduli 0.2, 0.6 and 0.4 give worst 0.6 and average 0.4.
    double w = 0, sum = 0;
    for (int m = 1; m <= n; ++m) {
      const numeric::Complex g = at(s, m);
      const float a = numeric::modulus(g);
      w = std::max(w, static_cast<double>(a));
      sum += a;
    }
    c.worst.push_back(w);
    c.avg.push_back(sum / n);
    c.mid.push_back(numeric::modulus(at(s, centre)));
    for (std::size_t k = 0; k < o.elements.size(); ++k) c.chosen[k].push_back(numeric::modulus(at(s, o.elements[k])));
  }
  if (!o.csv.empty()) write_out(o.csv, csv_of(table));
  const std::vector<float> worst_f(c.worst.begin(), c.worst.end());
  const std::vector<float> angle_f(d.angle.begin(), d.angle.end());
  // The default threshold is 0.02 here and 5.0 on the map: the two detectors are separate
  // functions, yet o.sharp replaces the default of either.
  const std::vector<bool> sharp = array::sharp_rises_along_cut(angle_f, worst_f, static_cast<float>(o.sharp.value_or(0.02)));
  if (!o.svg.empty()) write_out(o.svg, cut_picture(o, d, centre, c, sharp));
  const std::size_t peak = static_cast<std::size_t>(std::max_element(c.worst.begin(), c.worst.end()) - c.worst.begin());
  const auto marked = std::count(sharp.begin(), sharp.end(), true);
  std::fprintf(text_out(o), "arrayscan: %zu scan angles x %d elements; worst |Gamma| %.3f (VSWR %.2f) at theta %.1f; "
              "%d sharp rises marked\n",
              d.scans.size(), n, c.worst[peak], array::vswr(static_cast<float>(c.worst[peak])), d.angle[peak],
              static_cast<int>(marked));
}

int reflection(const Options& o, const Inputs& in) {
  // The sink keeps references to o, in, d and s, so all four must outlive it. The study takes its
  // directions from d.scans, which lets the writers pair result k with d's entry k.
  const ScanDirections d = cut_or_map(o);
  const study::Study s = study_of(o, in, d.scans);
  ScanSink sink(o, in, d, s);
  run_command(o, s, sink);
  return tools::kExitOk;
}

}  // namespace scan_tool
