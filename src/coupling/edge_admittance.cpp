/*
 * Derives conductances and mutual admittances in siemens from one sampling of a patch's edges.
 * Each path begins in model_edges, which rejects a bad model before any sampling. Self terms go
 * straight to radiated_conductance; mutual terms first turn the source edges into a current model
 * and then take its reaction on the receiving edges.
 */
#include "coupling/edge_admittance.hpp"

#include <stdexcept>
#include <string>

#include "coupling/radiated_conductance.hpp"
#include "numeric/constants.hpp"

namespace coupling {
namespace {

void require_model(const EdgeModel& m) {
  if (m.steps == nullptr) throw std::invalid_argument("edge admittance: no element model chosen");
  // Written as negated comparisons so that NaN is refused too. The width must be positive even for
  // a square model, which then ignores it.
  if (!(m.length_m > 0.0f) || !(m.width_m > 0.0f))
    throw std::invalid_argument("edge admittance: patch length " + std::to_string(m.length_m) + " m and width " +
                                std::to_string(m.width_m) + " m must be positive");
  require_valid_points_per_edge(m.npts);
}

}  // namespace

float model_wave_number(float f_ghz) { return 2.0f * numeric::kPi / (numeric::kLightSpeed / f_ghz); }

SampledEdges model_edges(const EdgeModel& m) {
  require_model(m);
  const float w = m.steps->square ? m.length_m : m.width_m;
  return sample_edges(m.length_m, w, m.npts, 0.0f, 1.0f, m.steps->circular_terms(0.0f));
}

SampledEdges one_edge(const SampledEdges& edges, int edge) {
  SampledEdges out;
  // Edges lie one after another in equal runs: with 20 points per edge, edge 3 is points 40 to 59.
  const std::size_t per_edge = edges.point.size() / 4;
  for (std::size_t n = per_edge * static_cast<std::size_t>(edge - 1); n < per_edge * static_cast<std::size_t>(edge); ++n) {
    out.point.push_back(edges.point[n]);
    out.current.push_back(edges.current[n]);
    out.weight.push_back(edges.weight[n]);
  }
  return out;
}

double edge_conductance(const EdgeModel& m, float f_ghz) {
  return radiated_conductance(one_edge(model_edges(m), 1), model_wave_number(f_ghz));
}

std::complex<double> edge_mutual_admittance(const EdgeModel& m, float f_ghz) {
  const SampledEdges edges = model_edges(m);
  // The currents stay unscaled here (CNORM 1), so the factor -2 is applied to the result.
  const files::CurrentModel source = edge_current_model(one_edge(edges, 1), model_wave_number(f_ghz), 1.0f);
  const numeric::Complex r = edge_reaction(source, one_edge(edges, 3), 0.0f, 0.0f);
  return {-2.0 * static_cast<double>(r.re), -2.0 * static_cast<double>(r.im)};
}

double mode_radiation_conductance(const EdgeModel& m, float f_ghz) {
  return radiated_conductance(model_edges(m), model_wave_number(f_ghz));
}

void fill_mutual_siemens(numeric::ComplexMatrix& y, const EdgeModel& m, float f_ghz, std::span<const float> x,
                         std::span<const float> y_pos, const FillOptions& options) {
  const SampledEdges edges = model_edges(m);
  const files::CurrentModel model = edge_current_model(edges, model_wave_number(f_ghz), 2.0f);
  fill_mutual_matrix(y, x, y_pos, model, edges, 1.0f, options);
  // Zeroed last, because the shared fill puts its normalised self term on the diagonal.
  for (int i = 1; i <= static_cast<int>(x.size()); ++i) y(i, i) = {0.0f, 0.0f};
}

}  // namespace coupling
