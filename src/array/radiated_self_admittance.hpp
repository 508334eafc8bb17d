#pragma once
// The self admittance of an element that agrees in power with the element models' mutual
// entries. A mutual conductance is the power the far fields of the two elements' sampled
// currents carry together; the self conductance that belongs with it is the power the
// element's own sampled currents radiate. The programs set it to the closed form instead
// (1.0 in the normalised admittances, the diagonal 2.0 of YMUT holding the matched source
// as well), and the two disagree by 1 to 30 % with the patch length, which lets an
// array's active conductance go negative (|Gamma| > 1) where the mutual terms dominate.
//
// Here: Re Y = (1 / (2 eta0)) times the integral over the sphere of |E|^2 of the element
// pattern (FFPATR, the free-space field of the stored currents: the same on both sides of
// the array plane, so twice the upper half space); Im Y = 0, as the programs' self term.
// Until the element models offer a power-consistent element of their own, this is that
// element's self admittance for the analyses that need one (the infinite array).

#include "files/current_model.hpp"
#include "numeric/complex.hpp"

namespace array {

// The power-consistent self admittance of the element whose current model is `model`
// (normalised as the mutual entries; a 48 x 96 point rule over the upper half space,
// converged to about 1e-9 for an element of up to a wavelength).
numeric::Complex radiated_self_admittance(const files::CurrentModel& model);

// The programs' self admittance: the closed form, normalised to 1.
inline constexpr numeric::Complex kProgramsSelfAdmittance{1.0f, 0.0f};

}  // namespace array
