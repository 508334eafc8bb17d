#pragma once
// The one scan pipeline of a batch of directions, shared by the study runner and
// CouplingStudy::scan_many: each direction's excitation (the array's coefficients with
// the steering phase, quantised to the phase shifters), the coupled currents, and each
// direction's currents normalised to unit total power. Batches hold kDirectionsPerBatch
// directions (solver.hpp) at most.

#include <functional>
#include <span>
#include <vector>

#include "files/array_file.hpp"
#include "numeric/complex.hpp"
#include "study/study.hpp"

namespace study {

// Solves Y x = b for `count` right-hand sides one after another (N entries each).
using BatchSolve =
    std::function<void(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count)>;

// The currents of `directions` into x (directions.size() x N), solved by `solve`, or the
// excitations themselves when `solve` is empty (the uncoupled scan); whether each
// direction's currents could be normalised (not all zero).
std::vector<bool> solve_scan_batch(const files::ArrayFile& array, float fnorm, int bits,
                                   std::span<const ScanDirection> directions, const BatchSolve& solve,
                                   std::vector<numeric::Complex>& x);

}  // namespace study
