#pragma once
// The finite array's mutual admittance over a grounded slab: every entry of the element
// models' free-space fill plus the slab's change, the point-to-point change of the kernel
// (slab_kernel.hpp) summed over the receiving edges' points and the source's current
// points, and on the diagonal the lone element's own conductance on the slab (the
// power-consistent element: the power its currents deliver to the space wave and to the
// surface waves, grounded_slab_element.hpp), with no self susceptance, as the element
// models give the resonant element none. In the models' units: the free-space diagonal 2
// stands for the element's conductance in free space, so the slab's diagonal is 2 times
// the ratio of the lone element's conductance on the slab to that in free space, both by
// the same spectral integrals.
//
// A lossless slab only: with loss the element's own dielectric loss under its edges (a
// point current's is unbounded) would have to come from the patch's cavity.

#include <complex>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "coupling/displacement_coupling.hpp"
#include "coupling/element_model.hpp"
#include "coupling/grounded_slab.hpp"
#include "coupling/mutual_fill.hpp"
#include "coupling/slab_kernel.hpp"

namespace coupling {

struct SlabCoupling {
  std::optional<GroundedSlab> slab;  // the slab, as given
  // add_slab_change_to, for the fill skeleton to call (element_model.hpp).
  void (*add_change)(const SlabCoupling&, const MatrixBlock&, BlockTarget, std::span<const float>,
                     std::span<const float>, const FillOptions&, bool upper_only) = nullptr;
  std::shared_ptr<const SlabKernel> kernel;
  // Every pair of a receiving point p and a source point q: p - q, and the products of
  // their currents (the entry scale 1/(2 eta0 Q) in them): m . M, m_x M_x, m_x M_y + m_y M_x, m_y M_y.
  struct PointPair {
    double ox, oy;
    std::complex<double> dot, xx, xy, yy;
  };
  std::vector<PointPair> pairs;
  double diagonal = 2.0;         // the lone element's entry on the slab
  double lone_air = 0.0;         // its conductance in free space and on the slab, in the entries' units
  double lone_slab = 0.0;
  double surface_wave_share = 0.0;  // of the lone element's power on the slab
};

// The slab's coupling for `element` at wave number k0 (the element model's), for arrays
// whose points lie at most `reach_m` apart. Throws std::invalid_argument for a lossy or
// invalid slab.
SlabCoupling slab_coupling(const ElementCoupling& element, const GroundedSlab& slab, double k0, double reach_m,
                           int threads);

// The slab's change of the entry of two elements at displacement (dx, dy) metres, not (0, 0).
std::complex<double> slab_change(const SlabCoupling& slab, double dx, double dy);

// Adds the slab's change to every entry of `block` off the diagonal (the displacement of the
// later element from the earlier one, as the fill takes it, on a grid of 0.1 micrometre;
// each distinct one once) and puts the slab's diagonal on the diagonal, on options.threads
// threads. Any block gets the bits of the whole matrix.
void add_slab_change(const SlabCoupling& slab, const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                     std::span<const float> y_pos, const FillOptions& options);

// The slab's coupling of a prepared fill (element_model.hpp) for every pair of its array's
// points, its kernel tabulated on `threads` threads (0: all): from then on its blocks and
// matrix carry the slab. Nothing for a slab of air. Throws std::invalid_argument naming
// the value for a slab that is no patch substrate at the element's wavelength or is lossy.
void attach_slab(FillPreparation& fill, const GroundedSlab& slab, int threads);

// The same, with `upper_only` only the entries on and above the diagonal (I <= J), for a
// whole matrix whose lower triangle is then the mirror of the upper.
void add_slab_change_to(const SlabCoupling& slab, const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                        std::span<const float> y_pos, const FillOptions& options, bool upper_only);

// The distance within which every pair of points of the elements at x, y can lie.
double slab_reach_m(std::span<const float> x, std::span<const float> y_pos, const SampledEdges& edges);

}  // namespace coupling
