#pragma once
// The element models' edge currents over a grounded slab, in the spectral domain: the
// currents' plane-wave spectrum, the reaction density of two elements against the slab's
// spectral admittance (grounded_slab.hpp), and the power a lone element delivers to the
// space wave and to each surface wave.
//
// The mutual entry of two elements at displacement d is, in the element models' units
// (Y = -reaction / Q, edge_currents.hpp),
//   Y(d) = 1/(2 eta0 Q) (1/(4 pi^2)) integral d^2k [y_TE(k) F_TE(k) + y_TM(k) F_TM(k)] e^{-j k.d},
//   F_TE = (S_r(-k) . k^)(k^ . S_s(k)),  F_TM = (S_r(-k) . z^xk^)(z^xk^ . S_s(k)),
// S_r the receiving edges' spectrum (edge currents times segment lengths), S_s the source
// element's current model's (the same points, scaled), S(k) = sum over points of m e^{+j k.p}.
// With the slab's y this is the field on the ground plane under the slab; with free space's
// y (air_admittance) it is the element models' own free-space kernel, image included.
//
// A lone element's conductance is the real part at d = 0. On a lossless slab it has two
// parts: the space wave, the integral over the visible disk |k| < k0 (k = k0 sin theta, so
// the 1/k_z0 of TM is integrated away: Gauss-Legendre in theta, the trapezoidal rule in the
// spectral angle), and one surface wave per pole beta of y on the real axis, whose half
// residue carries power: G_sw = beta Im(residue) integral dalpha F(beta, alpha) / (8 pi eta0 Q).

#include <complex>
#include <vector>

#include "coupling/displacement_coupling.hpp"
#include "coupling/edge_currents.hpp"
#include "coupling/grounded_slab.hpp"

namespace coupling {

// The spectrum of a set of points at k = (kx, ky): x and y components (the edges lie in
// z = 0 and carry no z current).
struct PlaneSpectrum {
  std::complex<double> x, y;
};

// The receiving edges' spectrum at -k and the source model's at +k, both at once (one phase
// per point). `smear_m` > 0 spreads every point over a square of that side (the factor
// sinc(kx s/2) sinc(ky s/2)), for the evanescent spectrum whose sum point samples leave
// unconverged; 0 keeps the points.
struct PairSpectrum {
  PlaneSpectrum receiving_at_minus_k;
  PlaneSpectrum source_at_k;
};
PairSpectrum pair_spectrum(const ElementCoupling& element, double kx, double ky, double smear_m);

// F_TE and F_TM of the pair at k (kx, ky not both 0).
struct ReactionDensity {
  std::complex<double> te, tm;
};
ReactionDensity reaction_density(const PairSpectrum& s, double kx, double ky);

// 1 / (2 eta0 Q): the factor between the spectral integral and the element models' entries,
// with eta0 = 1 / (c eps0) as the near fields take it.
double spectral_entry_scale(const ElementCoupling& element);

// The side of the square each sample is spread over for the evanescent spectrum: the
// longest segment of the element's edges.
double edge_segment_m(const ElementCoupling& element);

// The weight of the evanescent spectrum (|k_t| >= k0) in the sums and integrals of the
// slab's change of the reactance, exp(-(4 k_t / reach)^2), reach in radians per metre: a
// smooth edge, so that the Floquet sum over the lattice and the lone element's integral
// are cut off alike (their difference, the mutual terms, then converges as the smoothing
// of the spatial kernel over 1/reach, without the ringing of a sharp cut); 1e-7 at the reach.
double spectral_taper(double kt, double k0, double reach);

// A lone element's conductance, normalised as the mutual entries, on a lossless slab (or in
// free space when `slab` is air): the space wave and each surface wave (in the order of
// surface_waves). Throws std::invalid_argument for a lossy or invalid slab.
struct LoneElementPower {
  double space_wave = 0.0;
  std::vector<SurfaceWave> waves;
  std::vector<double> surface_wave;  // one per wave
  double total() const;
  double surface_wave_share() const;  // sum of the surface waves over the total
};
LoneElementPower lone_element_power(const ElementCoupling& element, const GroundedSlab& slab, double k0);

// The same for two equal elements at displacement (dx, dy) metres: the real part of their
// mutual admittance, the power their currents deliver together into the space wave and
// into each surface wave (the lone element's at (0, 0)). With these an excitation x of an
// array delivers x^H G x to each wave: the array's surface-wave loss.
LoneElementPower pair_power(const ElementCoupling& element, const GroundedSlab& slab, double k0, double dx, double dy);

// The slab's change of a lone element's own susceptance, normalised as the entries: the
// imaginary part of the d = 0 integral of (y_slab - y_air) F over |k_t| <= reach k0, the
// samples spread over squares of `smear_m` beyond k0 as the infinite array's sum spreads
// them. The radial integral is split at k0 (the air's 1/k_z0, integrable: GSL's QAGS) and
// around the surface wave's pole (its principal value: GSL's QAWC); a patch substrate
// guides TM0 alone. Throws std::invalid_argument for a lossy slab or one guiding more than
// one surface wave.
double lone_element_slab_susceptance(const ElementCoupling& element, const GroundedSlab& slab, double k0,
                                     double reach, double smear_m);

}  // namespace coupling
