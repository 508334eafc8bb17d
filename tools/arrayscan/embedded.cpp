// arrayscan embedded: the embedded element patterns, their average and the isolated
// element in a great-circle cut.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "commands.hpp"
#include "scan_sink.hpp"
#include "svg/charts.hpp"

namespace scan_tool {
namespace {

std::string embedded_picture(const Options& o, const array::PatternCut& cut, const array::EmbeddedPatterns& p) {
  arrayscan::LineChart chart;
  chart.title = "Embedded element patterns, phi = " + fmt(o.phi, 1) + " deg";
  chart.x_label = "theta (deg)";
  chart.y_label = "dB";
  for (float a : cut.angle_deg) chart.x.push_back(a);
  double top = -INFINITY;
  for (float v : p.isolated_db) top = std::max(top, static_cast<double>(v));
  for (const auto& e : p.element_db) for (float v : e) top = std::max(top, static_cast<double>(v));
  chart.y_max = std::ceil(top / 5.0) * 5.0;
  chart.y_min = chart.y_max - 25.0;
  chart.curves.push_back({"isolated element", std::vector<double>(p.isolated_db.begin(), p.isolated_db.end()), {}});
  chart.curves.push_back({"average embedded", std::vector<double>(p.average_db.begin(), p.average_db.end()), {}});
  for (std::size_t k = 0; k < p.elements.size(); ++k) {
    chart.curves.push_back({"element " + std::to_string(p.elements[k]),
                            std::vector<double>(p.element_db[k].begin(), p.element_db[k].end()), {}});
  }
  return arrayscan::line_chart_svg(chart);
}

}  // namespace

void write_embedded(const Options& o, const Inputs& in, const array::PatternCut& cut, const array::EmbeddedPatterns& p) {
  const std::vector<int>& elements = p.elements;
  std::ostringstream csv;
  csv << "theta_deg,isolated_db,average_db";
  for (int e : elements) csv << ",element_" << e << "_db";
  csv << ",isolated_dbi,average_dbi,average_realized_dbi";
  for (int e : elements) csv << ",element_" << e << "_dbi,element_" << e << "_realized_dbi";
  csv << '\n';
  for (std::size_t d = 0; d < cut.angle_deg.size(); ++d) {
    csv << fmt(cut.angle_deg[d], 3) << ',' << fmt(p.isolated_db[d], 3) << ',' << fmt(p.average_db[d], 3);
    for (std::size_t k = 0; k < elements.size(); ++k) csv << ',' << fmt(p.element_db[k][d], 3);
    csv << ',' << fmt(p.isolated_dbi[d], 3) << ',' << fmt(p.average_dbi[d], 3) << ',' << fmt(p.average_realized_dbi[d], 3);
    for (std::size_t k = 0; k < elements.size(); ++k)
      csv << ',' << fmt(p.element_dbi[k][d], 3) << ',' << fmt(p.element_realized_dbi[k][d], 3);
    csv << '\n';
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  if (!o.svg.empty()) write_out(o.svg, embedded_picture(o, cut, p));
  std::fprintf(text_out(o), "arrayscan: embedded patterns of %zu element(s) and their average over %d, %zu directions\n",
              elements.size(), in.layout.size(), cut.angle_deg.size());
}

int embedded(const Options& o, const Inputs& in) {
  const ScanDirections none;  // one cut for the array, whatever the scan
  const study::Study s = study_of(o, in, {});
  ScanSink sink(o, in, none);
  study::embedded_patterns_of_study(analysis_inputs(s, in), sink);
  sink.finish();
  return tools::kExitOk;
}

}  // namespace scan_tool
