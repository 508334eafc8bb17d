#include "study/embedded_chart.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "svg/charts.hpp"

namespace study {

std::string embedded_patterns_svg(const std::string& phi_text, const array::PatternCut& cut,
                                  const array::EmbeddedPatterns& p, const std::string& element) {
  svg::LineChart chart;
  chart.title = "Embedded element patterns (gain), phi = " + phi_text + " deg";
  if (!element.empty()) chart.title += ", " + element;
  chart.x_label = "theta (deg)";
  chart.y_label = "Gain (dBi)";
  chart.x.assign(cut.angle_deg.begin(), cut.angle_deg.end());
  chart.curves.push_back({"isolated element", std::vector<double>(p.isolated_dbi.begin(), p.isolated_dbi.end()), {}});
  chart.curves.push_back({"average embedded", std::vector<double>(p.average_dbi.begin(), p.average_dbi.end()), {}});
  // An average over a sample of the elements shows its 95 % confidence interval.
  if (p.sampled) {
    chart.title += ", average of " + std::to_string(p.sampled->drawn) + " of " +
                   std::to_string(p.sampled->population) + " elements";
    chart.curves.push_back({"average, 95% interval, low", std::vector<double>(p.sampled->low_dbi.begin(), p.sampled->low_dbi.end()), {}});
    chart.curves.push_back({"average, 95% interval, high", std::vector<double>(p.sampled->high_dbi.begin(), p.sampled->high_dbi.end()), {}});
  }
  for (std::size_t k = 0; k < p.elements.size(); ++k)
    chart.curves.push_back({"element " + std::to_string(p.elements[k]),
                            std::vector<double>(p.element_dbi[k].begin(), p.element_dbi[k].end()), {}});
  // From the top of the patterns (rounded up to 5 dB) down to their lowest level (rounded
  // down to 5 dB) or kEmbeddedChartRangeDb, whichever is less: no empty band below the
  // curves, and nulls deeper than the range drawn on the bottom edge.
  double top = -INFINITY, bottom = INFINITY;
  for (const svg::Curve& c : chart.curves)
    for (double v : c.y)
      if (v > -240.0) top = std::max(top, v), bottom = std::min(bottom, v);
  if (!std::isfinite(top)) top = bottom = 0.0;
  chart.y_max = std::ceil(top / 5.0) * 5.0;
  chart.y_min = std::max(chart.y_max - kEmbeddedChartRangeDb, std::min(chart.y_max - 5.0, std::floor(bottom / 5.0) * 5.0));
  return svg::line_chart_svg(chart);
}

}  // namespace study
