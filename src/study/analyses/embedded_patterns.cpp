// The embedded element patterns in one great-circle cut, once for the array: each chosen
// element driven alone, the others terminated in their sources, and the average over all.
#include "study/analyses/embedded_patterns.hpp"

#include <algorithm>

#include "array/active_reflection.hpp"
#include "study/analyses/registry.hpp"

namespace study {
namespace {

constexpr std::uint64_t kComplex = 8;

void run(const AnalysisInputs& in, OutputSink& out) {
  const EmbeddedPatterns& e = *in.study.analyses.embedded_patterns;
  const array::PatternCut cut = embedded_cut(e);
  const ProgressStage stage(in.progress, "embedded patterns");
  out.embedded_patterns(cut, embedded_patterns_of(in, e, cut, stage.shares()));
}

// The currents of every element driven alone, and the patterns' table.
std::uint64_t memory(const Study& study, std::uint64_t n) {
  const auto angles =
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, pattern::range_count(study.analyses.embedded_patterns->theta)));
  return 2 * n * n * kComplex + angles * (3 + n) * 4;
}

}  // namespace

array::PatternCut embedded_cut(const EmbeddedPatterns& e) {
  return array::great_circle_cut(e.phi, e.theta.start, e.theta.stop, e.theta.step);
}

array::EmbeddedPatterns embedded_patterns_of(const AnalysisInputs& in, const EmbeddedPatterns& e,
                                             const array::PatternCut& cut, const numeric::Progress& shares) {
  std::vector<int> elements = e.elements;
  if (elements.empty()) elements.push_back(array::centre_element(in.layout));
  return array::embedded_patterns(in.layout, in.network, element_pattern(e.element, in.model), cut.directions,
                                  elements, e.code, in.study.threads, shares);
}

AnalysisModule embedded_patterns_module() {
  return {"[analyses.embedded_patterns]", [](const Analyses& a) { return a.embedded_patterns.has_value(); }, nullptr,
          false, true, memory, run};
}

}  // namespace study
