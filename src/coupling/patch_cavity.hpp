#pragma once
// The cavity under a rectangular microstrip patch, by the transmission-line and cavity
// models of its dominant (TM10) mode: the closed forms of the effective permittivity, the
// fringing length extension and the resonant frequency, and the resonator that the mode
// presents at its radiating edge, with its dielectric and conductor losses. The
// radiation of the edges is not here: it comes from the element models' edge currents
// (edge_admittance.hpp), and array/patch_network.hpp puts the two together.
//
// The patch is W wide (along y, the radiating edges) and L long (along x, between the
// radiating edges) on a substrate of relative permittivity eps_r, height h and loss
// tangent tan_delta, over a ground plane; both conductors have conductivity sigma.
// Lengths in metres, frequencies in GHz, conductances in siemens. Double precision
// throughout: the resonator's susceptance near resonance is the difference of two terms
// each about Q times larger than the conductance, so single precision would keep only
// five digits of an input impedance whose match is judged to 1e-6.
//
// What the model is: the dominant mode only (no higher-order modes, so the input
// reactance away from resonance lacks their inductive or capacitive background), a thin
// substrate (h a small fraction of the wavelength in it: the fields do not vary across
// the height, the edge slots are lines), no surface waves (the substrate's own coupling
// is not in the edge admittances), the fringing fields by Hammerstad's extension.

#include <limits>

namespace coupling {

// Free-space constants in double precision: light speed in metres per nanosecond (so that
// c / f is a wavelength in metres for f in GHz), mu0 in henry per metre and the free-space
// impedance in ohm.
inline constexpr double kLightSpeedExact = 0.299792458;
inline constexpr double kMu0Exact = 1.25663706212e-6;
inline constexpr double kEta0Exact = 376.730313668;

// The substrate and the conductors.
struct Substrate {
  double eps_r = 2.2;              // relative permittivity
  double height_m = 1.588e-3;      // h
  double tan_delta = 0.0;          // loss tangent of the dielectric
  double conductivity = std::numeric_limits<double>::infinity();  // siemens per metre (infinity: perfect)
};

// The patch and its substrate.
struct PatchGeometry {
  double width_m = 0.0;   // W, along the radiating edges
  double length_m = 0.0;  // L, between the radiating edges (physical)
  Substrate substrate;
};

// The effective permittivity of a microstrip of width W over height h (the static
// closed form of the transmission-line model, W/h >= 1):
//   eps_eff = (eps_r + 1)/2 + (eps_r - 1)/2 (1 + 12 h / W)^(-1/2).
double effective_permittivity(double eps_r, double height_m, double width_m);

// Hammerstad's fringing extension of each radiating edge:
//   dL = 0.412 h (eps_eff + 0.3)(W/h + 0.264) / ((eps_eff - 0.258)(W/h + 0.8)).
double fringing_extension(double eps_r, double height_m, double width_m);

// The characteristic impedance of the microstrip of width W (Hammerstad, W/h >= 1), ohm:
//   Z0 = eta0 / (sqrt(eps_eff) (W/h + 1.393 + 0.667 ln(W/h + 1.444))).
double microstrip_impedance(double eps_r, double height_m, double width_m);

// The resonant frequency (GHz) of the dominant mode: c / (2 (L + 2 dL) sqrt(eps_eff)).
double resonant_frequency_ghz(const PatchGeometry& patch);

// The textbook design for a resonance at f_r: W = c / (2 f_r) sqrt(2 / (eps_r + 1)) and
// L = c / (2 f_r sqrt(eps_eff)) - 2 dL.
PatchGeometry design_patch(double eps_r, double height_m, double f_r_ghz);

// The dominant mode as seen at a radiating edge (the mode voltage V across the slot of
// height h): a parallel resonator whose energy is the cavity's,
//   C = eps0 eps_eff W_e L_e / (2 h),  W_e = eta0 h / (Z0 sqrt(eps_eff)),  L_e = L + 2 dL,
// the transmission line's open resonator of length L_e and admittance 1/Z0 near its first
// resonance (C = pi / (2 omega_r Z0)), and an inductance that resonates it at f_r.
// Dielectric and conductor losses are conductances across it:
//   G_d = omega C tan_delta          (Q_d = 1 / tan_delta),
//   G_c = (omega_r C / Q_c) (f_r / f)^(3/2),  Q_c = h sqrt(pi f_r mu0 sigma): both plates'
//   surface resistance sqrt(pi f mu0 / sigma) under the mode's magnetic field, which at a
//   fixed edge voltage falls as 1/f.
struct CavityResonator {
  double capacitance_f = 0.0;   // C, farad
  double inductance_h = 0.0;    // L_r, henry
  double f_r_ghz = 0.0;         // the resonance of the mode
  double tan_delta = 0.0;
  double height_m = 0.0;
  double conductivity = std::numeric_limits<double>::infinity();

  // The mode's admittance at the edge without radiation, j(omega C - 1/(omega L_r)) + G_d + G_c.
  double susceptance(double f_ghz) const;
  double dielectric_conductance(double f_ghz) const;
  double conductor_conductance(double f_ghz) const;
  // Q of the stored energy against each loss at f_r (conductances from the same formulas).
  double dielectric_q() const;
  double conductor_q() const;
};

CavityResonator cavity_resonator(const PatchGeometry& patch);

}  // namespace coupling
