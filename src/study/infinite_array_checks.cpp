/*
 * Refuses a study that asks for an infinite array when its elements span no two-dimensional
 * lattice.
 */
#include "study/infinite_array_checks.hpp"

#include "array/array_layout.hpp"
#include "array/grating_lobes.hpp"

namespace study {

void check_infinite_array_lattice(const Study& study, const files::ArrayFile& array) {
  if (!study.analyses.infinite_array) return;
  const array::Lattice l =
      array::find_lattice(array::ArrayLayout::from_file(array, study.element.fnorm, study.scan.phase_bits));
  // Any dimension but 2 is refused, even with `why_not` empty; the message then says they lie on
  // no lattice.
  if (l.dimension == 2) return;
  const std::string source = study.array.file ? "the array file '" + *study.array.file + "'" : "the lattice of [array]";
  throw StudyError(study.file + ": [analyses.infinite_array]: the elements of " + source +
                   " do not lie on a planar lattice: " + (l.why_not.empty() ? "they lie on no lattice" : l.why_not));
}

}  // namespace study
