#include "coupling/element_model.hpp"

#include "coupling/edge_currents.hpp"
#include "coupling/element_array.hpp"
#include "files/current_file.hpp"

namespace coupling {

float fill_admittance_matrix(const ElementModelSteps& steps, numeric::ComplexMatrix& y, const files::ArrayFile& array,
                             float fnorm, const PatchElement& e, const std::string& scratch_file,
                             files::CurrentModel& model, const FillOptions& options) {
  require_valid_points_per_edge(e.npts);
  require_matrix_fits(y, array);
  const float f_file = array.frequency_ghz();
  const float f = f_file * fnorm;
  const Normalisation norm = steps.normalisation(e, f_file, f);

  write_current_file(scratch_file, steps.current_model(e, f));
  model = files::CURCOM(scratch_file);

  const ElementPositions pos = element_positions_m(array);
  if (options.plain_scalar) {
    fill_entry_by_entry(y, pos.x, pos.y, [&](float dx, float dy) { return steps.entry(model, e, f, dx, dy); });
  } else {
    const float w = steps.square ? e.length_m : e.width_m;
    fill_mutual_matrix(y, pos.x, pos.y, model,
                       sample_edges(e.length_m, w, e.npts, e.pol, e.ratio, steps.circular_terms(e.pol)), norm.q,
                       options);
  }
  return norm.gnorm;
}

}  // namespace coupling
