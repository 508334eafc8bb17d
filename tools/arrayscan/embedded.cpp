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

// The CSV comes from the finished table, while the picture and the summary line are made from the
// cut and the patterns themselves. Either file is skipped when its name is empty; the summary line
// is printed in both cases.
void write_embedded(const Options& o, const Inputs& in, const array::PatternCut& cut, const array::EmbeddedPatterns& p,
                    const study::Table& table, const CsvOf& csv_of) {
  const std::vector<int>& elements = p.elements;
  if (!o.csv.empty()) write_out(o.csv, csv_of(table));
  if (!o.svg.empty()) write_out(o.svg, study::embedded_patterns_svg(fmt(o.phi, 1), cut, p, element_title(o)));
  // When sampled is set, the average rests on the drawn elements only, so the line calls it an
  // estimate and gives both counts, for example 200 of 5000.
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
  // The empty scan list matches the empty directions given to the sink.
  const study::Study s = study_of(o, in, {});
  ScanSink sink(o, in, none, s);
  run_command(o, s, sink);
  return tools::kExitOk;
}

}  // namespace scan_tool
