#pragma once
// The array analyses of a study that follow its scan directions: active reflection
// against scan, embedded element patterns and the Monte-Carlo of failures and errors,
// computed by the array layer (array/array.hpp) on the study's array, its admittance
// matrix and its element, and handed to the outputs. The beam figures come from the
// currents of each direction as run_study solves them, and only need the element pattern.

#include <span>
#include <stdexcept>
#include <vector>

#include "array/array_layout.hpp"
#include "array/element_pattern.hpp"
#include "array/port_power.hpp"
#include "files/current_model.hpp"
#include "study/output_sink.hpp"
#include "study/progress.hpp"
#include "structured/lattice_sites.hpp"
#include "study/study.hpp"

namespace study {

// Scan directions whose active reflection is solved and held at once.
inline constexpr std::size_t kReflectionBlock = 256;

// What the analyses read: the array at the study's operating frequency and phase
// shifters, the network whose factors solve it (the study's matrix, or the elements
// without coupling when the scan is uncoupled), and the element current model. Each
// analysis begins a stage of `progress` (when given) and reports its steps: directions
// done, elements driven, trials done.
struct AnalysisInputs {
  const Study& study;
  const array::ArrayLayout& layout;
  const array::NetworkSolver& network;
  const files::CurrentModel& model;
  ProgressReport* progress = nullptr;
  // On the structured path with every element at z = 0: the lattice, whose FFT gives the
  // beam figures' pattern values (structured/lattice_pattern.hpp).
  const structured::LatticeSites* lattice = nullptr;
};

// The element pattern of `kind`: the current model, or an ideal element.
array::ElementPattern element_pattern(ElementKind kind, const files::CurrentModel& model);

// The scan directions (from 0) of a list of direction numbers (from 1; empty: all).
std::vector<std::size_t> chosen_directions(const Study& study, const std::vector<int>& numbers);

// Gamma of the elements over the chosen directions, in blocks of directions so that the
// storage stays that of a block. Throws StudyError when the reference is the broadside
// active admittance of a centre element that carries no current there.
void active_reflection_of_study(const AnalysisInputs& in, OutputSink& out);

void embedded_patterns_of_study(const AnalysisInputs& in, OutputSink& out);

void monte_carlo_of_study(const AnalysisInputs& in, OutputSink& out);

// Every element current of a scan direction is zero: nothing radiates, no figure exists.
class NothingRadiates : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

// The beam figures of the chosen directions, each direction solved on its own (a front
// end without the runner's batches of directions): the coupled currents, their coupled
// efficiency and the power balance against [analyses.beam_figures]'s reference. Throws
// NothingRadiates.
void beam_figures_of_study(const AnalysisInputs& in, OutputSink& out);

// The infinite array on the lattice of the study's array (at the study's element and
// operating frequency, f_file_ghz the array's own frequency): at the scan directions or
// over the u-v grid of [analyses.infinite_array] map.
void infinite_array_of_study(const Study& study, const array::ArrayLayout& layout, float f_file_ghz, OutputSink& out);
// The same, refusing a lattice or element it cannot take with std::invalid_argument, for
// a front end that names the values in its own terms.
void infinite_array_of(const Study& study, const array::ArrayLayout& layout, float f_file_ghz, OutputSink& out);

}  // namespace study
