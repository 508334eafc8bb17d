// arrayscan infinite: an element of the infinite array on the lattice of the array file.
#include <cmath>
#include <sstream>

#include "commands.hpp"
#include "scan_sink.hpp"
#include "svg/charts.hpp"

namespace scan_tool {
namespace {

// The picture of the infinite array: |Gamma| over the u-v disk with the grating-lobe
// onset circles (and the finite array's centre element beside it), or against theta.
std::string infinite_picture(const Options& o, const Inputs& in, const ScanDirections& d, const array::InfiniteArray& a,
                             const array::InfiniteArrayScan& r, const std::vector<float>& magnitude,
                             const std::vector<float>& finite) {
  const array::UvGrid& grid = d.grid;
  const std::string self = o.self == "programs" ? "programs' self admittance" : "power-consistent self admittance";
  // A map size above 0 selects the disk pictures; otherwise the curve against theta is drawn.
  if (o.map > 0) {
    // The circles depend on the lattice and the wavelength alone, so both maps share them.
    const auto circles = array::onset_circle_centres(a.lattice(), a.wavelength_m());
    std::vector<svg::UvMap> maps{{"infinite array", grid.n, grid.u, grid.v, magnitude, {}, circles}};
    if (o.finite) {
      maps.push_back({"centre element, " + std::to_string(in.elements) + " elements", grid.n, grid.u, grid.v, finite, {},
                      circles});
    }
    // One range, 0 to 1, serves both maps, so that their shades can be compared.
    return svg::uv_maps_svg("|Gamma| over the scan (u-v) disk, " + self + "; dashed: grating-lobe onsets",
                                  maps, 0.0, 1.0, "|Gamma|", o.scan_limit);
  }
  svg::LineChart chart;
  // The cut needs cut_phi to hold a value, as the title reads it.
  chart.title = "Infinite array, active reflection against scan, phi = " + fmt(*o.cut_phi, 1) + " deg (" + self + ")";
  chart.x_label = "scan theta (deg)";
  chart.y_label = "|Gamma|";
  chart.x = d.angle;
  // Kept in the order of r.points, so that flag k rings the point of magnitude k.
  std::vector<bool> near;
  for (const auto& p : r.points) near.push_back(p.near_onset);
  chart.curves.push_back({"infinite array (ringed: near a grating-lobe onset)", {magnitude.begin(), magnitude.end()}, near});
  if (o.finite) chart.curves.push_back({"centre element of the finite array", {finite.begin(), finite.end()}, {}});
  chart.y_min = 0.0;
  return svg::line_chart_svg(chart);
}

}  // namespace

// Expects r.points, and with --finite the summaries too, in the order of d.scans, because values
// are matched by index alone. The table is taken by value, so the added column stays local to this
// call.
void write_infinite(const Options& o, const Inputs& in, const ScanDirections& d, const array::InfiniteArray& a,
                    const array::InfiniteArrayScan& r, std::span<const array::ReflectionSummary> finite_summary,
                    study::Table table, const CsvOf& csv_of) {
  const std::vector<array::ScanAngle>& scans = d.scans;
  std::vector<float> finite;
  // Without summaries this stays empty; it is read only under --finite.
  for (const array::ReflectionSummary& f : finite_summary) finite.push_back(f.centre);
  std::vector<float> magnitude;
  std::size_t peak = 0;
  for (std::size_t k = 0; k < scans.size(); ++k) {
    magnitude.push_back(numeric::modulus(r.points[k].gamma));
    // The strict comparison keeps the first of equal peaks: 0.4, 0.9, 0.9 gives index 1. At least
    // one direction is needed, as the summary reads magnitude[peak].
    if (magnitude[k] > magnitude[peak]) peak = k;
  }
  // The finite array's centre element beside arraystudy's columns.
  if (o.finite) table.add<float>("finite_centre_abs_gamma").assign(finite.begin(), finite.end());
  // Written after the finite column is added, so that the CSV includes it.
  if (!o.csv.empty()) write_out(o.csv, csv_of(table));
  if (!o.svg.empty()) write_out(o.svg, infinite_picture(o, in, d, a, r, magnitude, finite));
  // Lengths are divided by the wavelength: a spacing of 0.015 m at 0.030 m prints as 0.5000. The +
  // in the format supplies the sign before the imaginary part, and a |Gamma| of 0.5 corresponds to
  // a VSWR of 3.
  std::fprintf(text_out(o), "arrayscan: infinite array, lattice %.4f x %.4f wavelengths (row offset %.4f), %zu lattice terms; "
               "self admittance %.5f (%s), reference %.5f%+.5fj; %zu scan directions, worst |Gamma| %.3f (VSWR %.2f) at "
               "theta %.1f, phi %.1f; values within %.3f of a grating-lobe onset (in u, v) are smoothed (near_onset)\n",
               a.lattice().dx / a.wavelength_m(), a.lattice().dy / a.wavelength_m(), a.lattice().offset / a.wavelength_m(),
               a.terms(), a.self_admittance().re, o.self == "programs" ? "the programs' closed form" : "radiated power",
               a.reference().re, a.reference().im, scans.size(), magnitude[peak], array::vswr(magnitude[peak]),
               scans[peak].theta_deg, scans[peak].phi_deg, a.onset_band());
}

int infinite(const Options& o, const Inputs& in) {
  const ScanDirections d = cut_or_map(o);
  // The study and the sink get the same directions, which keeps results and scan angles aligned by
  // index.
  const study::Study s = study_of(o, in, d.scans);
  // The finite array's centre element (--finite) comes first, held by the sink for the
  // infinite array's outputs.
  ScanSink sink(o, in, d, s);
  run_command(o, s, sink);
  return tools::kExitOk;
}

}  // namespace scan_tool
