/*
 * Runs the fill shared by the element models: prepare_fill turns an array and a patch into
 * currents, edges, positions and normalisations, and the block and matrix fills then only read
 * that preparation. The free-space entries are written first and a slab's change, if one is
 * attached, is added on top. fill_admittance_matrix chains these steps for a whole matrix, or goes
 * entry by entry when plain_scalar is set.
 */
#include "coupling/element_model.hpp"

#include <algorithm>
#include <cmath>

#include "coupling/edge_currents.hpp"
#include "coupling/element_array.hpp"
#include "coupling/radiated_conductance.hpp"
#include "coupling/slab_coupling.hpp"
#include "files/current_file.hpp"

namespace coupling {
namespace {

// The slab's change over the leading N x N block of `y`, tile by tile on and above the
// diagonal, the lower triangle then the upper's mirror (as the free-space fill's is).
void add_slab_matrix(const SlabCoupling& slab, numeric::ComplexMatrix& y, std::span<const float> x,
                     std::span<const float> y_pos, const FillOptions& options) {
  const int n = static_cast<int>(x.size());
  const auto ld = static_cast<std::size_t>(y.ldim());
  for (int j0 = 1; j0 <= n; j0 += kFillTile)
    for (int i0 = 1; i0 <= j0; i0 += kFillTile) {
      const MatrixBlock block{i0, std::min(n, i0 + kFillTile - 1), j0, std::min(n, j0 + kFillTile - 1)};
      // The matrix is stored by columns, so moving one column right skips ld entries.
      const std::size_t offset = static_cast<std::size_t>(j0 - 1) * ld + static_cast<std::size_t>(i0 - 1);
      slab.add_change(slab, block, {y.data().subspan(offset), ld}, x, y_pos, options, true);
    }
  // Copies rather than adds: the lower triangle still holds free-space values, so this must wait
  // until every tile above has its change.
  for (int j = 1; j <= n; ++j)
    for (int i = j + 1; i <= n; ++i) y(i, j) = y(j, i);
}

}  // namespace

FillPreparation prepare_fill(const ElementModelSteps& steps, const files::ArrayFile& array, float fnorm,
                             const PatchElement& e, const std::string& scratch_file) {
  require_valid_points_per_edge(e.npts);
  const float f_file = array.frequency_ghz();
  const float f = f_file * fnorm;
  Normalisation norm = steps.normalisation(e, f_file, f);
  files::CurrentModel currents = steps.current_model(e, f);

  FillPreparation fill;
  const float w = steps.square ? e.length_m : e.width_m;
  fill.edges = sample_edges(e.length_m, w, e.npts, e.pol, e.ratio, steps.circular_terms(e.pol));
  // Both the currents and Q carry the conductance, so an entry scales as 2/G: for G = 0.0004,
  // GNORM and the current scale are 100, Q is 0.02, and the reaction of the unscaled currents is
  // multiplied by 5000. The closed-form currents serve here only for their wave number.
  if (e.conductance == SelfConductance::radiated) {
    const float g = static_cast<float>(radiated_conductance(fill.edges, currents.k));
    norm = {2.0f / std::sqrt(g), std::sqrt(g)};
    currents = edge_current_model(fill.edges, currents.k, 2.0f / std::sqrt(g));
  }
  fill.gnorm = norm.gnorm;
  fill.q = norm.q;
  write_current_file(scratch_file, currents);
  fill.model = files::CURCOM(scratch_file);
  // Metres follow from the file frequency alone; FNORM changes the wave number and leaves the
  // layout fixed.
  ElementPositions pos = element_positions_m(array);
  fill.x = std::move(pos.x);
  fill.y = std::move(pos.y);
  return fill;
}

void fill_prepared_block(const FillPreparation& fill, const MatrixBlock& block, BlockTarget target,
                         const FillOptions& options) {
  fill_mutual_block(block, target, fill.x, fill.y, fill.model, fill.edges, fill.q, options);
  if (fill.slab) fill.slab->add_change(*fill.slab, block, target, fill.x, fill.y, options, false);
}

void fill_prepared_matrix(const FillPreparation& fill, numeric::ComplexMatrix& y, const FillOptions& options,
                          const std::function<void(int rows_done, int n)>& progress) {
  fill_mutual_matrix(y, fill.x, fill.y, fill.model, fill.edges, fill.q, options, progress);
  if (fill.slab) add_slab_matrix(*fill.slab, y, fill.x, fill.y, options);
}

float fill_admittance_matrix(const ElementModelSteps& steps, numeric::ComplexMatrix& y, const files::ArrayFile& array,
                             float fnorm, const PatchElement& e, const std::string& scratch_file,
                             files::CurrentModel& model, const FillOptions& options) {
  require_valid_points_per_edge(e.npts);
  // Checked before prepare_fill, so a matrix that is too small is refused before the scratch file
  // is written.
  require_matrix_fits(y, array);
  FillPreparation fill = prepare_fill(steps, array, fnorm, e, scratch_file);
  if (options.plain_scalar && e.conductance == SelfConductance::radiated) {
    // The models' one-entry routines normalise by their closed forms; the same reaction
    // over the prepared Q instead.
    fill_entry_by_entry(y, fill.x, fill.y,
                        [&](float dx, float dy) { return -edge_reaction(fill.model, fill.edges, dx, dy) / fill.q; });
  } else if (options.plain_scalar) {
    const float f = array.frequency_ghz() * fnorm;
    fill_entry_by_entry(y, fill.x, fill.y, [&](float dx, float dy) { return steps.entry(fill.model, e, f, dx, dy); });
  } else {
    // The preparation made above has no slab attached, so this is the free-space fill.
    fill_prepared_matrix(fill, y, options, {});
  }
  // Moved out only now, since the fills above read fill.model; if one throws, the caller's model
  // is unchanged.
  model = std::move(fill.model);
  return fill.gnorm;
}

}  // namespace coupling
