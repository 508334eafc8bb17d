#pragma once
// The array solution: what an array of patches does when it is steered. A front end
// reads this header first. Given the array definition file and the element parameters,
// it computes the array's mutual admittance matrix with the program's element model;
// given the factorised matrix and a scan direction, the excitation of every element
// (phase quantised to the phase shifters), the coupled currents, the efficiency the
// coupling leaves, and the active admittance of an element and its sweep over the scan
// angle. Plain functions over spans and matrices: nothing here asks or reports.
//
//   element.hpp        ElementParameters, patch_in_metres, ElementModel (kEdgePairModel,
//                      kRectPatchModel): ElementModel::fill fills the matrix (SPMIMC, RPMIMC)
//   excitation.hpp     QUPHS, form_excitation, element_positions
//   coupled_solve.hpp  FactorisedMatrix, solve_coupled, normalise_currents, coupled_efficiency
//   admittance.hpp     active_admittance, admittance_sweep
//
// The matrix is factorised with numeric::LUDCMC (numeric/lu_solver.hpp); the far field
// of the currents is the pattern layer's (pattern/pattern.hpp).

#include "array/admittance.hpp"
#include "array/coupled_solve.hpp"
#include "array/element.hpp"
#include "array/excitation.hpp"
