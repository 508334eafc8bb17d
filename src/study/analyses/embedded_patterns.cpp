// The embedded element patterns in one great-circle cut, once for the array: each chosen
// element driven alone, the others terminated in their sources, and the average over all
// (or over a stratified sample of them, with its standard error).
#include "study/analyses/embedded_patterns.hpp"

#include <algorithm>

#include "array/active_reflection.hpp"
#include "array/element_sample.hpp"
#include "array/embedded_pattern.hpp"
#include "study/analyses/registry.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/study_keys.hpp"
#include "study/study_reader.hpp"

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
  const array::PatternCut cut = embedded_cut(e);
  const ProgressStage stage(in.progress, "embedded patterns");
  out.embedded_patterns(cut, embedded_patterns_of(in, e, cut, stage.shares()));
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

// ---------------------------------------------------------------- its part of the study file
// Its table, [analyses.<name>], read into the Study, and the rows of its keys.
using Reader = StudyReader;
using Q = Quantity;
using namespace key_text;
using defaults::name_of;
constexpr std::optional<Quantity> kNoRule = std::nullopt;

EmbeddedPatterns read_embedded_patterns(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[analyses.embedded_patterns]";
  r.only(t, where, {"elements", "phi", "theta", "code", "element", "average_sample"});
  EmbeddedPatterns e;
  e.elements = r.element_numbers(t, where, "elements");
  e.phi = static_cast<float>(r.finite(t, where, "phi", 0.0));
  if (t.contains("theta")) e.theta = r.range(t, where, "theta");
  e.code = r.whole(t, where, "code", defaults::embedded_patterns().code, Quantity::output_code);
  e.element = element_kind(r, t, where);
  if (t.contains("average_sample")) e.average_sample = r.whole(t, where, "average_sample", std::nullopt, Quantity::average_sample);
  return e;
}

void read(const StudyTable& table, Analyses& a) { a.embedded_patterns = read_embedded_patterns(table.r, table.t); }

// The rows of its keys in docs/study-file.md.
// clang-format off
std::span<const StudyKey> keys() {
  static const StudyKey rows[] = {
      StudyKey{"[analyses.embedded_patterns]", "elements", "list of integers", nullptr, "the centre element", kNoRule, "1 to N", "the driven elements"},
      StudyKey{"[analyses.embedded_patterns]", "phi", "real", [] { return number(defaults::embedded_patterns().phi); }, "", kNoRule, "finite", "the plane of the cut, degrees"},
      StudyKey{"[analyses.embedded_patterns]", "theta", "[start, stop, step]", [] { return range(defaults::embedded_patterns().theta); }, "", kNoRule, "1 to 2401 angles", "theta of the cut, degrees (negative: at phi + 180)"},
      StudyKey{"[analyses.embedded_patterns]", "code", "integer", [] { return number(defaults::embedded_patterns().code); }, "", Q::output_code, "", "the output: 1 E theta .. 9 power"},
      StudyKey{"[analyses.embedded_patterns]", "element", "string", [] { return quoted(name_of(kElementPatterns, defaults::embedded_patterns().element)); }, "", kNoRule, "model, isotropic or cosine", "the element pattern radiated"},
      StudyKey{"[analyses.embedded_patterns]", "average_sample", "integer", [] { return "0 up to " + number(kExactAverageUpTo) + " elements, else " + number(kSampledAverageSize); }, "", Q::average_sample, "", "elements of the average: 0 every element, K a stratified random sample of K with its standard error"},
  };
  return rows;
}
// clang-format on

}  // namespace

array::PatternCut embedded_cut(const EmbeddedPatterns& e) {
  return array::great_circle_cut(e.phi, e.theta.start, e.theta.stop, e.theta.step);
}

array::EmbeddedPatterns embedded_patterns_of(const AnalysisInputs& in, const EmbeddedPatterns& e,
                                             const array::PatternCut& cut, const numeric::Progress& shares) {
  std::vector<int> elements = e.elements;
  if (elements.empty()) elements.push_back(array::centre_element(in.layout));
  std::optional<array::ElementSample> sample;
  if (const int k = average_sample(e, in.layout.size()); k > 0) sample = array::stratified_sample(in.layout, e.phi, k);
  return array::embedded_patterns(in.layout, in.network, element_pattern(e.element, in.model), cut.directions,
                                  elements, e.code, in.study.threads, shares, sample ? &*sample : nullptr);
}

AnalysisModule embedded_patterns_module() {
  return {"[analyses.embedded_patterns]", [](const Analyses& a) { return a.embedded_patterns.has_value(); }, nullptr,
          false, true, memory, run, read, keys};
}

}  // namespace study
