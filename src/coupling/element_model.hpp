#pragma once
// The element models of the coupling layer, for a front end that fills an admittance
// matrix. An element model describes one patch of the array by its edge currents and
// fills the mutual admittance matrix of the whole array from them:
//   SPMIMC  (edge_pair_model.hpp)   square patches, conductance from a table (veskan)
//   RPMIMC  (rect_patch_model.hpp)  rectangular patches, conductance by integration (vorkan)
// Both take the same parameters and run the same fill skeleton; they differ only in the
// steps of ElementModelSteps.
//
// Lengths in metres, frequencies in GHz.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "coupling/edge_currents.hpp"
#include "coupling/mutual_fill.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"

namespace coupling {

struct SlabCoupling;  // slab_coupling.hpp

// How an element model normalises each element's self conductance.
enum class SelfConductance {
  closed_form,  // the model's own (veskan's table, vorkan's integral): what the programs compute
  radiated,     // the power the element's sampled edge currents radiate (radiated_conductance.hpp):
                // a passive network whose far field and network agree on power
};

// The parameters of one patch as the element models take them.
struct PatchElement {
  float length_m = 0.0f;  // effective length L, between the radiating edges (along x)
  float width_m = 0.0f;   // effective width W (along y); the edge-pair model's patch is square and ignores it
  float pol = 0.0f;       // 0 linear, -1 RHC, +1 LHC, 2 H-plane
  int npts = 0;           // points per edge in the edge integrals, 1..5000
  float ratio = 0.0f;     // amplitude ratio of the currents on opposite edges
  SelfConductance conductance = SelfConductance::closed_form;
};

// The two normalisations of an element model: GNORM, returned with the matrix, and Q,
// the divisor of every mutual entry.
struct Normalisation {
  float gnorm = 0.0f;
  float q = 0.0f;
};

// What one element model brings to the shared fill.
struct ElementModelSteps {
  bool square;                                        // the receiving edges are L x L rather than L x W
  bool (*circular_terms)(float pol);                  // when the quadrature currents apply
  Normalisation (*normalisation)(const PatchElement&, float f_file, float f);
  files::CurrentModel (*current_model)(const PatchElement&, float f);  // SPACUR, RPACUR
  // The model's one-entry routine (SCUTAL, RCUTAL) for two equal elements at (dx, dy).
  numeric::Complex (*entry)(const files::CurrentModel&, const PatchElement&, float f, float dx, float dy);
};

// The fill skeleton of both models: checks the point count and the matrix size, computes
// the normalisations at FNORM times the file frequency (with the radiated conductance G,
// GNORM = 2/sqrt(G), Q = sqrt(G) and the current model scaled by 2/sqrt(G), as the
// models form them from their closed forms), writes the element current model
// to `scratch_file` and loads it back into `model`, then fills the leading N x N block of
// `y` (entry by entry on one thread when options.plain_scalar, else the fast fill).
// Returns GNORM. Throws std::invalid_argument for a point count outside 1..5000 or a
// matrix too small for the array.
float fill_admittance_matrix(const ElementModelSteps& steps, numeric::ComplexMatrix& y, const files::ArrayFile& array,
                             float fnorm, const PatchElement& element, const std::string& scratch_file,
                             files::CurrentModel& model, const FillOptions& options);

// ---------------------------------------------------------------- the fill in pieces
// For a front end that fills the matrix itself, in blocks or on several machines: the
// fill skeleton's preparation once, then any blocks, each entry bit for bit the entry
// fill_admittance_matrix puts there.

// What every block of one array's fill needs.
struct FillPreparation {
  float gnorm = 0.0f;            // returned by the fill as GNORM
  float q = 0.0f;                // divisor of every mutual entry
  files::CurrentModel model;     // the element current model, as loaded back from the scratch file
  SampledEdges edges;            // the receiving element's edges
  std::vector<float> x, y;       // element positions, metres
  // The slab's coupling when the element stands on a substrate (slab_coupling.hpp's
  // attach_slab): added to every entry of the free-space fill, its diagonal in place of
  // (2, 0). Null: free space. Reached through the coupling's own function pointer, so that
  // the programs, which never stand on a slab, link none of its integrals.
  std::shared_ptr<const SlabCoupling> slab;
};

// The preparation of fill_admittance_matrix (point count checked, normalisations, the
// current model written to `scratch_file` and loaded back, positions in metres) for the
// N elements of `array`; N is bounded by memory only (files::ArrayFile::in_memory).
FillPreparation prepare_fill(const ElementModelSteps& steps, const files::ArrayFile& array, float fnorm,
                             const PatchElement& element, const std::string& scratch_file);

// One block of the matrix into `target` (mutual_fill.hpp).
void fill_prepared_block(const FillPreparation& fill, const MatrixBlock& block, BlockTarget target,
                         const FillOptions& options);

// The whole leading N x N block of `y` (ldim >= N) in tiles, with `progress` after each
// tile row (may be empty).
void fill_prepared_matrix(const FillPreparation& fill, numeric::ComplexMatrix& y, const FillOptions& options,
                          const std::function<void(int rows_done, int n)>& progress);

// The signature SPMIMC and RPMIMC share: a front end picks one of them as its model.
using MatrixFill = float (*)(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm,
                             const PatchElement& element, const std::string& scratch_file, files::CurrentModel& model,
                             const FillOptions& options);

}  // namespace coupling
