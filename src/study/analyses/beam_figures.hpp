#pragma once
// Directivity, realized gain, coupled efficiency, beamwidths, sidelobes and grating lobes
// of the beam of each scan direction, radiated by the study's own currents: a module of
// the scan pipeline (run_study.cpp), which hands it each direction's normalised currents.

#include <optional>
#include <span>
#include <string>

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

// The beam figures of scan direction k (from 0) from its currents x, normalised to unit
// power, their coupled efficiency and the power balance of the sources behind the ports.
void beam_figures_of_direction(const AnalysisInputs& in, std::size_t k, std::span<const numeric::Complex> x,
                               float efficiency, const array::PortPowerBalance& balance, OutputSink& out);

// The source admittance behind the ports for the beam figures' realized gain: the study's
// value, or the centre element's broadside active admittance when it asks for that (solved
// here); nothing: each element's isolated self admittance. Throws StudyError when the
// centre element carries no current at broadside.
std::optional<numeric::Complex> beam_figures_reference(const AnalysisInputs& in);

}  // namespace study
