#pragma once
// The array solution: what an array of patches does when it is steered. A front end
// reads this header first. Given the array definition file and the element parameters,
// it computes the array's mutual admittance matrix with the program's element model;
// given the factorised matrix and a scan direction, the excitation of every element
// (phase quantised to the phase shifters), the coupled currents, the efficiency the
// coupling leaves, and the active admittance of an element and its sweep over the scan
// angle; and the analyses an array designer judges the array by: active reflection against
// scan, embedded element patterns, beam figures, failures and random errors.
// Plain functions over spans and matrices: nothing here asks or reports.
//
//   element.hpp        ElementParameters, patch_in_metres, ElementModel (kEdgePairModel,
//                      kRectPatchModel): ElementModel::fill fills the matrix (SPMIMC, RPMIMC)
//   excitation.hpp     QUPHS, form_excitation (from the file or elements in memory), element_positions
//   coupled_solve.hpp  FactorisedMatrix, solve_coupled (one direction or a block), normalise_currents,
//                      coupled_efficiency
//   admittance.hpp     active_admittance, admittance_sweep
//
//   array_layout.hpp        ScanAngle, ArrayLayout (positions, feeds, FNORM, phase bits),
//                           CoupledNetwork (the matrix and its factors: factorise, load, fill, uncoupled,
//                           share)
//   reference_admittance.hpp ReferenceAdmittance, reflection_coefficient, vswr
//   active_reflection.hpp   active_reflection, active_reflection_summary, centre_element,
//                           visible_uv_grid, sharp_rises_along_cut, sharp_rises_on_grid
//   element_pattern.hpp     ElementPattern (current model, isotropic, cosine), power_of
//   embedded_pattern.hpp    great_circle_cut, embedded_patterns
//   hemisphere_quadrature.hpp hemisphere_quadrature, hemisphere_quadrature_for_extent
//   grating_lobes.hpp       find_lattice, grating_lobes, grating_lobe_onset_deg
//   array_extent.hpp        array_extent_wavelengths
//   beam_figures.hpp        RadiatingArray, beam_figures, radiated_power,
//                           principal_plane_direction
//   port_power.hpp          PortPowerBalance, port_power_balance, realized_gain_db,
//                           network_accepted_power
//   passivity.hpp           NetworkPassivity, network_passivity, passivity_warning, PowerAgreement,
//                           power_agreement
//   infinite_array.hpp      InfiniteArray (an element of an endless lattice against scan: active
//                           admittance, Gamma, VSWR, Floquet modes), planar_lattice,
//                           onset_circle_centres; lattice_sum.hpp, radiated_self_admittance.hpp
//   array_errors.hpp        ErrorModel, perturbed_coefficients, distribution_of, excitation_figures,
//                           monte_carlo
//
// The matrix is factorised with numeric::LUDCMC (numeric/lu_solver.hpp); the far field
// of the currents is the pattern layer's (pattern/pattern.hpp).

#include "array/active_reflection.hpp"
#include "array/admittance.hpp"
#include "array/array_errors.hpp"
#include "array/array_layout.hpp"
#include "array/beam_figures.hpp"
#include "array/coupled_solve.hpp"
#include "array/element.hpp"
#include "array/element_pattern.hpp"
#include "array/embedded_pattern.hpp"
#include "array/excitation.hpp"
#include "array/grating_lobes.hpp"
#include "array/hemisphere_quadrature.hpp"
#include "array/infinite_array.hpp"
#include "array/radiated_self_admittance.hpp"
#include "array/passivity.hpp"
#include "array/port_power.hpp"
#include "array/reference_admittance.hpp"
