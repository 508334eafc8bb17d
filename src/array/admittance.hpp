#pragma once
// The active admittance of one element of the array: the admittance its feed sees when
// every element is excited, and its sweep over the scan angle in one plane.

#include <optional>
#include <span>
#include <vector>

#include "array/coupled_solve.hpp"
#include "array/network_solver.hpp"
#include "files/array_file.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/progress.hpp"
#include "pattern/surveys.hpp"

namespace array {

// The normalised active admittance of element m (1..N, N = x.size()) under the currents x:
//   Y(m, m) / 2 + sum_{j != m} Y(j, m) x(j) / x(m)
// (the matrix holds twice the normalised self admittance on its diagonal). Nothing when
// element m carries no current.
std::optional<numeric::Complex> active_admittance(const numeric::ComplexMatrix& y, std::span<const numeric::Complex> x,
                                                  int m);

// One angle of a sweep and the active admittance there (nothing where element m carries
// no current).
struct SweepPoint {
  float theta = 0.0f;
  std::optional<numeric::Complex> admittance;
};

// The sweep of element m against theta (degrees, the values of `theta`) in the plane phi:
// at each angle the excitation without phase shifters, with `coupled` the coupled solve,
// the currents normalised, and the active admittance of element m.
std::vector<SweepPoint> admittance_sweep(const files::ArrayFile& array, float fnorm, const FactorisedMatrix& matrix,
                                         bool coupled, int m, float phi, const pattern::SurveyRange& theta);

// The same sweep against any holder of the matrix (network_solver.hpp), the angles solved
// in blocks: with an array::CoupledNetwork, the bits of the sweep above. `progress` hears
// the share of the angles done after each block; a report that throws stops the sweep.
std::vector<SweepPoint> admittance_sweep(const files::ArrayFile& array, float fnorm, const NetworkSolver& network,
                                         bool coupled, int m, float phi, const pattern::SurveyRange& theta,
                                         int threads = 0, const numeric::Progress& progress = {});

}  // namespace array
