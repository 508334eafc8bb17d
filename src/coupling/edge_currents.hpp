#pragma once
// The edge currents of a patch element, shared by both element models: a rectangle of
// side A along x and B along y, centred at the origin, whose four edges carry magnetic
// line currents. Edges 1 and 3 (x = +A/2, -A/2), the radiating edges of the dominant
// mode, carry a uniform y-current; edges 2 and 4 (y = +B/2, -B/2) an x-current that
// varies as sin(pi s / 2) along the edge. A ratio sets the currents of opposite edges;
// a circular choice adds the quadrature currents of the other mode; POL = 2 turns the
// linear distribution into the other plane.

#include "numeric/vec3.hpp"

namespace coupling {

// Position and magnetic current of the point at T (metres from the edge's start) of edge
// `edge` (1..4), with or without the circular terms (each model decides when they apply);
// POL is their factor, and POL exactly 2.0 turns the point and current into the other plane.
void edge_point(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
                float ratio, bool circular);

// Points per edge accepted by the element models: 1 to 5000 (4 edges must fit the 20000
// points of an element current model).
bool valid_points_per_edge(int npts);

// Throws std::invalid_argument naming the limits when `npts` is not a valid count.
void require_valid_points_per_edge(int npts);

}  // namespace coupling
