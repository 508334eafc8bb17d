// arrayscan figures and montecarlo: the figures of the beam of each scan direction, with
// the realized gain from the power balance at the ports, and their distribution over
// trials of failures and random errors.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "commands.hpp"
#include "scan_sink.hpp"
#include "study/csv_table.hpp"
#include "study/figure_tables.hpp"
#include "svg/charts.hpp"

namespace scan_tool {
namespace {

// A figure that may have no value: the text's "none", or the CSV's empty field.
std::string text_or_none(double v, int decimals) { return std::isnan(v) ? "none" : fmt(v, decimals); }

// A beam with no lobe besides the main one (a lone element) has no sidelobe and no
// direction of one: the CSV says -Infinity with empty direction fields, as arraystudy's does.
bool has_sidelobe(const array::BeamFigures& f) { return std::isfinite(f.sidelobe.level_db); }

std::string lobes_text(const array::BeamFigures& f) {
  if (f.grating_lobes.empty()) return "none";
  std::string s;
  for (const auto& g : f.grating_lobes) {
    if (!s.empty()) s += "; ";
    s += "theta " + fmt(g.theta_deg, 1) + " phi " + fmt(g.phi_deg, 1);
  }
  return s;
}

}  // namespace

void print_figures(const Options& o, const array::BeamFigures& f) {
  std::FILE* out = text_out(o);
  const array::ScanAngle& scan = f.scan;
  std::fprintf(out, "Scan theta %.2f phi %.2f\n", scan.theta_deg, scan.phi_deg);
  std::fprintf(out, "  directivity        %8.2f dBi   (hemisphere rule %d x %d nodes)\n", f.directivity_db, f.theta_nodes,
               f.phi_nodes);
  std::fprintf(out, "  realized gain      %8s dBi   (accepted share of the available power %s)\n",
               text_or_none(f.realized_gain_db, 2).c_str(), text_or_none(f.accepted_share.value_or(NAN), 4).c_str());
  std::fprintf(out, "  coupled efficiency %8.2f dB    (D times it %.2f dBi; not a gain)\n", 10.0 * std::log10(f.efficiency),
               f.directivity_efficiency_db);
  std::fprintf(out, "  half-power width   %8s deg in the plane of scan, %s deg across\n",
               text_or_none(f.beamwidth_deg[0], 2).c_str(), text_or_none(f.beamwidth_deg[1], 2).c_str());
  if (has_sidelobe(f)) {
    std::fprintf(out, "  peak sidelobe      %8.2f dB at theta %.1f phi %.1f (planes: %.2f, %.2f dB)\n", f.sidelobe.level_db,
                 f.sidelobe.theta_deg, f.sidelobe.phi_deg, f.plane_sidelobe[0].level_db, f.plane_sidelobe[1].level_db);
  } else {
    std::fprintf(out, "  peak sidelobe      %8s (no lobe besides the main beam)\n", "none");
  }
  std::fprintf(out, "  grating lobes      %s\n", lobes_text(f).c_str());
  if (f.grating_onset_deg) {
    std::fprintf(out, "  first grating lobe enters at scan theta %.2f deg in the plane phi %.1f\n",
                 *f.grating_onset_deg, scan.phi_deg);
  } else {
    std::fprintf(out, "  first grating lobe enters at scan theta none before 90 deg in the plane phi %.1f\n", scan.phi_deg);
  }
}

namespace {

void montecarlo_picture(const Options& o, const array::MonteCarloResult& r) {
  // Cumulative distributions: the share of trials at or below each value.
  std::vector<double> sll, change;
  for (const auto& t : r.trials) sll.push_back(t.sidelobe_db), change.push_back(t.realized_gain_db - r.nominal.realized_gain_db);
  std::sort(sll.begin(), sll.end());
  std::sort(change.begin(), change.end());
  svg::LineChart chart;
  chart.title = "Monte-Carlo, " + std::to_string(o.trials) + " trials: share of trials at or below" + element_title_suffix(o);
  chart.x_label = "share of trials";
  chart.y_label = "dB";
  for (std::size_t k = 0; k < sll.size(); ++k) chart.x.push_back((k + 0.5) / static_cast<double>(sll.size()));
  chart.curves.push_back({"peak sidelobe (dB)", sll, {}});
  chart.curves.push_back({"realized gain change (dB)", change, {}});
  write_out(o.svg, svg::line_chart_svg(chart));
}

}  // namespace

int figures(const Options& o, const Inputs& in) {
  const ScanDirections d{o.scans, {}, {}};
  const study::Study s = study_of(o, in, d.scans);
  // The network's passivity and power come first, as the study layer checks them.
  ScanSink sink(o, in, d, s);
  run_command(o, s, sink);
  return tools::kExitOk;
}

void write_montecarlo(const Options& o, const study::Study& s, int n, std::size_t k, const array::MonteCarloResult& r) {
  const array::ScanAngle scan{s.scan.directions[k].theta, s.scan.directions[k].phi};
  auto line = [&o](const char* name, const array::Distribution& d) {
    std::fprintf(text_out(o), "  %-26s mean %8.3f  sd %6.3f  min %8.3f  10%% %8.3f  median %8.3f  90%% %8.3f  max %8.3f\n", name,
                 d.mean, d.sd, d.min, d.p10, d.median, d.p90, d.max);
  };
  std::fprintf(text_out(o), "Monte-Carlo, %d trials at scan theta %.2f phi %.2f (seed %llu)\n", o.trials, scan.theta_deg,
               scan.phi_deg, static_cast<unsigned long long>(o.errors.seed));
  std::fprintf(text_out(o), "  nominal: peak sidelobe %.2f dB, realized gain %.2f dBi, directivity %.2f dBi, coupled "
               "efficiency %.4f\n", r.nominal.sidelobe_db, r.nominal.realized_gain_db, r.nominal.directivity_db,
               r.nominal.efficiency);
  line("peak sidelobe (dB)", r.sidelobe_db);
  line("realized gain (dBi)", r.realized_gain_db);
  line("realized gain change (dB)", r.realized_gain_change_db);
  line("directivity (dBi)", r.directivity_db);
  line("coupled efficiency", r.efficiency);
  if (!o.csv.empty()) {
    // arraystudy's monte_carlo_trials table, by the same writer.
    const study::Table trials = study::monte_carlo_trials_table(*s.analyses.monte_carlo, k, s.scan.directions[k], r);
    write_out(o.csv, study::csv::table_text(trials, "arrayscan", o.array, n, s.scan.directions.size(), s.scan.coupled,
                                           element_note(o)));
  }
  if (!o.svg.empty()) montecarlo_picture(o, r);
}

int montecarlo(const Options& o, const Inputs& in) {
  const ScanDirections d{{o.scans.front()}, {}, {}};
  const study::Study s = study_of(o, in, d.scans);
  ScanSink sink(o, in, d, s);
  run_command(o, s, sink);
  return tools::kExitOk;
}

}  // namespace scan_tool
