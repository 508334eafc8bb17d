#pragma once
// The infinite array: an element of an endless planar lattice of equal patches, all
// excited with equal amplitude and the linear phase of a scan direction. Its active
// admittance is the element's self admittance plus the lattice sum of the mutual
// admittance over every other element, phased to the scan:
//   Yact(u, v) = Yself + sum over d != 0 of Y(d) exp(-j k (u d_x + v d_y)),
// Y(d) the element model's mutual entry at displacement d (normalised as YMUT: the
// isolated element's self admittance is Yself, its matched source is not counted). The
// finite array's centre element approaches it as the array grows. Y(d) does not depend
// on the scan: it is computed once per lattice displacement within the sum's window
// (lattice_sum.hpp), then each scan direction is a phased sum.
//
// Beside it, per direction: the reflection coefficient against the same reference as the
// finite analyses (reference_admittance.hpp), the VSWR, and the Floquet modes that
// propagate: the main beam (p, q) = (0, 0) and the grating lobes at
// (u, v) + p b1 + q b2 inside the unit circle, b1, b2 the reciprocal lattice vectors.
// Where a mode is about to enter or leave visible space the sum is singular (Wood's
// anomaly, a grating-lobe onset); such directions are marked (near_onset) and their
// values are the lattice sum smoothed over the marked band.
//
// No substrate, no ground plane of finite thickness: the elements couple through free
// space alone, so the surface-wave scan blindness of a real patch array is not there.

#include <stdexcept>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "array/array_layout.hpp"
#include "array/element.hpp"
#include "array/grating_lobes.hpp"
#include "array/lattice_sum.hpp"
#include "array/reference_admittance.hpp"
#include "coupling/element_model.hpp"
#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/progress.hpp"

namespace array {

struct InfiniteArrayInput {
  ElementModel model = kEdgePairModel;
  coupling::PatchElement element;  // lengths in metres
  float f_file_ghz = 0.0f;         // the frequency the lattice is laid out at
  float fnorm = 1.0f;              // operating frequency over f_file_ghz
  PlanarLattice lattice;           // metres
  LatticeWindow window;
  // The element's self admittance: nothing for the power-consistent one
  // (radiated_self_admittance.hpp); kProgramsSelfAdmittance for the programs' closed form.
  std::optional<numeric::Complex> self_admittance;
  ReferenceAdmittance reference;  // nothing: the self admittance above
  int threads = 0;                // 0: all cores
  numeric::Progress progress{};   // told the share of the lattice's entries filled (prepare)
};

// A propagating Floquet mode of a scan direction.
struct FloquetMode {
  int p = 0, q = 0;  // (0, 0): the main beam
  float theta_deg = 0.0f, phi_deg = 0.0f;
};

// One scan direction of the infinite array.
struct InfiniteArrayPoint {
  numeric::Complex admittance;  // active admittance, normalised
  numeric::Complex gamma;       // against the reference
  float vswr = 0.0f;
  // Distance in direction cosines from the nearest Floquet mode to the unit circle (0 at
  // a grating-lobe onset), and whether it lies within the band the window smooths.
  float onset_distance = 0.0f;
  bool near_onset = false;
  int first_mode = 0, modes = 0;  // the propagating modes: InfiniteArrayScan::modes[first_mode ...]
};

struct InfiniteArrayScan {
  std::vector<ScanAngle> scans;
  std::vector<InfiniteArrayPoint> points;
  std::vector<FloquetMode> modes;
  std::span<const FloquetMode> modes_of(std::size_t s) const {
    return std::span<const FloquetMode>(modes).subspan(static_cast<std::size_t>(points[s].first_mode),
                                                        static_cast<std::size_t>(points[s].modes));
  }
};

class InfiniteArray {
 public:
  // The element model's mutual entry at every lattice displacement within the window, and
  // the self admittance. Throws std::invalid_argument for an element or lattice the
  // models cannot take (points per edge, spacings, elements that overlap).
  static InfiniteArray prepare(const InfiniteArrayInput& input);

  // `progress` hears the share of the directions summed, a block of them at a time; a
  // report that throws stops the scan. Each direction's sum is its own: the same bits in
  // blocks or at once.
  InfiniteArrayScan scan(std::span<const ScanAngle> scans, const numeric::Progress& progress = {}) const;

  numeric::Complex self_admittance() const { return self_; }
  numeric::Complex reference() const { return reference_; }
  double wavelength_m() const { return wavelength_; }
  const PlanarLattice& lattice() const { return lattice_; }
  // The element's current model at the operating frequency (its far field is the element pattern).
  const files::CurrentModel& current_model() const { return model_; }
  std::size_t terms() const { return sum_.terms(); }
  // The half width in direction cosines of the band around a grating-lobe onset where the
  // window's error exceeds about 1e-3 (measured: docs/analyses.md).
  double onset_band() const;

 private:
  LatticeSum sum_;
  PlanarLattice lattice_;
  files::CurrentModel model_;
  numeric::Complex self_, reference_;
  double wavelength_ = 0.0;
  double edge_wavelengths_ = 0.0;
  int threads_ = 0;
};

// The elements of an array that lie on no planar lattice: a refusal of the data (the
// array), not of a command line.
class NotAPlanarLattice : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The lattice of an array's elements (find_lattice: wavelengths at the operating
// frequency) as a PlanarLattice in metres: dx the shortest lattice step along x, dy the
// row spacing, offset the x shift from one row to the next. Throws std::invalid_argument
// for elements not on a planar lattice or a lattice with no row along x.
PlanarLattice planar_lattice(const Lattice& lattice, double wavelength_m);

// The centres (u, v) of the unit circles on which a grating lobe (p, q) != (0, 0) of
// `lattice` enters visible space as the beam is scanned (the scan where |s + p b1 + q b2| = 1):
// the circles that cross the visible disk.
std::vector<std::array<double, 2>> onset_circle_centres(const PlanarLattice& lattice, double wavelength_m);

// The propagating Floquet modes of `lattice` (metres) at `wavelength_m` for the scan (u, v)
// (the main beam first), and the distance from the nearest mode to the unit circle.
std::vector<FloquetMode> propagating_modes(const PlanarLattice& lattice, double wavelength_m, double u, double v);
double onset_distance(const PlanarLattice& lattice, double wavelength_m, double u, double v);

}  // namespace array
