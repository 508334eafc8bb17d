/*
 * Turns the study file's patch, frequency and steering settings into what the array and coupling
 * layers take. Lengths come in millimetres and leave in metres, and frequencies are in GHz or
 * relative to the array's frequency. patch_design() builds on patch_geometry() and rejects designs
 * the element model cannot take, with errors that name the study file and the key.
 */
#include "study/band_patch.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "files/fatal_error.hpp"

namespace study {

coupling::PatchGeometry patch_geometry(const PatchInOhms& p) {
  coupling::Substrate substrate;
  substrate.eps_r = p.eps_r;
  substrate.height_m = p.height_mm * 1e-3;
  substrate.tan_delta = p.tan_delta;
  // When the study gives no conductivity, the substrate keeps its own default.
  if (p.conductivity) substrate.conductivity = *p.conductivity;
  coupling::PatchGeometry g;
  if (p.design_ghz) {
    g = coupling::design_patch(p.eps_r, substrate.height_m, *p.design_ghz);
  } else {
    g.width_m = p.width_mm * 1e-3;
    g.length_m = p.length_mm * 1e-3;
  }
  // Set last because design_patch() replaces the whole geometry, which would overwrite a substrate
  // set earlier.
  g.substrate = substrate;
  return g;
}

array::PatchDesign patch_design(const Study& study) {
  // The study must have [element.patch]; the optional is read without a test.
  const PatchInOhms& p = *study.element.patch;
  array::PatchDesign d;
  d.patch = patch_geometry(p);
  d.feed.kind = p.probe ? array::FeedKind::probe : array::FeedKind::inset;
  d.feed.position_m = p.feed_mm * 1e-3;
  d.feed.probe_radius_m = p.probe_radius_mm * 1e-3;
  d.port_ohm = p.port_ohm;
  d.model = &coupling::element_model(study.element.model).steps();
  d.points_per_edge = study.element.points_per_edge;
  const double half = d.patch.length_m / 2.0;
  // Written as a negated "less than" so that a NaN is refused too, as is a feed exactly at the
  // centre.
  if (!(d.feed.position_m < half))
    throw StudyError(study.file + ": [element.patch] feed_mm = " + files::value_text(p.feed_mm) +
                     ": the feed must lie short of the patch's centre, L/2 = " + files::value_text(half * 1e3) + " mm");
  // The tolerance is relative, so rounding in the change from millimetres does not make equal
  // sides count as different.
  if (d.model->square && std::abs(d.patch.width_m - d.patch.length_m) > 1e-9 * d.patch.length_m)
    throw StudyError(study.file + ": [element] model = \"" + std::string(coupling::element_model(study.element.model).name) +
                     "\": its patch is square, and [element.patch] gives W = " +
                     files::value_text(d.patch.width_m * 1e3) + " mm, L = " + files::value_text(d.patch.length_m * 1e3) +
                     " mm: give model = \"rect_patch\"");
  return d;
}

std::vector<double> study_frequencies(const Study& study, double array_ghz) {
  if (!study.frequency.ghz.empty()) return study.frequency.ghz;
  // An array at 10 GHz with fnorm 0.95 runs at 9.5 GHz alone.
  return {array_ghz * static_cast<double>(study.element.fnorm)};
}

array::SteeringAsBuilt steering_as_built(const Study& study, double array_ghz) {
  array::SteeringAsBuilt s;
  s.device = study.steering.device;
  const double design = study.steering.design_ghz.value_or(array_ghz * static_cast<double>(study.element.fnorm));
  // The design frequency is passed on relative to the array's: phase shifters set at 9 GHz on a 10
  // GHz array give 0.9. Without design_ghz this comes back to the element's fnorm.
  s.design_fnorm = static_cast<float>(design / array_ghz);
  return s;
}

std::string steering_text(const Study& study, double array_ghz) {
  if (study.steering.device == array::SteeringDevice::true_time_delay)
    return "steering: true time delay (the steering phase follows the frequency; the beam does not squint)";
  // The same default as in steering_as_built(), so the text names the frequency that is really
  // used; a change to one must be made in both.
  const double design = study.steering.design_ghz.value_or(array_ghz * static_cast<double>(study.element.fnorm));
  return "steering: phase shifters set at " + files::value_text(design) +
         " GHz (the phase stays as set; the beam squints, sin theta(f) = (f0/f) sin theta0)";
}

}  // namespace study
