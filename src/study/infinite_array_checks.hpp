#pragma once
// What the infinite array of a study needs of its array, checked before the fill: the
// elements on a planar lattice, the refusal naming the study, the array and why not.

#include "files/array_file.hpp"
#include "study/study.hpp"

namespace study {

// Nothing when the study asks for no infinite array or its elements lie on a planar
// lattice; else a StudyError naming the study file, the array and the reason.
void check_infinite_array_lattice(const Study& study, const files::ArrayFile& array);

}  // namespace study
