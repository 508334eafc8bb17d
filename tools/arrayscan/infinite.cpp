// arrayscan infinite: an element of the infinite array on the lattice of the array file.
#include <cmath>
#include <sstream>

#include "commands.hpp"
#include "console/units.hpp"
#include "numeric/constants.hpp"
#include "svg/charts.hpp"

namespace scan_tool {
namespace {

// The picture of the infinite array: |Gamma| over the u-v disk with the grating-lobe
// onset circles (and the finite array's centre element beside it), or against theta.
std::string infinite_picture(const Options& o, const Inputs& in, const array::InfiniteArray& a, const array::UvGrid& grid,
                             const std::vector<double>& angle, const array::InfiniteArrayScan& r,
                             const std::vector<float>& magnitude, const std::vector<float>& finite) {
  const std::string self = o.self == "programs" ? "programs' self admittance" : "power-consistent self admittance";
  if (o.map > 0) {
    const auto circles = array::onset_circle_centres(a.lattice(), a.wavelength_m());
    std::vector<arrayscan::UvMap> maps{{"infinite array", grid.n, grid.u, grid.v, magnitude, {}, circles}};
    if (o.finite) {
      maps.push_back({"centre element, " + std::to_string(in.layout.size()) + " elements", grid.n, grid.u, grid.v, finite, {},
                      circles});
    }
    return arrayscan::uv_maps_svg("|Gamma| over the scan (u-v) disk, " + self + "; dashed: grating-lobe onsets",
                                  maps, 0.0, 1.0, "|Gamma|");
  }
  arrayscan::LineChart chart;
  chart.title = "Infinite array, active reflection against scan, phi = " + fmt(*o.cut_phi, 1) + " deg (" + self + ")";
  chart.x_label = "scan theta (deg)";
  chart.y_label = "|Gamma|";
  chart.x = angle;
  std::vector<bool> near;
  for (const auto& p : r.points) near.push_back(p.near_onset);
  chart.curves.push_back({"infinite array (ringed: near a grating-lobe onset)", {magnitude.begin(), magnitude.end()}, near});
  if (o.finite) chart.curves.push_back({"centre element of the finite array", {finite.begin(), finite.end()}, {}});
  chart.y_min = 0.0;
  return arrayscan::line_chart_svg(chart);
}

// The infinite array on the lattice of the array file's elements.
array::InfiniteArray prepare_infinite(const Options& o, const Inputs& in) {
  array::InfiniteArrayInput ii;
  ii.model = o.model == "veskan" ? array::kEdgePairModel : array::kRectPatchModel;
  ii.element = array::patch_in_metres(o.patch, console::length_unit(o.units).metres);
  ii.f_file_ghz = in.file_ghz;
  ii.fnorm = in.layout.fnorm;
  const double wavelength = numeric::kLightSpeed / (static_cast<double>(in.file_ghz) * in.layout.fnorm);
  ii.lattice = array::planar_lattice(array::find_lattice(in.layout), wavelength);
  ii.window.edge_wavelengths = o.window;
  if (o.self == "programs") ii.self_admittance = array::kProgramsSelfAdmittance;
  ii.reference.value = o.reference;
  ii.threads = o.threads;
  return array::InfiniteArray::prepare(ii);
}

// The propagating modes of scan s as "p:q" separated by blanks.
std::string modes_text(const array::InfiniteArrayScan& r, std::size_t s) {
  std::string t;
  for (const array::FloquetMode& m : r.modes_of(s)) {
    if (!t.empty()) t += ' ';
    t += std::to_string(m.p);
    t += ':';
    t += std::to_string(m.q);
  }
  return t;
}

}  // namespace

int infinite(const Options& o, const Inputs& in) {
  const array::InfiniteArray a = prepare_infinite(o, in);
  std::vector<array::ScanAngle> scans;
  std::vector<double> angle;
  array::UvGrid grid;
  if (o.map > 0) {
    grid = array::visible_uv_grid(o.map);
    scans = grid.scans;
  } else {
    if (!o.cut_phi) throw tools::UsageError("infinite needs --cut PHI or --map N");
    const std::vector<double> th = o.theta.value_or(std::vector<double>{0.0, 80.0, 1.0});
    const int npt = static_cast<int>((th[1] - th[0]) / th[2] + 1.4);
    if (npt < 1 || npt > 2401) throw tools::UsageError("--theta gives " + std::to_string(npt) + " points; 1 to 2401 are taken");
    for (int k = 0; k < npt; ++k) {
      const double t = th[0] + k * th[2];
      angle.push_back(t);
      scans.push_back({static_cast<float>(std::fabs(t)), static_cast<float>(t < 0 ? *o.cut_phi + 180.0 : *o.cut_phi)});
    }
  }
  const array::InfiniteArrayScan r = a.scan(scans);
  std::vector<float> finite;
  if (o.finite) {
    array::ReflectionOptions ro;
    ro.reference.value = o.reference;
    ro.threads = o.threads;
    for (const auto& f : array::active_reflection_summary(in.layout, *in.network, scans, ro, array::centre_element(in.layout)))
      finite.push_back(f.centre);
  }
  std::ostringstream csv;
  csv << (o.map > 0 ? "u,v," : "") << "theta_deg,phi_deg,re_y,im_y,re_gamma,im_gamma,abs_gamma,vswr,onset_distance,near_onset,modes"
      << (o.finite ? ",finite_centre_abs_gamma" : "") << '\n';
  std::vector<float> magnitude;
  std::size_t peak = 0;
  for (std::size_t k = 0; k < scans.size(); ++k) {
    const array::InfiniteArrayPoint& p = r.points[k];
    magnitude.push_back(numeric::modulus(p.gamma));
    if (magnitude[k] > magnitude[peak]) peak = k;
    if (o.map > 0) csv << fmt(grid.u[k]) << ',' << fmt(grid.v[k]) << ',';
    csv << fmt(o.map > 0 ? scans[k].theta_deg : angle[k], 3) << ',' << fmt(scans[k].phi_deg, 3) << ',' << fmt(p.admittance.re, 6)
        << ',' << fmt(p.admittance.im, 6) << ',' << fmt(p.gamma.re, 6) << ',' << fmt(p.gamma.im, 6) << ','
        << fmt(magnitude[k], 6) << ',' << fmt(p.vswr, 3) << ',' << fmt(p.onset_distance, 4) << ',' << (p.near_onset ? 1 : 0)
        << ',' << modes_text(r, k);
    if (o.finite) csv << ',' << fmt(finite[k], 5);
    csv << '\n';
  }
  if (!o.csv.empty()) write_out(o.csv, csv.str());
  if (!o.svg.empty()) write_out(o.svg, infinite_picture(o, in, a, grid, angle, r, magnitude, finite));
  std::fprintf(text_out(o), "arrayscan: infinite array, lattice %.4f x %.4f wavelengths (row offset %.4f), %zu lattice terms; "
               "self admittance %.5f (%s), reference %.5f%+.5fj; %zu scan directions, worst |Gamma| %.3f (VSWR %.2f) at "
               "theta %.1f, phi %.1f; values within %.3f of a grating-lobe onset (in u, v) are smoothed (near_onset)\n",
               a.lattice().dx / a.wavelength_m(), a.lattice().dy / a.wavelength_m(), a.lattice().offset / a.wavelength_m(),
               a.terms(), a.self_admittance().re, o.self == "programs" ? "the programs' closed form" : "radiated power",
               a.reference().re, a.reference().im, scans.size(), magnitude[peak], array::vswr(magnitude[peak]),
               scans[peak].theta_deg, scans[peak].phi_deg, a.onset_band());
  return tools::kExitOk;
}

}  // namespace scan_tool
