// Trials of failed elements and random excitation errors at each chosen scan direction:
// the distribution of the sidelobe, the directivity, the coupled efficiency and the
// realized gain.
#include <algorithm>
#include <cmath>

#include "array/array_errors.hpp"
#include "study/analyses/registry.hpp"

namespace study {
namespace {

constexpr std::uint64_t kComplex = 8;

void run(const AnalysisInputs& in, OutputSink& out) {
  const MonteCarlo& m = *in.study.analyses.monte_carlo;
  array::ErrorModel errors;
  errors.failed = m.failed;
  errors.failed_share = m.failed_share;
  errors.amplitude_sd_db = m.amplitude_sd_db;
  errors.phase_sd_deg = m.phase_sd_deg;
  errors.seed = m.seed;
  array::MonteCarloOptions options;
  options.trials = m.trials;
  options.efficiency_mode = in.study.analyses.efficiency_mode;
  options.figures.threads = in.study.threads;
  options.figures.sidelobe_map = m.sidelobe_map;
  options.figures.array_sums = lattice_array_sums(in);
  const array::ElementPattern element = element_pattern(m.element, in.model);
  // Steps are trials, over all the chosen directions.
  const std::vector<std::size_t> chosen = chosen_directions(in.study, m.directions);
  const ProgressStage stage(in.progress, "Monte-Carlo trials");
  const long long trials = m.trials;
  const auto total = static_cast<long long>(chosen.size()) * trials;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const long long before = static_cast<long long>(i) * trials;
    if (in.progress != nullptr)
      options.progress = [&](double share) {
        stage.step(before + std::llround(share * static_cast<double>(trials)), total);
      };
    const std::size_t k = chosen[i];
    out.monte_carlo(k, array::monte_carlo(in.layout, in.network, element, scan_angle(in.study.scan.directions[k]),
                                          errors, options));
  }
}

}  // namespace

AnalysisModule monte_carlo_module() {
  return {"[analyses.monte_carlo]", [](const Analyses& a) { return a.monte_carlo.has_value(); }, nullptr, false, true,
          // Per trial its figures; per trial solved, the perturbed excitation and its currents;
          // on a network with workers, kTrialsAtOnce trials at a time, each with its own
          // solve's vectors, work grids and pattern tables (measured 0.17 GB per trial at a
          // million elements: 170 bytes an element).
          [](const Study& study, std::uint64_t n) {
            const auto trials = static_cast<std::uint64_t>(std::max(0, study.analyses.monte_carlo->trials));
            const auto at_once = std::min<std::uint64_t>(trials, array::kTrialsAtOnce);
            return trials * 64 + 4 * n * kComplex + at_once * 170 * n;
          },
          run};
}

}  // namespace study
