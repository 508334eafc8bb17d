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

#include <span>
#include <vector>

#include "files/current_model.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/vec3.hpp"

namespace coupling {

// How the element models fill the matrix.
struct FillOptions {
  int threads = 0;            // 0: all cores (std::thread::hardware_concurrency)
  bool plain_scalar = false;  // the plain one-entry-at-a-time routines on one thread (for checks and timings)
};

// The edge points of the receiving element in the order of the reaction sum.
struct ReceivingEdges {
  std::vector<numeric::Vec3> point;     // relative to the element's centre, metres
  std::vector<numeric::CVec3> current;  // edge current m (unscaled)
  std::vector<float> weight;            // segment length of the point, metres
};

// Fills the leading N x N block of `y` (N = x.size() = y_pos.size(), element positions in
// metres) from the element current model `model`, the receiving edges and Q.
void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const ReceivingEdges& edges, float q,
                        const FillOptions& options);

}  // namespace coupling
