#pragma once
// The element models' edge currents as admittances in siemens: the radiation of a patch's
// own edges and the coupling between the edges of different patches, for the patch in
// ohms (array/patch_network.hpp).
//
// The scale. The element models give the unscaled edge currents unit magnetic current on
// each radiating edge: the current of a slot of height h with unit voltage V = E h across
// it. Over the ground plane the field of the slot is that of twice its current in free
// space (the image), so the mutual admittance of two slots with unit voltages is the
// reaction
//   Y_abs(I, J) = -(1/(V_I V_J)) sum H_I . M_J = -2 R(I, J),
// R the reaction of the unscaled currents in free space (edge_currents.hpp), and a slot's
// self conductance is 4 P, P the power its unscaled currents radiate in free space
// (radiated_conductance.hpp). The programs' normalised matrix is YMUT(I, J) = -(2/G) R(I, J)
// off the diagonal (G the model's self conductance at the operating frequency: veskan's
// table value, vorkan's integral, or 4 P with the power-consistent element, each in
// siemens, the square of the fill's Q), so
//   Y_abs(I, J) = G YMUT(I, J)   (I != J),
// and the self admittance YMUT(I, I)/2 = 1 stands for G. The fill below gives Y_abs
// directly, the same kernel and the same fast fill with the currents scaled by 2 and Q = 1.
//
// The mode. The dominant mode drives both radiating edges of a patch with equal voltages
// (the field under the patch reverses, the equivalent magnetic currents do not), as the
// element models' currents with a ratio of 1: the radiation conductance of the mode at an
// edge voltage V is G_rad = 2 (G1 + G12), G1 the conductance of one edge alone and G12 the
// mutual conductance of the two (the textbook's thin-slot forms, here from the model's own
// sampled currents). Lengths in metres, frequencies in GHz.

#include <complex>
#include <span>

#include "coupling/edge_currents.hpp"
#include "coupling/element_model.hpp"
#include "numeric/complex_matrix.hpp"

namespace coupling {

// Which element model's edges, and how finely they are sampled. The edges of the
// edge-pair model (veskan) are a square of side L; those of the rectangular model
// (vorkan) are L x W.
struct EdgeModel {
  const ElementModelSteps* steps = nullptr;  // edge_pair::model_steps() or rect_patch::model_steps()
  float length_m = 0.0f;                     // L, between the radiating edges
  float width_m = 0.0f;                      // W, the radiating edges' length (the edge-pair model takes L)
  int npts = 20;                             // points per edge
};

// The wave number 2 pi f / c (radians per metre, f in GHz) as the element models form it.
float model_wave_number(float f_ghz);

// The sampled edges of the model's element (linear polarisation, ratio 1).
SampledEdges model_edges(const EdgeModel& m);

// The points of edge `edge` (1..4) alone.
SampledEdges one_edge(const SampledEdges& edges, int edge);

// G1: the conductance of radiating edge 1 alone, 4 P of its currents (siemens).
double edge_conductance(const EdgeModel& m, float f_ghz);

// Y12: the mutual admittance of the two radiating edges of one patch, -2 times the
// reaction of edge 1's near field on edge 3's currents (siemens).
std::complex<double> edge_mutual_admittance(const EdgeModel& m, float f_ghz);

// G_rad: the mode's radiation conductance at a unit edge voltage, 4 P of all the edges'
// currents together: 2 (G1 + Re Y12) and the side edges' share (-4e-4 of it for the
// textbook patch: their currents sin(pi s / 2) take s in metres, as the models' do).
double mode_radiation_conductance(const EdgeModel& m, float f_ghz);

// The mutual admittances in siemens of patches at x, y (metres) into the leading N x N
// block of `y` (N = x.size()), by the element models' fill; the diagonal is left 0.
void fill_mutual_siemens(numeric::ComplexMatrix& y, const EdgeModel& m, float f_ghz, std::span<const float> x,
                         std::span<const float> y_pos, const FillOptions& options = {});

}  // namespace coupling
