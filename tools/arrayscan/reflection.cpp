// arrayscan reflection: the active reflection of every element against scan, along a cut
// or over the u-v disk.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "commands.hpp"
#include "svg/charts.hpp"

namespace scan_tool {
namespace {

// Worst, centre and average |Gamma| over the u-v disk on an N x N grid.
int reflection_map(const Options& o, const Inputs& in, const array::ReflectionOptions& ro, int centre) {
  const array::UvGrid grid = array::visible_uv_grid(o.map);
  const auto map = array::active_reflection_summary(in.layout, *in.network, grid.scans, ro, centre);
  std::vector<float> worst, mid, avg;
  for (const auto& r : map) worst.push_back(r.worst), mid.push_back(r.centre), avg.push_back(r.average);
  const float slope = static_cast<float>(o.sharp.value_or(5.0));
  const std::vector<bool> sharp = array::sharp_rises_on_grid(grid, worst, slope);
  std::ostringstream csv;
  csv << "u,v,theta_deg,phi_deg,worst_abs_gamma,worst_element,centre_abs_gamma,average_abs_gamma,worst_vswr,sharp_rise\n";
  int marked = 0;
  std::size_t peak = 0;
  for (std::size_t k = 0; k < map.size(); ++k) {
    csv << fmt(grid.u[k]) << ',' << fmt(grid.v[k]) << ',' << fmt(grid.scans[k].theta_deg, 3) << ','
        << fmt(grid.scans[k].phi_deg, 3) << ',' << fmt(map[k].worst, 5) << ',' << map[k].worst_element << ','
        << fmt(map[k].centre, 5) << ',' << fmt(map[k].average, 5) << ',' << fmt(array::vswr(map[k].worst), 3) << ','
        << (sharp[k] ? 1 : 0) << '\n';
    marked += sharp[k] ? 1 : 0;
    if (map[k].worst > map[peak].worst) peak = k;
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  if (!o.svg.empty()) {
    std::vector<arrayscan::UvMap> maps(3);
    const char* titles[] = {"worst element", "centre element", "average over elements"};
    const std::vector<float>* values[] = {&worst, &mid, &avg};
    for (int m = 0; m < 3; ++m) {
      maps[m] = {titles[m], grid.n, grid.u, grid.v, *values[m], m == 0 ? sharp : std::vector<bool>{}, {}};
    }
    write_out(o.svg, arrayscan::uv_maps_svg("Active reflection |Gamma| over the scan (u-v) disk, " +
                                                std::to_string(in.layout.size()) + " elements",
                                            maps, 0.0, 1.0, "|Gamma|"));
  }
  std::fprintf(text_out(o), "arrayscan: %zu scan directions; worst |Gamma| %.3f (VSWR %.2f) at theta %.1f, phi %.1f, element %d; "
              "%d directions of sharp rise marked\n",
              map.size(), map[peak].worst, array::vswr(map[peak].worst), grid.scans[peak].theta_deg,
              grid.scans[peak].phi_deg, map[peak].worst_element, marked);
  return tools::kExitOk;
}

// Every element's Gamma along the cut in the plane --cut PHI.
int reflection_cut(const Options& o, const Inputs& in, const array::ReflectionOptions& ro, int centre) {
  if (!o.cut_phi) throw tools::UsageError("reflection needs --cut PHI or --map N");
  const std::vector<double> th = o.theta.value_or(std::vector<double>{0.0, 80.0, 1.0});
  std::vector<array::ScanAngle> scans;
  std::vector<double> angle;
  const int npt = static_cast<int>((th[1] - th[0]) / th[2] + 1.4);
  if (npt < 1 || npt > 2401) throw tools::UsageError("--theta gives " + std::to_string(npt) + " points; 1 to 2401 are taken");
  for (int k = 0; k < npt; ++k) {
    const double t = th[0] + k * th[2];
    angle.push_back(t);
    scans.push_back({static_cast<float>(std::fabs(t)), static_cast<float>(t < 0 ? *o.cut_phi + 180.0 : *o.cut_phi)});
  }
  const array::ReflectionSweep sweep = array::active_reflection(in.layout, *in.network, scans, ro);
  std::ostringstream csv;
  csv << "theta_deg,phi_deg,element,re_gamma,im_gamma,abs_gamma,vswr\n";
  std::vector<double> worst, mid, avg;
  std::vector<std::vector<double>> chosen(o.elements.size());
  for (std::size_t s = 0; s < scans.size(); ++s) {
    double w = 0, sum = 0;
    for (int m = 1; m <= sweep.elements; ++m) {
      const numeric::Complex g = sweep.at(s, m);
      const float a = numeric::modulus(g);
      w = std::max(w, static_cast<double>(a));
      sum += a;
      csv << fmt(angle[s], 3) << ',' << fmt(*o.cut_phi, 3) << ',' << m << ',' << fmt(g.re, 6) << ',' << fmt(g.im, 6)
          << ',' << fmt(a, 6) << ',' << fmt(array::vswr(a), 4) << '\n';
    }
    worst.push_back(w);
    avg.push_back(sum / sweep.elements);
    mid.push_back(numeric::modulus(sweep.at(s, centre)));
    for (std::size_t k = 0; k < o.elements.size(); ++k) chosen[k].push_back(numeric::modulus(sweep.at(s, o.elements[k])));
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  const std::vector<float> worst_f(worst.begin(), worst.end());
  std::vector<float> angle_f(angle.begin(), angle.end());
  const std::vector<bool> sharp = array::sharp_rises_along_cut(angle_f, worst_f, static_cast<float>(o.sharp.value_or(0.02)));
  if (!o.svg.empty()) {
    arrayscan::LineChart chart;
    chart.title = "Active reflection against scan, phi = " + fmt(*o.cut_phi, 1) + " deg";
    chart.x_label = "scan theta (deg)";
    chart.y_label = "|Gamma| (ratio)";
    chart.x = angle;
    chart.y_min = 0.0;
    chart.y_max = 1.0;
    chart.curves.push_back({"worst element", worst, sharp});
    chart.curves.push_back({"centre element " + std::to_string(centre), mid, {}});
    chart.curves.push_back({"average", avg, {}});
    for (std::size_t k = 0; k < o.elements.size(); ++k) {
      chart.curves.push_back({"element " + std::to_string(o.elements[k]), chosen[k], {}});
    }
    write_out(o.svg, arrayscan::line_chart_svg(chart));
  }
  std::size_t peak = 0;
  for (std::size_t s = 0; s < worst.size(); ++s) if (worst[s] > worst[peak]) peak = s;
  int marked = 0;
  for (bool b : sharp) marked += b ? 1 : 0;
  std::fprintf(text_out(o), "arrayscan: %zu scan angles x %d elements; worst |Gamma| %.3f (VSWR %.2f) at theta %.1f; "
              "%d sharp rises marked\n",
              scans.size(), sweep.elements, worst[peak], array::vswr(static_cast<float>(worst[peak])), angle[peak], marked);
  return tools::kExitOk;
}

}  // namespace

int reflection(const Options& o, const Inputs& in) {
  array::ReflectionOptions ro;
  ro.reference.value = o.reference;
  ro.threads = o.threads;
  const int centre = array::centre_element(in.layout);
  if (o.map > 0) return reflection_map(o, in, ro, centre);
  return reflection_cut(o, in, ro, centre);
}

}  // namespace scan_tool
