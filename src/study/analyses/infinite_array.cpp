// An element of the infinite array on the lattice of the study's array, at the study's
// element and operating frequency: at the scan directions, or over the u-v grid of
// [analyses.infinite_array] map. It needs no matrix of the finite array.
#include <optional>
#include <stdexcept>

#include "array/grating_lobes.hpp"
#include "array/infinite_array.hpp"
#include "array/radiated_self_admittance.hpp"
#include "numeric/constants.hpp"
#include "study/analyses/registry.hpp"

namespace study {
namespace {

void infinite_array_of(const Study& study, const array::ArrayLayout& layout, float f_file_ghz, OutputSink& out) {
  const InfiniteArrayAnalysis& a = *study.analyses.infinite_array;
  const Element& e = study.element;
  array::InfiniteArrayInput in;
  in.model = e.rect_patch ? array::kRectPatchModel : array::kEdgePairModel;
  in.element = array::patch_in_metres({e.length, e.width, e.pol, e.points_per_edge, e.ratio_db}, e.metres_per_unit);
  in.f_file_ghz = f_file_ghz;
  in.fnorm = e.fnorm;
  in.window.edge_wavelengths = a.window;
  if (a.programs_self) in.self_admittance = array::kProgramsSelfAdmittance;
  in.reference.value = a.reference;
  in.threads = study.threads;
  const double wavelength = numeric::kLightSpeed / (static_cast<double>(f_file_ghz) * e.fnorm);
  in.lattice = array::planar_lattice(array::find_lattice(layout), wavelength);
  const array::InfiniteArray infinite = array::InfiniteArray::prepare(in);
  std::optional<array::UvGrid> grid;
  std::vector<array::ScanAngle> scans;
  if (a.map > 0) {
    grid = array::visible_uv_grid(a.map);
    scans = grid->scans;
  } else {
    for (const ScanDirection& d : study.scan.directions) scans.push_back(scan_angle(d));
  }
  out.infinite_array(infinite, infinite.scan(scans), grid ? &*grid : nullptr);
}

// Refuses a lattice or element it cannot take with AnalysisRefusal.
void run(const AnalysisInputs& in, OutputSink& out) {
  try {
    infinite_array_of(in.study, in.layout, in.array->frequency_ghz(), out);
  } catch (const std::invalid_argument& x) {
    throw AnalysisRefusal(in.study.file + ": [analyses.infinite_array]: " + x.what(), x.what());
  }
}

}  // namespace

AnalysisModule infinite_array_module() {
  return {"[analyses.infinite_array]", [](const Analyses& a) { return a.infinite_array.has_value(); },
          "infinite array", false, false, nullptr, run};
}

}  // namespace study
