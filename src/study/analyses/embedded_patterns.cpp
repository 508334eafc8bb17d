// The embedded element patterns in one great-circle cut, once for the array: each chosen
// element driven alone, the others terminated in their sources, and the average over all
// (or over a stratified sample of them, with its standard error).
#include <algorithm>

#include "array/element_sample.hpp"
#include "array/embedded_pattern.hpp"
#include "study/analyses/registry.hpp"

namespace study {
namespace {

constexpr std::uint64_t kComplex = 8;
constexpr std::uint64_t kBlock = 64;  // unit excitations solved at once (embedded_pattern.cpp)

// The elements the average is taken over: 0 every one.
int average_sample(const EmbeddedPatterns& e, int n) {
  const int k = e.average_sample.value_or(n > kExactAverageUpTo ? kSampledAverageSize : 0);
  return k >= n ? 0 : k;
}

void run(const AnalysisInputs& in, OutputSink& out) {
  const EmbeddedPatterns& e = *in.study.analyses.embedded_patterns;
  const array::PatternCut cut = array::great_circle_cut(e.phi, e.theta.start, e.theta.stop, e.theta.step);
  std::vector<int> elements = e.elements;
  if (elements.empty()) elements.push_back(array::centre_element(in.layout));
  const ProgressStage stage(in.progress, "embedded patterns");
  std::optional<array::ElementSample> sample;
  if (const int k = average_sample(e, in.layout.size()); k > 0)
    sample = array::stratified_sample(in.layout, e.phi, k);
  out.embedded_patterns(cut, array::embedded_patterns(in.layout, in.network, element_pattern(e.element, in.model),
                                                      cut.directions, elements, e.code, in.study.threads,
                                                      stage.shares(), sample ? &*sample : nullptr));
}

// A block of unit excitations and their currents, the patterns' table (with the sampled
// elements' power patterns), and on a network with workers each worker's work grid and
// solve's vectors (about 110 bytes an element).
std::uint64_t memory(const Study& study, std::uint64_t n) {
  const EmbeddedPatterns& e = *study.analyses.embedded_patterns;
  const auto angles = static_cast<std::uint64_t>(std::max<std::int64_t>(0, pattern::range_count(e.theta)));
  const auto sampled = static_cast<std::uint64_t>(average_sample(e, static_cast<int>(std::min<std::uint64_t>(n, 1u << 30))));
  return 2 * std::min(n, kBlock) * n * kComplex + angles * (3 + n) * 4 + sampled * angles * 8 +
         static_cast<std::uint64_t>(array::kSolvesAtOnce) * 110 * n;
}

}  // namespace

AnalysisModule embedded_patterns_module() {
  return {"[analyses.embedded_patterns]", [](const Analyses& a) { return a.embedded_patterns.has_value(); }, nullptr,
          false, true, memory, run};
}

}  // namespace study
