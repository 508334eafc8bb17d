#pragma once
// What the study's analyses share: the inputs each reads, and the helpers of several. The
// analyses themselves are modules, one file each in src/study/analyses/ (registry.hpp
// lists those that follow the scan directions; beam_figures.hpp is the scan pipeline's);
// each computes through the array layer (array/array.hpp) on the study's array, its
// network and its element, and hands its results to the output sink.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "array/array_layout.hpp"
#include "array/element_pattern.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "numeric/progress.hpp"
#include "study/output_sink.hpp"
#include "study/progress.hpp"
#include "structured/lattice_sites.hpp"
#include "study/study.hpp"

namespace study {

// What the analyses read: the array at the study's operating frequency and phase
// shifters, the network whose factors solve it (the study's matrix, or the elements
// without coupling when the scan is uncoupled), and the element current model. Each
// analysis begins a stage of `progress` (when given) and reports its steps: directions
// done, elements driven, trials done. An analysis whose stage the runner begins reports
// the share of it done to `shares`.
struct AnalysisInputs {
  const Study& study;
  const array::ArrayLayout& layout;
  const array::NetworkSolver& network;
  const files::CurrentModel& model;
  ProgressReport* progress = nullptr;
  // On the structured path with every element at z = 0: the lattice, whose FFT gives the
  // beam figures' pattern values (structured/lattice_pattern.hpp).
  const structured::LatticeSites* lattice = nullptr;
  const array::NetworkSolver* matrix = nullptr;  // the study's own network, coupled as filled
  const files::ArrayFile* array = nullptr;       // the array as built, at its file frequency
  numeric::Progress shares{};
};

// An analysis refused for its inputs: what() names the study file's table, detail() says
// the reason alone, for a front end that names the values in its own terms.
class AnalysisRefusal : public StudyError {
 public:
  AnalysisRefusal(const std::string& what, std::string detail) : StudyError(what), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// On a lattice (`lattice` given) the beam figures take their pattern values from one FFT
// of the currents (N log N) instead of a sum over the elements per direction: the maker of
// the array sum of given currents; nothing elsewhere.
using ArraySums =
    std::function<std::function<numeric::Complex(const pattern::Direction&)>(std::span<const numeric::Complex>)>;
ArraySums lattice_array_sums(const AnalysisInputs& in);

// The element pattern of `kind`: the current model, or an ideal element.
array::ElementPattern element_pattern(ElementKind kind, const files::CurrentModel& model);
// The element pattern named `name` ("model", "isotropic", "cosine"); throws
// std::invalid_argument naming the patterns for any other.
ElementKind element_kind(const std::string& name);

// The scan directions (from 0) of a list of direction numbers (from 1; empty: all).
std::vector<std::size_t> chosen_directions(const Study& study, const std::vector<int>& numbers);

array::ScanAngle scan_angle(const ScanDirection& d);

// "G + jB = g + jb" of a normalised admittance, as the files describe a reference.
std::string admittance_text(numeric::Complex y);

// The centre element's active admittance with the beam at broadside: that element is
// matched there. Throws StudyError naming `table` (the study file's table that asks for
// it) when the centre element carries no current at broadside.
numeric::Complex broadside_admittance(const AnalysisInputs& in, int centre, const std::string& table);

}  // namespace study
