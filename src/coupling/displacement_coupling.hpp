#pragma once
// The mutual admittance of two equal elements as a function of their displacement alone,
// for a computation that needs it at many displacements and has no array file (the
// lattice sum of an infinite array): the element model's current model, receiving edges
// and Q at one frequency, prepared once, then the entry at any list of displacements.
// Each entry is the one the fill puts between two elements so displaced (Y(I, J) at
// d = pos(J) - pos(I) for I < J), bit for bit: the same current model (the element-current
// file holds its floats unchanged), the same edges, Q and batched near fields.

#include <span>
#include <vector>

#include "coupling/edge_currents.hpp"
#include "coupling/element_model.hpp"
#include "coupling/mutual_fill.hpp"
#include "files/current_model.hpp"
#include "numeric/complex.hpp"

namespace coupling {

struct ElementCoupling {
  float q = 0.0f;              // divisor of every mutual entry
  files::CurrentModel model;   // the element current model (SPACUR, RPACUR)
  SampledEdges edges;          // the receiving element's edges
};

// The element model `steps` for `element` at FNORM times the file frequency f_file (GHz),
// as the fill prepares it. Throws std::invalid_argument for a point count outside 1..5000.
ElementCoupling element_coupling(const ElementModelSteps& steps, const PatchElement& element, float f_file,
                                 float fnorm);

// The mutual entries at the displacements (dx[i], dy[i]) in metres, none of them (0, 0),
// on options.threads threads (the plain one-entry routines are not offered here).
std::vector<numeric::Complex> mutual_at_displacements(const ElementCoupling& coupling, std::span<const float> dx,
                                                      std::span<const float> dy, const FillOptions& options);

}  // namespace coupling
