// Trials of failed elements and random excitation errors at each chosen scan direction:
// the distribution of the sidelobe, the directivity, the coupled efficiency and the
// realized gain.
#include "study/analyses/monte_carlo.hpp"

#include <algorithm>
#include <cmath>

#include "study/analyses/beam_figures.hpp"
#include "study/analyses/registry.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/study_keys.hpp"
#include "study/study_reader.hpp"

namespace study {
namespace {

// Bytes of one complex number in the memory estimate: two 4-byte floats.
constexpr std::uint64_t kComplex = 8;

// Runs the chosen directions one after another and gives the sink each result as soon as it is
// there, while one progress stage spans them all. Relies on the module's presence test, since the
// settings are dereferenced without a check.
void run(const AnalysisInputs& in, OutputSink& out) {
  const MonteCarlo& m = *in.study.analyses.monte_carlo;
  // Steps are trials, over all the chosen directions.
  const std::vector<std::size_t> chosen = chosen_directions(in.study, m.directions);
  const ProgressStage stage(in.progress, "Monte-Carlo trials");
  // Widened from int before the products below, so that directions times trials is formed in 64
  // bits.
  const long long trials = m.trials;
  const auto total = static_cast<long long>(chosen.size()) * trials;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // Trials finished before this direction. With 3 directions of 200 trials the total is 600; in
    // the second, before is 200, and a share of 0.25 reports step 250.
    const long long before = static_cast<long long>(i) * trials;
    numeric::Progress progress{};
    // Without a listener the callback stays empty. The lambda holds references to before and other
    // locals, so it must not be kept beyond this pass of the loop.
    if (in.progress != nullptr)
      progress = [&](double share) { stage.step(before + std::llround(share * static_cast<double>(trials)), total); };
    // Here i is the place among the chosen directions, which the progress counts by, and k the
    // index from 0 in the study's own list, which the sink gets. With indices 2 and 5 chosen, the
    // second pass has i = 1 and k = 5.
    const std::size_t k = chosen[i];
    out.monte_carlo(k, monte_carlo_of(in, m, scan_angle(in.study.scan.directions[k]), progress));
  }
}

// ---------------------------------------------------------------- its part of the study file
// Its table, [analyses.<name>], read into the Study, and the rows of its keys.
using Reader = StudyReader;
using Q = Quantity;
using namespace key_text;
using defaults::name_of;
constexpr std::optional<Quantity> kNoRule = std::nullopt;

// Reads the table into a fresh MonteCarlo, with fallbacks from defaults::monte_carlo() where a key
// has one. The amplitude spread may arrive in two forms but is stored in one, so later code need
// not know which key was used.
MonteCarlo read_monte_carlo(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[analyses.monte_carlo]";
  r.only(t, where, {"trials", "failed", "failed_share", "amplitude_sd_db", "amplitude_sd_relative", "phase_sd_deg",
                    "seed", "element", "sidelobe_map", "directions"});
  MonteCarlo m;
  const MonteCarlo& made = defaults::monte_carlo();
  m.trials = r.whole(t, where, "trials", made.trials, Quantity::trials);
  m.failed = r.element_numbers(t, where, "failed");
  m.failed_share = r.real(t, where, "failed_share", made.failed_share, Quantity::failed_share);
  // The amplitude spread in dB or as a relative standard deviation, not both.
  if (t.contains("amplitude_sd_db") && t.contains("amplitude_sd_relative"))
    r.fail(Reader::key(where, "amplitude_sd_relative"), t.get("amplitude_sd_relative"),
           "is given with amplitude_sd_db: give the amplitude spread one way");
  // The error model takes decibels, so a relative spread is converted once, here. With neither key
  // present the dB branch is taken. The refusal above must come first, or a given dB value would
  // be dropped silently.
  m.amplitude_sd_db = t.contains("amplitude_sd_relative")
                          ? array::amplitude_sd_db_of_relative(spread(r, t, where, "amplitude_sd_relative"))
                          : spread(r, t, where, "amplitude_sd_db");
  m.phase_sd_deg = spread(r, t, where, "phase_sd_deg");
  // The key is read as an int, so the default is narrowed for the call and the result widened
  // again to the 64-bit seed. As trial k draws from seed + k, trial 3 of seed 7 and trial 2 of
  // seed 8 both draw from 10.
  m.seed = static_cast<std::uint64_t>(r.whole(t, where, "seed", static_cast<int>(made.seed), Quantity::seed));
  m.element = element_kind(r, t, where);
  m.sidelobe_map = r.boolean(t, where, "sidelobe_map", made.sidelobe_map);
  m.directions = r.direction_numbers(t, where);
  return m;
}

void read(const StudyTable& table, Analyses& a) { a.monte_carlo = read_monte_carlo(table.r, table.t); }

// The rows of its keys in docs/study-file.md.
// clang-format off
std::span<const StudyKey> keys() {
  static const StudyKey rows[] = {
      StudyKey{"[analyses.monte_carlo]", "trials", "integer", [] { return number(defaults::monte_carlo().trials); }, "", Q::trials, "", "trials per scan direction"},
      StudyKey{"[analyses.monte_carlo]", "failed", "list of integers", nullptr, "none", kNoRule, "1 to N", "elements failed in every trial"},
      StudyKey{"[analyses.monte_carlo]", "failed_share", "real", [] { return number(defaults::monte_carlo().failed_share); }, "", Q::failed_share, "", "a further share of the elements failed at random per trial"},
      StudyKey{"[analyses.monte_carlo]", "amplitude_sd_db", "real", [] { return number(defaults::monte_carlo().amplitude_sd_db); }, "", Q::standard_deviation, "", "standard deviation of the amplitude errors, dB"},
      StudyKey{"[analyses.monte_carlo]", "amplitude_sd_relative", "real", nullptr, "none: amplitude_sd_db", Q::standard_deviation, "", "instead: standard deviation of the amplitude ratio"},
      StudyKey{"[analyses.monte_carlo]", "phase_sd_deg", "real", [] { return number(defaults::monte_carlo().phase_sd_deg); }, "", Q::standard_deviation, "", "standard deviation of the phase errors, degrees"},
      StudyKey{"[analyses.monte_carlo]", "seed", "integer", [] { return number(static_cast<double>(defaults::monte_carlo().seed)); }, "", Q::seed, "", "trial k draws from seed + k"},
      StudyKey{"[analyses.monte_carlo]", "element", "string", [] { return quoted(name_of(kElementPatterns, defaults::monte_carlo().element)); }, "", kNoRule, "model, isotropic or cosine", "the element pattern radiated"},
      StudyKey{"[analyses.monte_carlo]", "sidelobe_map", "boolean", [] { return boolean(defaults::monte_carlo().sidelobe_map); }, "", kNoRule, "", "search the whole hemisphere for the peak sidelobe"},
      StudyKey{"[analyses.monte_carlo]", "directions", "list", nullptr, "every scan direction", kNoRule, "numbers from 1 or [theta, phi]", "the scan directions it is computed for"},
  };
  return rows;
}
// clang-format on

}  // namespace

// Picks out the settings that describe the errors themselves. The trial count, element pattern and
// sidelobe search are passed separately by monte_carlo_of. A new kind of error must be copied here
// to have an effect.
array::ErrorModel error_model(const MonteCarlo& m) {
  array::ErrorModel errors;
  errors.failed = m.failed;
  errors.failed_share = m.failed_share;
  errors.amplitude_sd_db = m.amplitude_sd_db;
  errors.phase_sd_deg = m.phase_sd_deg;
  errors.seed = m.seed;
  return errors;
}

// Computes one direction from the layout and in.network, without the currents of the scan
// pipeline, since each trial has its own excitation to solve.
array::MonteCarloResult monte_carlo_of(const AnalysisInputs& in, const MonteCarlo& m, array::ScanAngle scan,
                                       const numeric::Progress& progress) {
  array::MonteCarloOptions options;
  options.trials = m.trials;
  // Taken from the settings shared by the analyses, not from this table.
  options.efficiency_mode = in.study.analyses.efficiency_mode;
  // Also carries the study's thread count, which is set nowhere else in these options, and the
  // lattice sums.
  options.figures = figure_options(in, m.sidelobe_map);
  options.progress = progress;
  return array::monte_carlo(in.layout, in.network, element_pattern(m.element, in.model), scan, error_model(m),
                            options);
}

AnalysisModule monte_carlo_module() {
  return {"[analyses.monte_carlo]", [](const Analyses& a) { return a.monte_carlo.has_value(); }, nullptr, false, true,
          // Per trial its figures; per trial solved, the perturbed excitation and its currents;
          // on a network with workers, kTrialsAtOnce trials at a time, each with its own
          // solve's vectors, work grids and pattern tables (measured 0.17 GB per trial at a
          // million elements: 170 bytes an element).
          [](const Study& study, std::uint64_t n) {
            // Clamped at zero before the cast, because a negative int would become a huge unsigned
            // count and a meaningless estimate.
            const auto trials = static_cast<std::uint64_t>(std::max(0, study.analyses.monte_carlo->trials));
            // Fewer trials than kTrialsAtOnce cannot fill every place, so the smaller number
            // counts.
            const auto at_once = std::min<std::uint64_t>(trials, array::kTrialsAtOnce);
            // In bytes. For 100 trials of 1000 elements, with two at once, this is 6400 + 32000 +
            // 340000 = 378400; the per-element terms soon outweigh the figures kept for each
            // trial.
            return trials * 64 + 4 * n * kComplex + at_once * 170 * n;
          },
          run, read, keys};
}

}  // namespace study
