/*
 * Turns the element currents of a scan direction into the figures of its beam and hands them to
 * the sink. The pattern figures come first, from the layout, the element pattern and the currents;
 * the power balance at the ports, from in.network and the source admittance, is then added to the
 * same record. That admittance depends on the study and not on the direction, so one call to
 * beam_figures_reference serves them all.
 */
#include "study/analyses/beam_figures.hpp"

namespace study {

array::FigureOptions figure_options(const AnalysisInputs& in, bool sidelobe_map) {
  array::FigureOptions options;
  options.threads = in.study.threads;
  options.sidelobe_map = sidelobe_map;
  options.array_sums = lattice_array_sums(in);
  return options;
}

array::BeamFigures beam_figures_of(const AnalysisInputs& in, ElementKind element, array::ScanAngle scan,
                                   std::span<const numeric::Complex> x, float efficiency,
                                   const array::FigureOptions& options, std::optional<numeric::Complex> reference) {
  array::BeamFigures f = array::beam_figures({&in.layout, element_pattern(element, in.model), x}, scan, efficiency,
                                             options);
  array::add_port_balance(f, array::port_power_balance(in.network, x, {reference}));
  return f;
}

void beam_figures_of_direction(const AnalysisInputs& in, std::size_t k, std::span<const numeric::Complex> x,
                               float efficiency, std::optional<numeric::Complex> reference, OutputSink& out) {
  const BeamFigures& figures = *in.study.analyses.beam_figures;
  out.beam_figures(beam_figures_of(in, figures.element, scan_angle(in.study.scan.directions[k]), x, efficiency,
                                   figure_options(in, figures.sidelobe_map), reference));
}

std::optional<numeric::Complex> beam_figures_reference(const AnalysisInputs& in) {
  const BeamFigures& figures = *in.study.analyses.beam_figures;
  // A broadside request wins over a given value; otherwise the optional is passed on as it is,
  // empty included.
  if (!figures.broadside_reference) return figures.reference;
  return broadside_admittance(in, array::centre_element(in.layout), "[analyses.beam_figures]");
}

}  // namespace study
