#pragma once
// Figures of a scanned beam, from the currents that radiate it:
//  - directivity D = 4 pi U(scan) / P, U = |E theta|^2 + |E phi|^2 of the array field in
//    the scan direction and P its integral over the upper hemisphere
//    (hemisphere_quadrature.hpp); D times the programs' coupled efficiency beside it (not
//    a gain: that efficiency ignores the current phases and can exceed 1), and, given the
//    network, the realized gain from the power balance at the ports (port_power.hpp);
//  - half-power beamwidths in the two principal planes through the scan direction: the
//    plane of scan (theta varies at phi = phi scan, through the beam) and the plane
//    across it (towards phi hat of the scan direction);
//  - the peak sidelobe level relative to the beam peak and its direction, over the
//    visible hemisphere and in each principal plane: the highest lobe other than the main
//    beam, grating lobes and lobes at the horizon included, each lobe being the region
//    that falls away from its peak; and beside it, named as such, the highest lobe
//    besides the grating lobes (those visible and those just beyond the horizon whose
//    skirts reach into visible space are set aside);
//  - the grating lobes in visible space and the scan angle, in the plane of scan, at
//    which the first one enters (grating_lobes.hpp).

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "array/array_extent.hpp"
#include "array/element_pattern.hpp"
#include "array/grating_lobes.hpp"
#include "array/hemisphere_quadrature.hpp"
#include "array/port_power.hpp"
#include "array/array_layout.hpp"
#include "numeric/progress.hpp"

namespace array {

// The array as it radiates: layout, element pattern, currents.
struct RadiatingArray {
  const ArrayLayout* layout = nullptr;
  ElementPattern element = ElementPattern::isotropic();
  std::span<const numeric::Complex> currents;
  // When set, the array sum in a direction from elsewhere (the structured path's lattice
  // spectrum, structured/lattice_pattern.hpp), in place of the direct sum over the elements.
  std::function<numeric::Complex(const pattern::Direction&)> array_sum = nullptr;

  // |E|^2 of the array field in a direction.
  double power(const pattern::Direction& d) const;
  // |E|^2 in many directions: out[i] for directions[i], the same bits as power() of each,
  // on `threads` threads; without an array sum from elsewhere the sums over the elements
  // run several directions at a time in the vector units (pattern::array_sums).
  void powers(std::span<const pattern::Direction> directions, std::span<double> out, int threads = 0) const;
};

// P = integral of |E|^2 over the upper hemisphere with the rule `q`, on `threads` threads;
// `progress` hears the share of the rule's directions done, a block of them at a time.
double radiated_power(const RadiatingArray& array, const HemisphereQuadrature& q, int threads = 0,
                      const numeric::Progress& progress = {});

struct SidelobePeak {
  double level_db = -INFINITY;  // relative to the beam peak; -inf when there is no sidelobe
  float theta_deg = 0.0f, phi_deg = 0.0f;
};

struct BeamFigures {
  ScanAngle scan;
  double directivity = 0.0;    // power ratio
  double directivity_db = 0.0;
  float efficiency = 1.0f;     // coupled efficiency, power ratio
  double directivity_efficiency_db = 0.0;  // D times the coupled efficiency, dBi (not a gain; see above)
  std::optional<double> accepted_share;  // 1 - sum|b|^2 / sum|a|^2 at the ports, when given
  double realized_gain_db = NAN;         // D times the accepted share, dBi
  std::array<double, 2> beamwidth_deg{NAN, NAN};  // plane of scan, plane across; NaN: no half-power point
  std::array<SidelobePeak, 2> plane_sidelobe;      // the same two planes, every lobe but the main beam
  SidelobePeak sidelobe;                           // over the visible hemisphere, every lobe but the main beam
  std::array<SidelobePeak, 2> plane_sidelobe_besides_grating;  // the same with the grating lobes set aside
  SidelobePeak sidelobe_besides_grating;
  std::vector<GratingLobe> grating_lobes;
  std::optional<float> grating_onset_deg;          // in the plane of scan
  int theta_nodes = 0, phi_nodes = 0;
};

struct FigureOptions {
  int threads = 0;
  // When set, the array sum of the given currents in any direction (the structured path's
  // lattice FFT, structured/lattice_pattern.hpp), taken by an array without its own.
  std::function<std::function<numeric::Complex(const pattern::Direction&)>(std::span<const numeric::Complex>)>
      array_sums = nullptr;
  int theta_nodes = 0, phi_nodes = 0;  // 0: sized from the array extent
  bool sidelobe_map = true;            // search the whole hemisphere for the peak sidelobe
  // Told the share of the figures done between their steps (the directivity, the
  // principal planes, the sidelobe map); a report that throws stops them there.
  numeric::Progress progress{};
  // When set, the hemisphere rule of the directivity, made once for many figures of one
  // array by figure_quadrature (at a million elements 6.4 million nodes, 0.2 GB).
  std::shared_ptr<const HemisphereQuadrature> quadrature;
};

// The hemisphere rule beam_figures integrates the power of `layout` over with `options`.
HemisphereQuadrature figure_quadrature(const ArrayLayout& layout, const FigureOptions& options);

// The figures of the beam that `array` radiates towards `scan`, with the coupled
// efficiency `efficiency` beside the directivity.
BeamFigures beam_figures(const RadiatingArray& array, ScanAngle scan, float efficiency, const FigureOptions& options);

// Adds the power balance at the ports of the currents that radiate `f`'s beam: the
// accepted share and the realized gain D (1 - sum|b|^2/sum|a|^2).
void add_port_balance(BeamFigures& f, const PortPowerBalance& balance);

// The principal plane `plane` (0: plane of scan, 1: across) at angle t (degrees) from the
// scan direction.
pattern::Direction principal_plane_direction(ScanAngle scan, int plane, double t_deg);

}  // namespace array
