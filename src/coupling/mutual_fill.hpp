#pragma once
// The fill of the mutual admittance matrix shared by both element models: every mutual
// entry is the reaction of one element's field on the other element's edge currents,
//   Y(I, J) = -(sum over the receiving edge points p of CCDOT(H(p + d), m) w) / Q,
// with d the position of element J relative to element I, H the field of the element
// current model (centred at the origin), m the unscaled edge current of point p, w its
// segment length and Q the element's normalisation. The diagonal is (2.0, 0.0) and the
// lower triangle a copy of the upper one.
//
// The entries are independent: they are computed on all cores, each observation point
// in its own vector lane, and every entry comes out bit for bit as the element model's
// one-entry routine (SCUTAL, RCUTAL) computes it, whatever the number of threads.

#include <functional>
#include <span>
#include <vector>

#include "coupling/edge_currents.hpp"
#include "files/current_model.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/progress.hpp"
#include "numeric/vec3.hpp"

namespace coupling {

// How the element models fill the matrix.
struct FillOptions {
  int threads = 0;            // 0: all cores (std::thread::hardware_concurrency)
  bool plain_scalar = false;  // the plain one-entry-at-a-time routines on one thread (for checks and timings)
  numeric::Progress progress{};  // told the share of the fast fill done (the plain fill tells nothing)
};

// Fills the leading N x N block of `y` (N = x.size() = y_pos.size(), element positions in
// metres) from the element current model `model`, the receiving edges and Q.
void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const SampledEdges& edges, float q,
                        const FillOptions& options);

// The same fill entry by entry with an element model's one-entry routine `entry`(dx, dy),
// on one thread: the reference the fast fill is checked against.
void fill_entry_by_entry(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                         const std::function<numeric::Complex(float dx, float dy)>& entry);

}  // namespace coupling
