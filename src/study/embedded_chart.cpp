#include "study/embedded_chart.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "svg/charts.hpp"

namespace study {

std::string embedded_patterns_svg(const std::string& phi_text, const array::PatternCut& cut,
                                  const array::EmbeddedPatterns& p) {
  arrayscan::LineChart chart;
  chart.title = "Embedded element patterns, phi = " + phi_text + " deg";
  chart.x_label = "theta (deg)";
  chart.y_label = "dB";
  chart.x.assign(cut.angle_deg.begin(), cut.angle_deg.end());
  double top = -INFINITY;
  for (float v : p.isolated_db) top = std::max(top, static_cast<double>(v));
  for (const std::vector<float>& each : p.element_db)
    for (float v : each) top = std::max(top, static_cast<double>(v));
  chart.y_max = std::ceil(top / 5.0) * 5.0;
  chart.y_min = chart.y_max - kEmbeddedChartRangeDb;
  chart.curves.push_back({"isolated element", std::vector<double>(p.isolated_db.begin(), p.isolated_db.end()), {}});
  chart.curves.push_back({"average embedded", std::vector<double>(p.average_db.begin(), p.average_db.end()), {}});
  for (std::size_t k = 0; k < p.elements.size(); ++k)
    chart.curves.push_back({"element " + std::to_string(p.elements[k]),
                            std::vector<double>(p.element_db[k].begin(), p.element_db[k].end()), {}});
  return arrayscan::line_chart_svg(chart);
}

}  // namespace study
