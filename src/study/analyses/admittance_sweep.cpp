// The active admittance of one element against theta in one plane, once for the study, of
// its own matrix (the elements uncoupled when the scan is), as the programs' sweep stage.
#include "array/admittance.hpp"
#include "study/analyses/registry.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/study_keys.hpp"
#include "study/study_reader.hpp"

namespace study {
namespace {

void run(const AnalysisInputs& in, OutputSink& out) {
  const AdmittanceSweep& sweep = *in.study.analyses.admittance_sweep;
  out.admittance_sweep(array::admittance_sweep(*in.array, in.study.element.fnorm, *in.matrix, in.study.scan.coupled,
                                               sweep.element, sweep.phi, sweep.theta, in.study.threads, in.shares));
}

// ---------------------------------------------------------------- its part of the study file
// Its table, [analyses.<name>], read into the Study, and the rows of its keys.
using Reader = StudyReader;
using Q = Quantity;
using namespace key_text;
using defaults::name_of;
constexpr std::optional<Quantity> kNoRule = std::nullopt;

AdmittanceSweep read_admittance_sweep(const Reader& r, const toml::table& s) {
  r.only(s, "[analyses.admittance_sweep]", {"element", "phi", "theta"});
  AdmittanceSweep sweep;
  sweep.element = r.integer(s, "[analyses.admittance_sweep]", "element", std::nullopt, 1,
                            std::numeric_limits<int>::max());
  sweep.phi = static_cast<float>(r.finite(s, "[analyses.admittance_sweep]", "phi", 0.0));
  sweep.theta = r.range(s, "[analyses.admittance_sweep]", "theta");
  return sweep;
}

void read(const StudyTable& table, Analyses& a) { a.admittance_sweep = read_admittance_sweep(table.r, table.t); }

// The rows of its keys in docs/study-file.md.
// clang-format off
std::span<const StudyKey> keys() {
  static const StudyKey rows[] = {
      StudyKey{"[analyses.admittance_sweep]", "element", "integer", nullptr, "required", kNoRule, "1 to N", "the element swept"},
      StudyKey{"[analyses.admittance_sweep]", "phi", "real", [] { return number(AdmittanceSweep{}.phi); }, "", kNoRule, "finite", "the plane of the sweep, degrees"},
      StudyKey{"[analyses.admittance_sweep]", "theta", "[start, stop, step]", nullptr, "required", kNoRule, "1 to 2401 angles", "the scan angles, degrees"},
  };
  return rows;
}
// clang-format on

}  // namespace

AnalysisModule admittance_sweep_module() {
  return {"[analyses.admittance_sweep]", [](const Analyses& a) { return a.admittance_sweep.has_value(); },
          "active admittance sweep", true, false, nullptr, run, read, keys};
}

}  // namespace study
