#pragma once
// The edge currents of a patch element, shared by both element models: a rectangle of
// side A along x and B along y, centred at the origin, whose four edges carry magnetic
// line currents. Edges 1 and 3 (x = +A/2, -A/2), the radiating edges of the dominant
// mode, carry a uniform y-current; edges 2 and 4 (y = +B/2, -B/2) an x-current that
// varies as sin(pi s / 2) along the edge. A ratio sets the currents of opposite edges;
// a circular choice adds the quadrature currents of the other mode; POL = 2 turns the
// linear distribution into the other plane.

#include <vector>

#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/vec3.hpp"

namespace coupling {

// The sampled edges of one element, edge 1 to 4, the points of each edge in increasing T:
// positions relative to the element's centre (metres), the unscaled edge currents, and
// each point's segment length (W/NPTS on edges 1 and 3, L/NPTS on edges 2 and 4). This
// is the order of the element-current file and of the reaction sum.
struct SampledEdges {
  std::vector<numeric::Vec3> point;
  std::vector<numeric::CVec3> current;
  std::vector<float> weight;
};

// The NPTS points of every edge of an L x W element, at T = (I - 0.5) times the segment
// length; `circular` as for edge_point.
SampledEdges sample_edges(float l, float w, int npts, float pol, float ratio, bool circular);

// The element current model of the sampled edges at wave number k: each current scaled by
// CNORM and by its segment length, electric currents zero, mode word 2 (magnetic only).
files::CurrentModel edge_current_model(const SampledEdges& edges, float k, float cnorm);

// The reaction of the field of `model` on the receiving edges moved by (dx, dy):
// the sum over the points p of CCDOT(H(p + (dx, dy, 0)), m) times the segment length,
// with H from the near-field summation, point by point in order.
numeric::Complex edge_reaction(const files::CurrentModel& model, const SampledEdges& receiving, float dx, float dy);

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
