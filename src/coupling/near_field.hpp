#pragma once
// Near fields of sampled edge currents. The element models compute the coupling of two
// array elements as a reaction: the magnetic field that the currents of one element
// produce at points on the edges of the other. NFPATR sums the exact free-space fields
// of all current points of an element model at one observation point; GREJC and GRHJC
// are the two dyadic kernels it uses (electric and magnetic field of an electric current
// element; magnetic currents follow by duality).
//
// Time dependence e^{+jwt}; lengths in metres, the wave number in radians per metre,
// fields per unit current (the currents carry their own segment length).

#include "files/current_model.hpp"
#include "numeric/blocking.hpp"
#include "numeric/complex.hpp"
#include "numeric/vec3.hpp"

namespace coupling {

// GREJC: the kernel GE = (I + grad grad / K^2) e^{-jKR}/(4 pi R) from the source point to
// the observation point (symmetric).
void GREJC(const numeric::Vec3& observation, const numeric::Vec3& source, float k, numeric::CMat3& ge);

// GRHJC: the kernel GH, the matrix of v -> grad g x v with g = e^{-jKR}/(4 pi R)
// (antisymmetric, zero diagonal).
void GRHJC(const numeric::Vec3& observation, const numeric::Vec3& source, float k, numeric::CMat3& gh);

// NFPATR: the total E and H of all current points of `model` at `observation`. Each
// source point is the model's point plus `offset`; a point for which `blocked`(parameter,
// source, observation) is nonzero is skipped. The mode word decides which currents
// contribute: below 2 the electric ones, any value other than 1 the magnetic ones.
void NFPATR(const files::CurrentModel& model, const numeric::Vec3& offset, numeric::BlockingPredicate blocked,
            float parameter, const numeric::Vec3& observation, numeric::CVec3& e, numeric::CVec3& h);

}  // namespace coupling
