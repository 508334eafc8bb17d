#pragma once
// The array's element: its parameters as the user gives them and the choice of element
// model that turns them into the mutual admittance matrix of the array.

#include <string_view>

#include "coupling/element_model.hpp"
#include "coupling/element_models.hpp"

namespace array {

// The element parameters as entered, lengths in the user's unit (zero before the first
// matrix is computed). The width stays zero for a model without one.
struct ElementParameters {
  float length = 0.0f;    // effective patch length
  float width = 0.0f;     // effective patch width
  float pol = 0.0f;       // 0 linear, -1 RHC, +1 LHC, 2 H-plane
  int npts = 0;           // points per edge in the edge integrals
  float ratio_db = 0.0f;  // ratio of the currents on opposite edges, dB
  // The model's closed-form self conductance (the programs), or the power the sampled
  // edge currents radiate (the power-consistent element; radiated_conductance.hpp).
  coupling::SelfConductance conductance = coupling::SelfConductance::closed_form;
};

// The parameters as an element model takes them: lengths times `metres_per_unit`, the
// ratio as an amplitude ratio 10^(dB/20).
coupling::PatchElement patch_in_metres(const ElementParameters& e, float metres_per_unit);

// The element models (coupling/element_models.hpp), under the names the array layer
// has always used for them.
using ElementModel = coupling::ElementModel;
inline constexpr const ElementModel& kEdgePairModel = coupling::element_model(coupling::ElementModelId::edge_pair);
inline constexpr const ElementModel& kRectPatchModel = coupling::element_model(coupling::ElementModelId::rect_patch);

}  // namespace array
