#include "coupling/element_model.hpp"

#include "coupling/edge_currents.hpp"
#include "coupling/element_array.hpp"
#include "files/current_file.hpp"

namespace coupling {

FillPreparation prepare_fill(const ElementModelSteps& steps, const files::ArrayFile& array, float fnorm,
                             const PatchElement& e, const std::string& scratch_file) {
  require_valid_points_per_edge(e.npts);
  const float f_file = array.frequency_ghz();
  const float f = f_file * fnorm;
  const Normalisation norm = steps.normalisation(e, f_file, f);

  FillPreparation fill;
  fill.gnorm = norm.gnorm;
  fill.q = norm.q;
  write_current_file(scratch_file, steps.current_model(e, f));
  fill.model = files::CURCOM(scratch_file);
  const float w = steps.square ? e.length_m : e.width_m;
  fill.edges = sample_edges(e.length_m, w, e.npts, e.pol, e.ratio, steps.circular_terms(e.pol));
  ElementPositions pos = element_positions_m(array);
  fill.x = std::move(pos.x);
  fill.y = std::move(pos.y);
  return fill;
}

void fill_prepared_block(const FillPreparation& fill, const MatrixBlock& block, BlockTarget target,
                         const FillOptions& options) {
  fill_mutual_block(block, target, fill.x, fill.y, fill.model, fill.edges, fill.q, options);
}

void fill_prepared_matrix(const FillPreparation& fill, numeric::ComplexMatrix& y, const FillOptions& options,
                          const std::function<void(int rows_done, int n)>& progress) {
  fill_mutual_matrix(y, fill.x, fill.y, fill.model, fill.edges, fill.q, options, progress);
}

float fill_admittance_matrix(const ElementModelSteps& steps, numeric::ComplexMatrix& y, const files::ArrayFile& array,
                             float fnorm, const PatchElement& e, const std::string& scratch_file,
                             files::CurrentModel& model, const FillOptions& options) {
  require_valid_points_per_edge(e.npts);
  require_matrix_fits(y, array);
  FillPreparation fill = prepare_fill(steps, array, fnorm, e, scratch_file);
  if (options.plain_scalar) {
    const float f = array.frequency_ghz() * fnorm;
    fill_entry_by_entry(y, fill.x, fill.y, [&](float dx, float dy) { return steps.entry(fill.model, e, f, dx, dy); });
  } else {
    fill_prepared_matrix(fill, y, options, {});
  }
  model = std::move(fill.model);
  return fill.gnorm;
}

}  // namespace coupling
