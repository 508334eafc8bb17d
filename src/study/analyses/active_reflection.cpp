// The active reflection coefficient of the elements against scan: Gamma of every element
// (or each direction's worst, centre and average) over the chosen directions, in blocks
// of directions so that the storage stays that of a block.
#include "study/analyses/active_reflection.hpp"

#include <cmath>

#include "numeric/complex.hpp"
#include "study/analyses/registry.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/study_keys.hpp"
#include "study/study_reader.hpp"

namespace study {
namespace {

// Scan directions whose active reflection is solved and held at once.
constexpr std::size_t kReflectionBlock = 256;
// Bytes of one single-precision complex number (two floats), for the storage estimate in
// active_reflection_module.
constexpr std::uint64_t kComplex = 8;

// Used by both the full sweep and the summary, so the two run with the same reference, threads and
// block size. run passes at most kReflectionBlock directions per call, so its calls fit in one
// block.
array::ReflectionOptions reflection_options(const AnalysisInputs& in, const array::ReferenceAdmittance& reference) {
  array::ReflectionOptions options;
  options.reference = reference;
  options.threads = in.study.threads;
  options.directions_per_block = static_cast<int>(kReflectionBlock);
  return options;
}

// Throws StudyError when the reference is the broadside active admittance of a centre
// element that carries no current there.
void run(const AnalysisInputs& in, OutputSink& out) {
  // The optional must hold a value here; the predicate in active_reflection_module tells whether
  // it does.
  const ActiveReflection& a = *in.study.analyses.active_reflection;
  const int centre = array::centre_element(in.layout);
  std::string described;
  // Settled once, before the first block: every direction is measured against the same reference,
  // and begin_reflection needs the text that this call writes into `described`.
  const array::ReferenceAdmittance reference =
      reflection_reference(in, a.reference, centre, "[analyses.active_reflection]", described);
  out.begin_reflection(centre, a.elements, described);

  // Indices from 0 into scan.directions; the sink receives these, not positions within a block.
  const std::vector<std::size_t> chosen = chosen_directions(in.study, a.directions);
  const auto n = static_cast<std::size_t>(in.layout.size());
  const ProgressStage stage(in.progress, "active reflection");
  const auto directions = static_cast<long long>(chosen.size());
  std::vector<array::ScanAngle> scans;
  // 600 chosen directions go in blocks of 256, 256 and 88; with none chosen the loop does not run.
  for (std::size_t first = 0; first < chosen.size(); first += kReflectionBlock) {
    const std::size_t count = std::min(kReflectionBlock, chosen.size() - first);
    scans.clear();
    for (std::size_t s = 0; s < count; ++s) scans.push_back(scan_angle(in.study.scan.directions[chosen[first + s]]));
    if (a.summary) {
      // No Gamma per element is kept on this branch, so the sink gets an empty span beside each
      // summary.
      const std::vector<array::ReflectionSummary> summary = reflection_summary_of(in, scans, reference, centre);
      for (std::size_t s = 0; s < count; ++s) out.reflection(chosen[first + s], {}, summary[s]);
    } else {
      const array::ReflectionSweep sweep = reflection_of(in, scans, reference);
      for (std::size_t s = 0; s < count; ++s) {
        // Gamma lies direction after direction, n values each: with n = 100, s = 2 takes entries
        // 200 to 299. The span only views `sweep`, which lives until the end of this block.
        const std::span<const numeric::Complex> gamma = std::span(sweep.gamma).subspan(s * n, n);
        std::vector<float> magnitude(n);
        for (std::size_t m = 0; m < n; ++m) magnitude[m] = numeric::modulus(gamma[m]);
        // The sink gets Gamma of all n elements; the list of elements to report went to it in
        // begin_reflection. The summary covers all n as well.
        out.reflection(chosen[first + s], gamma, array::summarise_reflection(magnitude, centre));
      }
    }
    stage.step(static_cast<long long>(first + count), directions);
  }
}

// ---------------------------------------------------------------- its part of the study file
// Its table, [analyses.<name>], read into the Study, and the rows of its keys.
using Reader = StudyReader;
using Q = Quantity;
using namespace key_text;
using defaults::name_of;
constexpr std::optional<Quantity> kNoRule = std::nullopt;

ActiveReflection read_active_reflection(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[analyses.active_reflection]";
  r.only(t, where, {"reference", "summary", "elements", "directions"});
  ActiveReflection a;
  a.reference = reflection_reference(r, t, where);
  a.summary = r.boolean(t, where, "summary", false);
  a.elements = r.element_numbers(t, where, "elements");
  // With summary set, run hands over no Gamma per element, so a list of elements would have
  // nothing to select from.
  if (a.summary && !a.elements.empty())
    r.fail(Reader::key(where, "elements"), t.get("elements"),
           "the summary covers every element: give elements only with summary = false");
  a.directions = r.direction_numbers(t, where);
  return a;
}

// Filling the optional is what makes the module's predicate true for this study.
void read(const StudyTable& table, Analyses& a) { a.active_reflection = read_active_reflection(table.r, table.t); }

// The rows of its keys in docs/study-file.md.
// clang-format off
std::span<const StudyKey> keys() {
  // Static because the returned span only points at the rows, which must outlive the call. Rows
  // whose default is not a value (elements, directions) have a null function and give the default
  // as text.
  static const StudyKey rows[] = {
      StudyKey{"[analyses.active_reflection]", "reference", "string or [G, B]", [] { return quoted(defaults::kReference); }, "", kNoRule, "isolated, broadside or an admittance (finite, not 0)", "the admittance Gamma is measured against"},
      StudyKey{"[analyses.active_reflection]", "summary", "boolean", [] { return boolean(ActiveReflection{}.summary); }, "", kNoRule, "", "per direction only the worst, centre and average |Gamma|"},
      StudyKey{"[analyses.active_reflection]", "elements", "list of integers", nullptr, "every element", kNoRule, "1 to N", "the elements reported"},
      StudyKey{"[analyses.active_reflection]", "directions", "list", nullptr, "every scan direction", kNoRule, "numbers from 1 or [theta, phi]", "the scan directions it is computed for"},
  };
  return rows;
}
// clang-format on

}  // namespace

// Turns the kind chosen in the study file into the admittance Gamma is measured against, and
// writes a matching text into `described` in every case. `table` is used for the broadside kind
// alone, which is also the only one that has to compute its value.
array::ReferenceAdmittance reflection_reference(const AnalysisInputs& in, const ReflectionReference& r, int centre,
                                                const std::string& table, std::string& described) {
  switch (r.kind) {
    case ReflectionReference::Kind::isolated:
      described = "each element's isolated self admittance YMUT(m,m)/2";
      // No single value: each element is measured against its own self admittance.
      return {};
    case ReflectionReference::Kind::given:
      described = "given, " + admittance_text(r.value);
      return {r.value};
    case ReflectionReference::Kind::broadside: break;
  }
  // The text is written after this call, so `described` is left as it was if the call throws.
  const numeric::Complex y = broadside_admittance(in, centre, table);
  described = "the active admittance of the centre element (" + std::to_string(centre) + ") at broadside, " +
              admittance_text(y);
  return {y};
}

// Gamma of every element for every direction in `scans`, so the result grows with both: 256
// directions of 1000 elements are 256 000 values. The caller keeps this small by passing a block
// at a time, as run does.
array::ReflectionSweep reflection_of(const AnalysisInputs& in, std::span<const array::ScanAngle> scans,
                                     const array::ReferenceAdmittance& reference) {
  return array::active_reflection(in.layout, in.network, scans, reflection_options(in, reference));
}

// Takes `centre`, unlike reflection_of, because the reduction to worst, centre and average happens
// inside the call and the caller never sees the single values.
std::vector<array::ReflectionSummary> reflection_summary_of(const AnalysisInputs& in,
                                                            std::span<const array::ScanAngle> scans,
                                                            const array::ReferenceAdmittance& reference, int centre) {
  return array::active_reflection_summary(in.layout, in.network, scans, reflection_options(in, reference), centre);
}

// Ties the analysis to its predicate, run, read and keys. The storage estimate counts three arrays
// of one full block and ignores the number of directions chosen: for n = 1000 it is 3 x 256 x 1000
// x 8 = 6 144 000 bytes. It rests on kReflectionBlock, so changing the block size changes the
// estimate with it.
AnalysisModule active_reflection_module() {
  return {"[analyses.active_reflection]", [](const Analyses& a) { return a.active_reflection.has_value(); }, nullptr,
          false, true,
          // A block of directions: excitations, currents, Gamma.
          [](const Study&, std::uint64_t n) { return 3 * kReflectionBlock * n * kComplex; }, run, read, keys};
}

}  // namespace study
