#pragma once
// The active reflection analysis's computation, shared by the runner's module
// (active_reflection.cpp) and CouplingStudy's method of the same name: the reference the
// study asks for, and Gamma of a block of scan directions through the analyses' network.

#include <span>
#include <string>
#include <vector>

#include "array/active_reflection.hpp"
#include "study/array_analyses.hpp"

namespace study {

// The admittance Gamma is measured against for the reference `r`, with its description
// for the files in `described`. A broadside reference is the centre element's (`centre`)
// active admittance there, solved through in.network; throws StudyError naming `table`
// when that element carries no current at broadside.
array::ReferenceAdmittance reflection_reference(const AnalysisInputs& in, const ReflectionReference& r, int centre,
                                                const std::string& table, std::string& described);

// Gamma of every element of in.layout scanned to each of `scans`, against `reference`,
// solved with in.study.threads.
array::ReflectionSweep reflection_of(const AnalysisInputs& in, std::span<const array::ScanAngle> scans,
                                     const array::ReferenceAdmittance& reference);

// The same summarised per direction (worst, centre element `centre`, average |Gamma|).
std::vector<array::ReflectionSummary> reflection_summary_of(const AnalysisInputs& in,
                                                            std::span<const array::ScanAngle> scans,
                                                            const array::ReferenceAdmittance& reference, int centre);

}  // namespace study
