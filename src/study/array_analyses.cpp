/*
 * Turns a study's settings into what the array layer computes with: scan angles, element patterns,
 * the directions an analysis covers, a reference admittance and the lattice's array sums. The
 * helpers keep no state; those that need the array take it from the AnalysisInputs passed in, so
 * the network there must be ready to solve.
 */
#include "study/array_analyses.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "structured/lattice_pattern.hpp"
#include "numeric/edit_format.hpp"

namespace study {

array::ScanAngle scan_angle(const ScanDirection& d) { return {d.theta, d.phi}; }

std::string admittance_text(numeric::Complex y) {
  return "G + jB = " + numeric::format_real_free(y.re) + " + j" + numeric::format_real_free(y.im);
}

numeric::Complex broadside_admittance(const AnalysisInputs& in, int centre, const std::string& table) {
  const std::vector<numeric::Complex> b = in.layout.excitation({0.0f, 0.0f});
  std::vector<numeric::Complex> x(b.size());
  in.network.solve(b, x, 1, in.study.threads);
  std::vector<std::optional<numeric::Complex>> yact(b.size());
  in.network.active_admittances(x, 1, yact, in.study.threads);
  // Elements are numbered from 1, so element 5 is read from yact[4]; centre must lie in 1 to the
  // array's size.
  const std::optional<numeric::Complex> y = yact[static_cast<std::size_t>(centre - 1)];
  if (!y) {
    throw StudyError(in.study.file + ": " + table + " reference = \"broadside\": the centre element (" +
                     std::to_string(centre) + ") carries no current at broadside");
  }
  return *y;
}

array::ElementPattern element_pattern(ElementKind kind, const files::CurrentModel& model) {
  switch (kind) {
    case ElementKind::isotropic: return array::ElementPattern::isotropic();
    case ElementKind::cosine: return array::ElementPattern::cosine();
    case ElementKind::model: break;
  }
  return array::ElementPattern::of_model(model);
}

ElementKind element_kind(const std::string& name) {
  if (const auto kind = find_name(kElementPatterns, name)) return *kind;
  throw std::invalid_argument("element patterns are model, isotropic and cosine, not '" + name + "'");
}

std::vector<std::size_t> chosen_directions(const Study& study, const std::vector<int>& numbers) {
  std::vector<std::size_t> chosen;
  // The result follows the scan's order, and a number beyond the last direction selects nothing.
  for (std::size_t k = 0; k < study.scan.directions.size(); ++k)
    if (computed_for(numbers, k)) chosen.push_back(k);
  return chosen;
}

ArraySums lattice_array_sums(const AnalysisInputs& in) {
  if (!in.lattice) return nullptr;
  const structured::LatticeSites& lattice = *in.lattice;
  const double k = in.model.k;
  const int threads = in.study.threads;
  // The lattice is captured by reference, so the maker must not outlive the one in.lattice points
  // to. Each call builds one spectrum for its currents, and copies of the returned function share
  // it instead of transforming again.
  return [&lattice, k, threads](std::span<const numeric::Complex> x) {
    const auto spectrum = std::make_shared<const structured::LatticeSpectrum>(lattice, x, k, threads);
    return std::function<numeric::Complex(const pattern::Direction&)>(
        [spectrum](const pattern::Direction& d) { return spectrum->sum(d.u, d.v); });
  };
}

}  // namespace study
