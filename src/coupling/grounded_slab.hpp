#pragma once
// A grounded dielectric slab: the substrate of a microstrip array, a layer of relative
// permittivity eps_r (loss tangent tan d) and thickness h on a perfectly conducting ground
// plane, air above, infinite in extent. Time dependence e^{+jwt}; lengths in metres, wave
// numbers in radians per metre.
//
// Two things are computed here, both from the transverse-resonance (transmission-line)
// view of the layers along z, for a plane wave of transverse wave number k_t:
//  - the input admittance seen from the ground plane looking up, for the TM and TE waves
//    (to z): the spectral Green's function of a magnetic current on the ground plane,
//    whose tangential field there is H_t = -(1/(2 eta0)) [y_TE k^k^ + y_TM z^xk^ z^xk^] M_t
//    when y is normalised so that free space (no slab) gives y_TM = k0/k_z0, y_TE = k_z0/k0
//    (the factor 1/2: the element models' free-space kernel already holds the image);
//  - its poles, the surface waves the slab guides: with k_c = sqrt(eps_r k0^2 - beta^2)
//    and alpha = sqrt(beta^2 - k0^2) (the decay into the air),
//      TM_n: eps_r alpha = k_c tan(k_c h),   n = 0, 1, 2, ...  cut-off k0 h sqrt(eps_r - 1) = n pi
//      TE_n: alpha = -k_c cot(k_c h),        n = 1, 3, 5, ...  cut-off k0 h sqrt(eps_r - 1) = n pi / 2
//    TM0 has no cut-off; TE1 appears at h = lambda0 / (4 sqrt(eps_r - 1)). Every beta lies
//    between k0 and sqrt(eps_r) k0. Each root is bracketed on its branch of tan (in
//    x = k_c h, from n pi or (n - 1/2) pi up to the next pole of tan or to x = V, the slab's
//    k0 h sqrt(eps_r - 1)) and found by Brent's method (GSL); a lossy slab's roots follow
//    from the lossless ones by Newton's method in the complex plane.

#include <complex>
#include <string>
#include <vector>

namespace coupling {

struct GroundedSlab {
  double permittivity = 1.0;  // eps_r, at least 1
  double thickness_m = 0.0;   // h, above 0
  double loss_tangent = 0.0;  // tan d, 0 (lossless) to below 1
  // eps_r (1 - j tan d): the complex permittivity for e^{+jwt}.
  std::complex<double> complex_permittivity() const { return {permittivity, -permittivity * loss_tangent}; }
  // Whether the slab is only air: the free-space model applies unchanged.
  bool is_air() const { return permittivity == 1.0 && loss_tangent == 0.0; }
};

// Throws std::invalid_argument naming the value for eps_r below 1 or not finite, h not
// above 0, or tan d outside 0 .. 1.
void require_valid_slab(const GroundedSlab& slab);

// The thickest slab an element model takes at `wavelength_m`: a quarter of the wavelength
// in the dielectric, lambda0 / (4 sqrt(eps_r)). Beyond it the edge-slot picture of a patch
// fails and the slab is no longer a patch substrate; below it only TM0 propagates (TE1's
// cut-off lambda0 / (4 sqrt(eps_r - 1)) lies above).
double thickest_patch_substrate_m(const GroundedSlab& slab, double wavelength_m);

// require_valid_slab, and throws std::invalid_argument naming the thickness and its limit
// for a slab thicker than thickest_patch_substrate_m.
void require_patch_substrate(const GroundedSlab& slab, double wavelength_m);

enum class WaveKind { tm, te };
std::string wave_name(WaveKind kind, int order);  // "TM0", "TE1", ...

// The slab thickness at which the surface wave `kind`_`order` appears at `wavelength_m`:
// n lambda0 / (2 sqrt(eps_r - 1)) for TM_n, n lambda0 / (4 sqrt(eps_r - 1)) for TE_n
// (n odd). 0 for TM0; infinite for eps_r = 1. Throws std::invalid_argument for a TE order
// that is not odd or a negative order.
double cutoff_thickness_m(WaveKind kind, int order, double permittivity, double wavelength_m);

struct SurfaceWave {
  WaveKind kind = WaveKind::tm;
  int order = 0;
  std::complex<double> beta;  // propagation constant, radians per metre (Im <= 0 with loss)
};

// Every surface wave the slab guides at wave number k0 (TM first, then TE, each by
// order). Throws std::invalid_argument for an invalid slab or k0 not above 0.
std::vector<SurfaceWave> surface_waves(const GroundedSlab& slab, double k0);

// The normalised input admittances of the slab on its ground plane at transverse wave
// number kt (complex: any point of the spectral plane), k_z = sqrt(eps k0^2 - kt^2) with
// Im k_z <= 0 in the air.
struct SlabAdmittance {
  std::complex<double> tm;
  std::complex<double> te;
};
SlabAdmittance slab_admittance(const GroundedSlab& slab, double k0, std::complex<double> kt);

// The same for free space (no slab): k0/k_z0 and k_z0/k0.
SlabAdmittance air_admittance(double k0, std::complex<double> kt);

// The residue of the admittance of `wave` at its pole kt = beta: y(kt) ~ residue / (kt - beta).
std::complex<double> surface_wave_residue(const GroundedSlab& slab, double k0, const SurfaceWave& wave);

}  // namespace coupling
