#include "study/coupling_study.hpp"

// The fill of an array held in memory, weighed against the memory as every study is; apart
// from coupling_study.cpp so that the programs, whose arrays the 1024 of the array file
// bounds, do not link the memory estimate and the analyses it weighs.

#include <stdexcept>

#include "study/memory_check.hpp"

namespace study {

CouplingStudy CouplingStudy::fill(files::ArrayFile array, bool rect_patch, const array::ElementParameters& element,
                                  float metres_per_unit, float fnorm, const std::string& scratch_file, int threads,
                                  ProgressReport* progress, std::optional<std::uint64_t> memory_limit) {
  check_fill_parameters(element, fnorm);
  // The need of a study of this array with nothing but its matrix: the two matrices and the fill.
  const int n = array.element_count();
  const std::optional<std::uint64_t> available = memory_limit ? memory_limit : available_memory();
  if (available)
    if (const auto refusal = memory_refusal(memory_need(Study{}, n), *available, n)) throw std::invalid_argument(*refusal);
  return fill_checked(std::move(array), rect_patch, element, metres_per_unit, fnorm, scratch_file, threads, progress);
}

}  // namespace study
