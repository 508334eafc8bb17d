#pragma once
// The two tables of a band study, one row per frequency and scan direction, which the
// pictures of the band draw (svg/band_charts):
//   band_reflection: frequency_ghz, element (isolated, centre, worst), element_index,
//     theta_deg, phi_deg, gamma_abs, vswr, return_loss_db: the isolated patch against the
//     port impedance (element_index 0, the same at every scan direction), the centre
//     element and the worst element under the scan's excitation as built;
//   band_gain: frequency_ghz, theta_deg, phi_deg, directivity_dbi, realized_gain_dbi,
//     beam_theta_deg, beam_phi_deg: the directivity and the realized gain towards the scan
//     direction asked for, and where the beam points (with phase shifters it squints).
// The active reflection of port m is 2 x_m / b_m - 1 (x the port voltages of the sources'
// EMF b behind the port impedance, the study's coupled solve). The realized gain is the
// directivity times the share of the sources' available power that is radiated: the
// power the ports accept, less the patches' dielectric and conductor losses at their
// edges (array/patch_network.hpp).

#include <complex>
#include <optional>
#include <span>

#include "array/array_layout.hpp"
#include "array/beam_figures.hpp"
#include "array/element_pattern.hpp"
#include "array/network_solver.hpp"
#include "array/patch_network.hpp"
#include "study/study.hpp"
#include "study/table.hpp"

namespace study {

// What one frequency's rows read.
struct BandFrequency {
  double f_ghz = 0.0;
  const array::ArrayLayout* layout = nullptr;  // at this frequency, steered as built
  const array::NetworkSolver* network = nullptr;
  array::ElementPattern element = array::ElementPattern::isotropic();
  // The patch in ohms and the array's network at f (nothing: the normalised element,
  // matched at every frequency, without losses).
  const array::PatchElementInOhms* patch = nullptr;
  const array::PatchArrayNetwork* net = nullptr;
  int threads = 0;
};

class BandTables {
 public:
  BandTables();
  BandTables(const BandTables&) = delete;
  BandTables& operator=(const BandTables&) = delete;
  // The rows of one frequency at every scan direction of `scan`.
  void add(const BandFrequency& in, std::span<const ScanDirection> scan);
  const Table& reflection() const { return reflection_; }
  const Table& gain() const { return gain_; }

 private:
  void add_reflection(double f, const char* element, int index, const ScanDirection& d, double gamma_abs);
  Table reflection_, gain_;
  // The columns' values, as Table::add gives them (they stay in place).
  std::vector<double>*r_f_, *r_theta_, *r_phi_, *r_gamma_, *r_vswr_, *r_loss_;
  std::vector<std::string>* r_element_;
  std::vector<int>* r_index_;
  std::vector<std::vector<double>*> gain_columns_;
};

// Where the beam of `radiating` peaks near the scan direction, searched along the plane
// of scan (the squint of a linear phase lies in it) to 1e-6 degrees; theta from 0 to 90.
ScanDirection beam_peak(const array::RadiatingArray& radiating, const ScanDirection& scan);

}  // namespace study
