#pragma once
// The infinite array on a grounded dielectric slab (coupling/grounded_slab.hpp): every
// element of an endless lattice carries the same edge currents with the phase of a scan
// direction, as in InfiniteArray, but the elements stand on the ground plane under the slab.
//
// The active admittance is the Floquet sum of the element's spectral currents against the
// slab's spectral admittance,
//   Yact(s) = 1/(2 eta0 Q A) sum over the reciprocal lattice G of [y_TE F_TE + y_TM F_TM](G - k_s),
// A the cell area, k_s = k0 (u, v), F the reaction density of the element's currents
// (grounded_slab_element.hpp). It is taken as the free-space infinite array's active
// admittance (InfiniteArray: its lattice sum and its power-consistent self term) plus the
// Floquet sum of the slab's change of the admittance, y_slab - y_air: that change falls
// off as 1/|k_t| far out in the spectrum, and the sum converges once each edge sample is
// spread over a square of its segment (for the evanescent modes only; the propagating ones
// keep the point samples, so that the active conductance is exactly the power the
// propagating Floquet modes carry into the space wave, never negative on a lossless slab).
// The evanescent terms are weighted by coupling::spectral_taper (exp(-(4 k_t / reach)^2)),
// the sum run to |k_t| <= reach k0. The free-space conductance is taken exactly, as the
// power of the propagating Floquet modes (the windowed lattice sum smooths it near
// grating-lobe onsets), and the slab's change of the lone element's own susceptance is
// taken out: the element models' self admittance has none, the element being resonant (its
// length tuned to the substrate), and so on the slab.
//
// Scan blindness: where a Floquet mode meets a surface wave, |k_s + G| = beta, the slab's
// admittance has its pole: the active susceptance goes to infinity and |Gamma| to 1, the
// array radiates nothing. The element's currents are fixed (one mode), so the blind scan
// lies on that circle; a full-wave current would shift it slightly inwards.
//
// The reference of Gamma is, unless given, the lone element's conductance on the slab:
// the power it delivers to the space wave and to the surface waves (of the same slab
// without loss), so that a lone element is matched.

#include <array>
#include <span>
#include <vector>

#include "array/infinite_array.hpp"
#include "coupling/displacement_coupling.hpp"
#include "coupling/grounded_slab.hpp"
#include "coupling/grounded_slab_element.hpp"

namespace array {

struct InfiniteArraySlabInput {
  InfiniteArrayInput array;  // lattice, element, frequency, window, self term; reference: nothing for the lone element's
  coupling::GroundedSlab slab;
  double spectral_reach = 120.0;  // |k_t| of the slab's Floquet sum, in k0 (spectral_taper)
};

// A scan of the infinite array on the slab: the points as InfiniteArray gives them (Floquet
// modes, onset distances) with the slab's admittance and Gamma, and per direction the
// distance in direction cosines from the nearest Floquet mode to a surface wave's circle
// (0 where the array is blind) and which wave that is (index into surface_waves()).
struct InfiniteArraySlabScan {
  InfiniteArrayScan scan;
  std::vector<float> blindness_distance;
  std::vector<int> nearest_wave;
};

class InfiniteArraySlab {
 public:
  // Throws std::invalid_argument for what InfiniteArray refuses, a slab that is not a patch
  // substrate (grounded_slab.hpp) or a reach below 4 k0.
  static InfiniteArraySlab prepare(const InfiniteArraySlabInput& input);

  InfiniteArraySlabScan scan(std::span<const ScanAngle> scans) const;

  // The slab's change of the active admittance at (u, v), in the normalisation of the entries.
  std::complex<double> slab_change(double u, double v) const;
  // The power the propagating Floquet modes carry into the space wave above the slab.
  double floquet_conductance(double u, double v) const;
  // The active admittance at (u, v) from the free-space infinite array's there.
  std::complex<double> active_admittance(std::complex<double> free_space, double u, double v) const;
  // The slab's change of the lone element's susceptance (taken out of the active admittance).
  double lone_susceptance() const { return lone_susceptance_; }

  const std::vector<coupling::SurfaceWave>& surface_waves() const { return waves_; }
  const coupling::LoneElementPower& lone_element() const { return lone_; }
  numeric::Complex reference() const { return reference_; }
  const InfiniteArray& free_space() const { return free_; }
  double wavelength_m() const { return free_.wavelength_m(); }

 private:
  enum class Medium { air, slab, change };  // the admittance of the Floquet sum: air's, the slab's, their difference
  std::complex<double> floquet_sum(double u, double v, bool propagating_only, Medium medium) const;

  InfiniteArray free_;
  coupling::ElementCoupling element_;
  coupling::GroundedSlab slab_;
  std::vector<coupling::SurfaceWave> waves_;
  coupling::LoneElementPower lone_;
  numeric::Complex reference_;
  double k0_ = 0.0, reach_ = 0.0, smear_ = 0.0, lone_susceptance_ = 0.0;
  int threads_ = 0;
};

// A circle of the u-v plane on which the Floquet mode (p, q) meets a surface wave,
// |s + p b1 + q b2| = beta / k0: centre -(p b1 + q b2), radius beta / k0. Drawn beside the
// grating-lobe circles (onset_circle_centres, radius 1).
struct SurfaceWaveCircle {
  int p = 0, q = 0;
  int wave = 0;  // index into the waves given
  double u = 0.0, v = 0.0, radius = 0.0;
};

// The circles that cross the visible disk, for every wave of `waves` (beta real parts).
std::vector<SurfaceWaveCircle> surface_wave_circles(const PlanarLattice& lattice, double wavelength_m,
                                                    std::span<const coupling::SurfaceWave> waves);

// The distance in direction cosines from the nearest Floquet mode of (u, v) to a surface
// wave's circle, and that wave's index (-1 when there is none).
std::pair<double, int> blindness_distance(const PlanarLattice& lattice, double wavelength_m,
                                          std::span<const coupling::SurfaceWave> waves, double u, double v);

}  // namespace array
