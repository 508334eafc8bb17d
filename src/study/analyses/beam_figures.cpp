#include "study/analyses/beam_figures.hpp"

#include "array/beam_figures.hpp"

namespace study {

void beam_figures_of_direction(const AnalysisInputs& in, std::size_t k, std::span<const numeric::Complex> x,
                               float efficiency, const array::PortPowerBalance& balance, OutputSink& out) {
  const BeamFigures& figures = *in.study.analyses.beam_figures;
  array::FigureOptions options;
  options.threads = in.study.threads;
  options.sidelobe_map = figures.sidelobe_map;
  options.array_sums = lattice_array_sums(in);
  array::BeamFigures f = array::beam_figures({&in.layout, element_pattern(figures.element, in.model), x},
                                             scan_angle(in.study.scan.directions[k]), efficiency, options);
  array::add_port_balance(f, balance);
  out.beam_figures(f);
}

std::optional<numeric::Complex> beam_figures_reference(const AnalysisInputs& in) {
  const BeamFigures& figures = *in.study.analyses.beam_figures;
  if (!figures.broadside_reference) return figures.reference;
  return broadside_admittance(in, array::centre_element(in.layout), "[analyses.beam_figures]");
}

}  // namespace study
