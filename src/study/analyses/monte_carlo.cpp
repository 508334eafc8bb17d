// Trials of failed elements and random excitation errors at each chosen scan direction:
// the distribution of the sidelobe, the directivity, the coupled efficiency and the
// realized gain.
#include "study/analyses/monte_carlo.hpp"

#include <algorithm>
#include <cmath>

#include "study/analyses/beam_figures.hpp"
#include "study/analyses/registry.hpp"

namespace study {
namespace {

constexpr std::uint64_t kComplex = 8;

void run(const AnalysisInputs& in, OutputSink& out) {
  const MonteCarlo& m = *in.study.analyses.monte_carlo;
  // Steps are trials, over all the chosen directions.
  const std::vector<std::size_t> chosen = chosen_directions(in.study, m.directions);
  const ProgressStage stage(in.progress, "Monte-Carlo trials");
  const long long trials = m.trials;
  const auto total = static_cast<long long>(chosen.size()) * trials;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const long long before = static_cast<long long>(i) * trials;
    numeric::Progress progress{};
    if (in.progress != nullptr)
      progress = [&](double share) { stage.step(before + std::llround(share * static_cast<double>(trials)), total); };
    const std::size_t k = chosen[i];
    out.monte_carlo(k, monte_carlo_of(in, m, scan_angle(in.study.scan.directions[k]), progress));
  }
}

}  // namespace

array::ErrorModel error_model(const MonteCarlo& m) {
  array::ErrorModel errors;
  errors.failed = m.failed;
  errors.failed_share = m.failed_share;
  errors.amplitude_sd_db = m.amplitude_sd_db;
  errors.phase_sd_deg = m.phase_sd_deg;
  errors.seed = m.seed;
  return errors;
}

array::MonteCarloResult monte_carlo_of(const AnalysisInputs& in, const MonteCarlo& m, array::ScanAngle scan,
                                       const numeric::Progress& progress) {
  array::MonteCarloOptions options;
  options.trials = m.trials;
  options.efficiency_mode = in.study.analyses.efficiency_mode;
  options.figures = figure_options(in, m.sidelobe_map);
  options.progress = progress;
  return array::monte_carlo(in.layout, in.network, element_pattern(m.element, in.model), scan, error_model(m),
                            options);
}

AnalysisModule monte_carlo_module() {
  return {"[analyses.monte_carlo]", [](const Analyses& a) { return a.monte_carlo.has_value(); }, nullptr, false, true,
          // Per trial its figures; per trial solved, the perturbed excitation and its currents.
          [](const Study& study, std::uint64_t n) {
            const auto trials = static_cast<std::uint64_t>(std::max(0, study.analyses.monte_carlo->trials));
            return trials * 64 + 4 * n * kComplex;
          },
          run};
}

}  // namespace study
