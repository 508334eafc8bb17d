#pragma once
// A rectangular microstrip patch in ohms, alone and in an array: the cavity of its
// dominant mode (coupling/patch_cavity.hpp) at the radiating edge, the radiation and the
// coupling of its edges from the element models' currents in siemens
// (coupling/edge_admittance.hpp), and a feed that transforms the edge to the port.
//
// At the radiating edge each patch is one node, the mode voltage V across the slot:
//   Y_edge(I, I) = G_rad(f) + G_d(f) + G_c(f) + j B_cavity(f),
//   Y_edge(I, J) = Y_abs(I, J)            (the element models' mutual admittance, siemens),
// G_rad = 4 P of the patch's own edge currents (2 (G1 + G12): both edges and their mutual
// conductance), so that with tan_delta = 0 and perfect conductors the conductance matrix
// is the Gram matrix of the elements' far fields and the N-port is passive. The edges'
// own susceptance (the fringing capacitance) and the reactive part of the coupling of a
// patch's two edges are in the cavity's fringing extension dL, whose closed form is fitted
// to measured resonances; between different patches the whole complex coupling is kept.
//
// The feed, at distance d from the radiating edge along L, sees the mode voltage
// V cos(pi d / L): an inset feed divides the edge admittances by n^2 = cos^2(pi d / L);
// a probe of radius a does the same and adds in series the reactance of the probe through
// the substrate, X_p = (eta0 k0 h / 2 pi) (ln(2 / (k a)) - 0.5772), k = k0 sqrt(eps_r).
// The inset's notch is not modelled (its gap's capacitance shifts the resonance by a few
// tenths of a per cent in practice).
//
// The programs' normalised network (YMUT) is not this and does not change; this is the
// element of the band studies. Frequencies in GHz, lengths in metres, ohms and siemens.

#include <complex>
#include <span>

#include "coupling/edge_admittance.hpp"
#include "coupling/patch_cavity.hpp"
#include "numeric/dense_complex.hpp"

namespace array {

enum class FeedKind { inset, probe };

struct PatchFeed {
  FeedKind kind = FeedKind::inset;
  double position_m = 0.0;        // from the radiating edge, along L (0: fed at the edge)
  double probe_radius_m = 0.25e-3;  // the probe's radius (probe feed only)
};

// Everything that makes one patch element in ohms.
struct PatchDesign {
  coupling::PatchGeometry patch;
  PatchFeed feed;
  double port_ohm = 50.0;  // the reference impedance of every port
  const coupling::ElementModelSteps* model = nullptr;  // whose edges radiate (edge-pair: W must equal L)
  int points_per_edge = 20;
};

// The conductances across the mode at its edge (siemens), at one frequency.
struct EdgeConductances {
  double radiated = 0.0;
  double dielectric = 0.0;
  double conductor = 0.0;
  double total() const { return radiated + dielectric + conductor; }
};

// The band of frequencies where the isolated patch's VSWR against the port impedance is at
// most the limit, around its best match; lower = upper = 0 when it never is.
struct ImpedanceBand {
  double lower_ghz = 0.0;
  double upper_ghz = 0.0;
  double best_ghz = 0.0;     // the frequency of the smallest |Gamma|
  double best_vswr = 0.0;
  double fractional() const { return best_ghz > 0.0 ? (upper_ghz - lower_ghz) / best_ghz : 0.0; }
};

// One patch element in ohms. Throws std::invalid_argument for a design outside the model
// (no element model, an edge-pair element that is not square, a feed beyond L/2, a port
// impedance that is not positive).
class PatchElementInOhms {
 public:
  explicit PatchElementInOhms(const PatchDesign& design);

  const PatchDesign& design() const { return design_; }
  const coupling::CavityResonator& cavity() const { return cavity_; }
  const coupling::EdgeModel& edges() const { return edges_; }

  // cos(pi d / L), the feed's share of the edge voltage.
  double feed_ratio() const;
  // The probe's series reactance (0 for an inset feed).
  double probe_reactance(double f_ghz) const;

  EdgeConductances conductances(double f_ghz) const;
  // The isolated patch at the edge and at the port.
  std::complex<double> edge_admittance(double f_ghz) const;
  std::complex<double> input_impedance(double f_ghz) const;
  std::complex<double> reflection(double f_ghz) const;  // against the port impedance

  // Q at the cavity's resonance: radiation, and all losses together.
  double radiation_q() const;
  double total_q() const;

  // The VSWR <= limit band searched between lo and hi (GHz) on `samples` points, its edges
  // refined by bisection to 1e-9 of the frequency.
  ImpedanceBand impedance_band(double lo_ghz, double hi_ghz, double vswr_limit = 2.0, int samples = 2001) const;

 private:
  PatchDesign design_;
  coupling::CavityResonator cavity_;
  coupling::EdgeModel edges_;
};

// The feed position for a resonant input resistance R at a patch whose edge resistance at
// resonance is R_edge: L / pi acos(sqrt(R / R_edge)).
double inset_for_resistance(double length_m, double edge_resistance, double resistance);

// The array's N-port at f: patches of one design at x, y (metres), coupling included.
struct PatchArrayNetwork {
  numeric::DenseComplex y;  // admittance matrix at the ports, siemens
  double port_ohm = 50.0;
};

PatchArrayNetwork patch_array_network(const PatchElementInOhms& element, std::span<const float> x,
                                      std::span<const float> y_pos, double f_ghz,
                                      const coupling::FillOptions& options = {});

// The same network from the mutual admittances in siemens of the patches' edges already
// filled (`mutual`, leading N x N block, diagonal ignored), as the band interpolation
// gives them.
PatchArrayNetwork patch_array_network(const PatchElementInOhms& element, const numeric::ComplexMatrix& mutual, int n,
                                      double f_ghz);

numeric::DenseComplex impedance_matrix(const PatchArrayNetwork& net);
// S against the port impedance: (Y0 - Y)(Y0 + Y)^-1, Y0 = 1 / port_ohm.
numeric::DenseComplex scattering_matrix(const PatchArrayNetwork& net);

}  // namespace array
