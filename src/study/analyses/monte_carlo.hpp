#pragma once
// The Monte-Carlo analysis's computation, shared by the runner's module (monte_carlo.cpp)
// and CouplingStudy's methods of the same names: the error model of the settings and the
// trials at one scan direction.

#include <cstdint>
#include <vector>

#include "array/array_errors.hpp"
#include "study/array_analyses.hpp"

namespace study {

// The failures and excitation errors of the settings.
array::ErrorModel error_model(const MonteCarlo& m);

// The trials of `m` with the array of `in` scanned to `scan`, each solved through
// in.network and its figures taken as the beam figures' (beam_figures.hpp: in.study's
// threads, the lattice's sums), the coupled efficiency by in.study.analyses.efficiency_mode;
// the share of the trials done goes to `progress`.
array::MonteCarloResult monte_carlo_of(const AnalysisInputs& in, const MonteCarlo& m, array::ScanAngle scan,
                                       const numeric::Progress& progress = {});

}  // namespace study
