// arrayscan embedded: the embedded element patterns, their average and the isolated
// element in a great-circle cut.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "commands.hpp"
#include "scan_sink.hpp"
#include "study/embedded_chart.hpp"
#include "study/sampled_average_columns.hpp"

namespace scan_tool {

void write_embedded(const Options& o, const Inputs& in, const array::PatternCut& cut, const array::EmbeddedPatterns& p) {
  const std::vector<int>& elements = p.elements;
  std::ostringstream csv;
  csv << csv_note(o, "embedded element patterns");
  if (p.sampled) csv << "# " << study::sampled_average_note(*p.sampled).substr(2) << '\n';
  csv << "theta_deg,isolated_db,average_db";
  for (int e : elements) csv << ",element_" << e << "_db";
  csv << ",isolated_dbi,average_dbi,average_realized_dbi";
  for (int e : elements) csv << ",element_" << e << "_dbi,element_" << e << "_realized_dbi";
  if (p.sampled) csv << ',' << study::kSampledAverageColumns;
  csv << '\n';
  for (std::size_t d = 0; d < cut.angle_deg.size(); ++d) {
    csv << fmt(cut.angle_deg[d], 3) << ',' << fmt(p.isolated_db[d], 3) << ',' << fmt(p.average_db[d], 3);
    for (std::size_t k = 0; k < elements.size(); ++k) csv << ',' << fmt(p.element_db[k][d], 3);
    csv << ',' << fmt(p.isolated_dbi[d], 3) << ',' << fmt(p.average_dbi[d], 3) << ',' << fmt(p.average_realized_dbi[d], 3);
    for (std::size_t k = 0; k < elements.size(); ++k)
      csv << ',' << fmt(p.element_dbi[k][d], 3) << ',' << fmt(p.element_realized_dbi[k][d], 3);
    if (p.sampled) {
      std::vector<float> sampled;
      study::append_sampled_average(*p.sampled, d, sampled);
      csv << ',' << fmt(sampled[0], 6);  // the standard error over the estimate, a ratio
      for (std::size_t i = 1; i < sampled.size(); ++i) csv << ',' << fmt(sampled[i], 3);
    }
    csv << '\n';
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  if (!o.svg.empty()) write_out(o.svg, study::embedded_patterns_svg(fmt(o.phi, 1), cut, p, element_title(o)));
  if (p.sampled)
    std::fprintf(text_out(o),
                 "arrayscan: embedded patterns of %zu element(s) and their average estimated from %d of %d, %zu "
                 "directions\n",
                 elements.size(), p.sampled->drawn, in.elements, cut.angle_deg.size());
  else
    std::fprintf(text_out(o), "arrayscan: embedded patterns of %zu element(s) and their average over %d, %zu directions\n",
                 elements.size(), in.elements, cut.angle_deg.size());
}

int embedded(const Options& o, const Inputs& in) {
  const ScanDirections none;  // one cut for the array, whatever the scan
  const study::Study s = study_of(o, in, {});
  ScanSink sink(o, in, none, s);
  run_command(o, s, sink);
  return tools::kExitOk;
}

}  // namespace scan_tool
