// The active admittance of one element against theta in one plane, once for the study, of
// its own matrix (the elements uncoupled when the scan is), as the programs' sweep stage.
#include "array/admittance.hpp"
#include "study/analyses/registry.hpp"

namespace study {
namespace {

void run(const AnalysisInputs& in, OutputSink& out) {
  const AdmittanceSweep& sweep = *in.study.analyses.admittance_sweep;
  out.admittance_sweep(array::admittance_sweep(*in.array, in.study.element.fnorm, *in.matrix, in.study.scan.coupled,
                                               sweep.element, sweep.phi, sweep.theta, in.study.threads, in.shares));
}

}  // namespace

AnalysisModule admittance_sweep_module() {
  return {"[analyses.admittance_sweep]", [](const Analyses& a) { return a.admittance_sweep.has_value(); },
          "active admittance sweep", true, false, nullptr, run};
}

}  // namespace study
