/*
 * Gets mutual entries from displacements alone by posing them as one matrix row of a made-up
 * array. element_coupling() prepares Q, the source currents and the receiving edges once;
 * mutual_at_displacements() then hands them to the shared block fill for each list of
 * displacements.
 */
#include "coupling/displacement_coupling.hpp"

#include <stdexcept>

namespace coupling {

ElementCoupling element_coupling(const ElementModelSteps& steps, const PatchElement& e, float f_file, float fnorm) {
  require_valid_points_per_edge(e.npts);
  const float f = f_file * fnorm;
  ElementCoupling c;
  c.q = steps.normalisation(e, f_file, f).q;
  c.model = steps.current_model(e, f);
  // A square model takes its length for both sides, so width_m has no effect there.
  const float w = steps.square ? e.length_m : e.width_m;
  c.edges = sample_edges(e.length_m, w, e.npts, e.pol, e.ratio, steps.circular_terms(e.pol));
  return c;
}

std::vector<numeric::Complex> mutual_at_displacements(const ElementCoupling& c, std::span<const float> dx,
                                                      std::span<const float> dy, const FillOptions& options) {
  if (dx.size() != dy.size()) throw std::invalid_argument("Displacements: as many x as y values are needed");
  // Element 1 at the origin and element i + 1 at displacement i: row 1 of that array's
  // matrix, columns 2 .. n + 1, holds the entries.
  const std::size_t n = dx.size();
  std::vector<numeric::Complex> out(n);
  // No displacements would give the empty column range 2 to 1.
  if (n == 0) return out;
  std::vector<float> x{0.0f}, y{0.0f};
  x.insert(x.end(), dx.begin(), dx.end());
  y.insert(y.end(), dy.begin(), dy.end());
  const MatrixBlock row{1, 1, 2, static_cast<int>(n) + 1};
  fill_mutual_block(row, {out, 1}, x, y, c.model, c.edges, c.q, options);
  return out;
}

}  // namespace coupling
