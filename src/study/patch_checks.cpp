/*
 * Words the touching-patch search as a warning and scans a filled matrix for non-finite entries;
 * the optional text from the first can be passed to the second, which quotes it in its exception.
 */
#include "study/patch_checks.hpp"

#include <cmath>
#include <stdexcept>

#include "coupling/element_array.hpp"

namespace study {

std::optional<std::string> patch_overlap_warning(const files::ArrayFile& array, const coupling::PatchElement& patch,
                                                 bool square) {
  // A square patch takes its length for both sides, so its width_m is ignored.
  const float width = square ? patch.length_m : patch.width_m;
  const auto pair = coupling::find_touching_patches(coupling::element_positions_m(array), patch.length_m, width);
  if (!pair) return std::nullopt;
  return "Warning: elements " + std::to_string(pair->first) + " and " + std::to_string(pair->second) +
         " are no farther apart than the patch size: their patches touch or overlap, and the coupling computed for "
         "them has no physical meaning.";
}

void require_finite_matrix(const numeric::ComplexMatrix& y, int n, const std::optional<std::string>& overlap) {
  // Indices run from 1 with the row fastest, and the first bad entry ends the scan: (2, 1) is
  // named before (1, 2).
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (!std::isfinite(y(i, j).re) || !std::isfinite(y(i, j).im)) {
        throw std::invalid_argument("The admittance between elements " + std::to_string(i) + " and " +
                                    std::to_string(j) + " is not finite: the array is refused" +
                                    (overlap ? " (" + *overlap + ")" : std::string(".")));
      }
}

}  // namespace study
