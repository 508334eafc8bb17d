#pragma once
// The conductance of an element computed from the power its own sampled edge currents
// radiate, the normalisation that makes an array's network agree with its far field.
//
// The element models normalise each mutual entry by the element's conductance G:
// Y = -(2/G) R, R the reaction of the unscaled edge currents (edge_pair_model.hpp). The
// real part of a reaction between two sets of currents is the overlap of their far fields,
// so the self conductance those mutual terms imply is (2/G) Re(-R_self) = 4 P / G, with
// P = (1/(2 eta0)) integral over the sphere of |E|^2 the power the unscaled currents
// radiate in free space. The closed forms (veskan's table, vorkan's integral) are not
// that value for the sampled currents, and the network they give can create power.
// Normalising with
//   G = 4 P = (4 / eta0) integral over the upper hemisphere of |E|^2 dOmega
// (the currents lie in z = 0, so each hemisphere carries half) makes the conductance
// matrix of the array the Gram matrix of its elements' far fields: passive, and the
// power the far field carries equals the power the network accepts. 4P is also the
// element's conductance over its ground plane: the image doubles the currents and the
// field is confined to the upper half, 2P in all, and G = 2 x 2P for unit edge voltage.
//
// E is the far field of magnetic line currents, E = j k/(4 pi) sum r x M_i e^{j k r.p_i},
// integrated by Gauss-Legendre in theta (0..pi/2) and the trapezoidal rule in phi, in
// double precision: the element spans less than a wavelength, so a few dozen nodes each
// way converge to far below single precision.

#include "coupling/edge_currents.hpp"

namespace coupling {

// G = (4/eta0) times the hemisphere integral of |E|^2 of `edges` (currents times their
// segment lengths) at wave number k (radians per metre), eta0 = 1/(c eps0) as the near
// fields take it.
double radiated_conductance(const SampledEdges& edges, float k);

}  // namespace coupling
