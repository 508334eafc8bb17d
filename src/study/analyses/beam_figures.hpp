#pragma once
// Directivity, realized gain, coupled efficiency, beamwidths, sidelobes and grating lobes
// of the beam of each scan direction, radiated by the study's own currents: a module of
// the scan pipeline (run_study.cpp), which hands it each direction's normalised currents.

#include <optional>
#include <span>
#include <string>

#include "array/beam_figures.hpp"
#include "array/port_power.hpp"
#include "study/array_analyses.hpp"

namespace study {

// A scan direction whose element currents are all zero radiates nothing: it has no beam
// and no figures of one. what() names the study file's table and the direction, detail()
// says it alone.
class NothingRadiates : public StudyError {
 public:
  NothingRadiates(const std::string& what, std::string detail) : StudyError(what), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// The options of the beam figures of the study of `in`: its threads, the sidelobe search
// over the hemisphere when `sidelobe_map`, the lattice's FFT sums on the structured path;
// the quadrature nodes sized from the array (a caller may set its own).
array::FigureOptions figure_options(const AnalysisInputs& in, bool sidelobe_map);

// The figures of the beam that the currents x (unit total power) of in.layout radiate
// towards `scan` with the element pattern `element`, with the coupled efficiency
// `efficiency` beside the directivity and the realized gain from the power balance of the
// sources behind the ports, whose admittance is `reference` (normalised like YMUT;
// nothing: each element's isolated self admittance), the currents at the ports those of
// in.network's own product.
array::BeamFigures beam_figures_of(const AnalysisInputs& in, ElementKind element, array::ScanAngle scan,
                                   std::span<const numeric::Complex> x, float efficiency,
                                   const array::FigureOptions& options, std::optional<numeric::Complex> reference);

// The beam figures of scan direction k (from 0) from its currents x, normalised to unit
// power, and their coupled efficiency, the ports' sources of admittance `reference`
// (beam_figures_reference).
void beam_figures_of_direction(const AnalysisInputs& in, std::size_t k, std::span<const numeric::Complex> x,
                               float efficiency, std::optional<numeric::Complex> reference, OutputSink& out);

// The source admittance behind the ports for the beam figures' realized gain: the study's
// value, or the centre element's broadside active admittance when it asks for that (solved
// here); nothing: each element's isolated self admittance. Throws StudyError when the
// centre element carries no current at broadside.
std::optional<numeric::Complex> beam_figures_reference(const AnalysisInputs& in);

}  // namespace study
