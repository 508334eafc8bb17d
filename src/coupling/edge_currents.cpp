/*
 * Turns a patch into sampled magnetic edge currents and sums the coupling between two such sets by
 * the midpoint rule. sample_edges() calls edge_point() along the four edges, and its result serves
 * both sides: edge_current_model() scales it into a source, while edge_reaction() uses it unscaled
 * as the receiver. Each side applies the segment length once.
 */
#include "coupling/edge_currents.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "coupling/near_field.hpp"
#include "numeric/blocking.hpp"
#include "numeric/capacities.hpp"
#include "numeric/constants.hpp"
#include "numeric/trig.hpp"

namespace coupling {

void edge_point(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
                float ratio, bool circular) {
  // The ratio must be positive: zero makes sri infinite. A ratio of 4 gives sr = 2 and sri = 0.5,
  // so edge 1 carries four times the current of edge 3.
  const float sr = std::sqrt(ratio);
  const float sri = 1.0f / sr;

  // Position and the sign reference s, the coordinate along the edge.
  float s = 0.0f;
  // s is measured from the middle of the edge: with b = 0.04 and t = 0.01, edge 1 gives s = -0.01
  // and the point (a/2, -0.01, 0).
  switch (edge) {
    case 1:
      s = t - b / 2.0f;
      position = {a / 2.0f, s, 0.0f};
      break;
    case 2:
      s = t - a / 2.0f;
      position = {s, b / 2.0f, 0.0f};
      break;
    case 3:
      s = t - b / 2.0f;
      position = {-a / 2.0f, s, 0.0f};
      break;
    case 4:
      s = t - a / 2.0f;
      position = {s, -b / 2.0f, 0.0f};
      break;
    default:
      throw std::invalid_argument("edge_point: edge " + std::to_string(edge) + " (an element has edges 1 to 4)");
  }
  // The jump from sri to sr at s = 0 does no harm, because side is used only together with sn,
  // which is zero there.
  const float side = s < 0.0f ? sri : sr;  // S: the ratio on either half of edges 2 and 4
  // The sine takes pi s / 2 with s in metres.
  const float sn = numeric::sin_cos(numeric::kPi * s / 2.0f).s;

  // Clears the caller's vector, since the cases below set one component each.
  current = numeric::CVec3{};
  if (!circular) {
    switch (edge) {
      case 1: current[1] = {sr, 0.0f}; break;
      case 2: current[0] = {-side * sn, 0.0f}; break;
      case 3: current[1] = {sri, 0.0f}; break;
      case 4: current[0] = {side * sn, 0.0f}; break;
    }
  } else {
    switch (edge) {
      // The real parts are the linear currents and the imaginary parts the other mode, whose sign
      // follows pol. Dividing by the square root of 2 keeps the strength: with ratio 1 and pol 1,
      // edges 1 and 2 at equal s have squares adding to 1 + sn * sn, as in the linear case.
      case 1: current[1] = numeric::Complex{sr, -(side * pol * sn)} / numeric::kSqrt2; break;
      case 2: current[0] = numeric::Complex{-side * sn, -(sr * pol)} / numeric::kSqrt2; break;
      case 3: current[1] = numeric::Complex{sri, side * pol * sn} / numeric::kSqrt2; break;
      case 4: current[0] = numeric::Complex{side * sn, -(sri * pol)} / numeric::kSqrt2; break;
    }
  }

  if (pol == 2.0f) {
    // The other plane: x and y exchanged, the current turned, (Mx, My) -> (-My, Mx).
    std::swap(position[0], position[1]);
    // Kept because the next line overwrites it. Edge 1's point (a/2, s) with current (0, sr) ends
    // as (s, a/2) with (-sr, 0).
    const numeric::Complex mx = current[0];
    current[0] = -current[1];
    current[1] = mx;
  }
}

SampledEdges sample_edges(float l, float w, int npts, float pol, float ratio, bool circular) {
  const float dw = w / static_cast<float>(npts);
  const float dl = l / static_cast<float>(npts);
  SampledEdges edges;
  for (int edge = 1; edge <= 4; ++edge) {
    const float d = edge == 1 || edge == 3 ? dw : dl;
    for (int i = 1; i <= npts; ++i) {
      numeric::Vec3 p{};
      numeric::CVec3 m{};
      // Samples sit at segment middles: w = 0.04 and npts = 4 put edge 1's points at t = 0.005,
      // 0.015, 0.025 and 0.035.
      edge_point((static_cast<float>(i) - 0.5f) * d, l, w, p, m, edge, pol, ratio, circular);
      edges.point.push_back(p);
      edges.current.push_back(m);
      edges.weight.push_back(d);
    }
  }
  return edges;
}

files::CurrentModel edge_current_model(const SampledEdges& edges, float k, float cnorm) {
  files::CurrentModel model;
  model.count = static_cast<int>(edges.point.size());
  model.mode = 2;
  model.k = k;
  for (std::size_t n = 0; n < edges.point.size(); ++n) {
    const numeric::CVec3& m = edges.current[n];
    const float d = edges.weight[n];
    numeric::CVec3 scaled{};
    for (std::size_t c = 0; c < 3; ++c) scaled[c] = {cnorm * m[c].re * d, cnorm * m[c].im * d};
    model.position.push_back(edges.point[n]);
    // A zero entry for each point keeps the electric list in step with the positions.
    model.electric.push_back({});
    model.magnetic.push_back(scaled);
  }
  return model;
}

numeric::Complex edge_reaction(const files::CurrentModel& model, const SampledEdges& receiving, float dx, float dy) {
  numeric::Complex sum{0.0f, 0.0f};
  for (std::size_t n = 0; n < receiving.point.size(); ++n) {
    const numeric::Vec3& at = receiving.point[n];
    const numeric::Vec3 p{at[0] + dx, at[1] + dy, at[2] + 0.0f};
    numeric::CVec3 e{};
    numeric::CVec3 h{};
    NFPATR(model, {0.0f, 0.0f, 0.0f}, numeric::BLOCKN, 0.0f, p, e, h);
    // The receiving current is unscaled, so its segment length enters here. Summing in another
    // order could change the last bits of the float result.
    sum = sum + numeric::CCDOT(h, receiving.current[n]) * receiving.weight[n];
  }
  return sum;
}

bool valid_points_per_edge(int npts) { return npts >= 1 && npts <= capacity::kMaxPointsPerEdge; }

void require_valid_points_per_edge(int npts) {
  if (!valid_points_per_edge(npts)) {
    throw std::invalid_argument("Points in edge integrals must be 1 to " + std::to_string(capacity::kMaxPointsPerEdge) +
                                ", not " + std::to_string(npts));
  }
}

}  // namespace coupling
