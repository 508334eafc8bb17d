// An element of the infinite array on the lattice of the study's array, at the study's
// element and operating frequency: at the scan directions, or over the u-v grid of
// [analyses.infinite_array] map. It needs no matrix of the finite array.
#include <optional>
#include <stdexcept>

#include "array/grating_lobes.hpp"
#include "array/infinite_array.hpp"
#include "array/radiated_self_admittance.hpp"
#include "numeric/constants.hpp"
#include "study/analyses/registry.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/study_keys.hpp"
#include "study/study_reader.hpp"

namespace study {
namespace {

// Works from the study, the layout and the file's frequency alone; the layout serves only to find
// the lattice. A std::invalid_argument thrown on the way is left to run, which turns it into a
// refusal.
void infinite_array_of(const Study& study, const array::ArrayLayout& layout, float f_file_ghz, OutputSink& out) {
  const InfiniteArrayAnalysis& a = *study.analyses.infinite_array;
  const Element& e = study.element;
  array::InfiniteArrayInput in;
  in.model = coupling::element_model(e.model);
  in.element = array::patch_in_metres({e.length, e.width, e.pol, e.points_per_edge, e.ratio_db}, e.metres_per_unit);
  in.f_file_ghz = f_file_ghz;
  in.fnorm = e.fnorm;
  in.window.edge_wavelengths = a.window;
  // Left unset for the radiated choice, so that InfiniteArrayInput's own default stands.
  if (a.programs_self) in.self_admittance = array::kProgramsSelfAdmittance;
  in.reference.value = a.reference;
  in.threads = study.threads;
  // The operating frequency is the file's times fnorm: 10 GHz with fnorm 1.1 is 11 GHz. The cast
  // makes the product in double, and the lattice below is scaled by this wavelength, so both must
  // use the same frequency as in.f_file_ghz and in.fnorm.
  const double wavelength = numeric::kLightSpeed / (static_cast<double>(f_file_ghz) * e.fnorm);
  in.lattice = array::planar_lattice(array::find_lattice(layout), wavelength);
  const array::InfiniteArray infinite = array::InfiniteArray::prepare(in);
  // Stays empty unless a map is asked for. It must live until the sink has returned, because the
  // sink gets a pointer to it.
  std::optional<array::UvGrid> grid;
  std::vector<array::ScanAngle> scans;
  // A map replaces the study's scan directions, it does not add to them.
  if (a.map > 0) {
    grid = array::visible_uv_grid(a.map);
    scans = grid->scans;
  } else {
    for (const ScanDirection& d : study.scan.directions) scans.push_back(scan_angle(d));
  }
  // The null pointer tells the sink that the results belong to the scan directions and not to grid
  // points.
  out.infinite_array(infinite, infinite.scan(scans), grid ? &*grid : nullptr);
}

// Refuses a lattice or element it cannot take with AnalysisRefusal.
void run(const AnalysisInputs& in, OutputSink& out) {
  try {
    infinite_array_of(in.study, in.layout, in.array->frequency_ghz(), out);
  } catch (const std::invalid_argument& x) {
    // The first text places the refusal in the study file and its table, the second gives the
    // reason alone. Other exception types pass through unchanged.
    throw AnalysisRefusal(in.study.file + ": [analyses.infinite_array]: " + x.what(), x.what());
  }
}

// ---------------------------------------------------------------- its part of the study file
// Its table, [analyses.<name>], read into the Study, and the rows of its keys.
using Reader = StudyReader;
using Q = Quantity;
using namespace key_text;
using defaults::name_of;
// Marks a row with no Quantity behind it. Its limits stand in the row as text, so a changed check
// in the reader needs the row changed by hand.
constexpr std::optional<Quantity> kNoRule = std::nullopt;

InfiniteArrayAnalysis read_infinite_array(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[analyses.infinite_array]";
  r.only(t, where, {"self", "window", "reference", "map", "scan_limit"});
  InfiniteArrayAnalysis a;
  const InfiniteArrayAnalysis& made = defaults::infinite_array();
  const std::string self = r.text(t, where, "self", made.programs_self ? "programs" : "radiated");
  if (self != "radiated" && self != "programs") r.fail(Reader::key(where, "self"), t.get("self"), "must be radiated or programs");
  // The check above leaves two values, so anything but programs means radiated here.
  a.programs_self = self == "programs";
  a.window = r.real(t, where, "window", made.window, Quantity::window);
  const ReflectionReference ref = reflection_reference(r, t, where);
  if (ref.kind == ReflectionReference::Kind::broadside)
    r.fail(Reader::key(where, "reference"), t.get("reference"), "must be \"isolated\" or a value: the infinite array has no centre element to match");
  // With broadside refused, an isolated reference is the case left over; a.reference then stays
  // empty.
  if (ref.kind == ReflectionReference::Kind::given) a.reference = ref.value;
  a.map = r.integer(t, where, "map", made.map, 0, std::numeric_limits<int>::max());
  // Zero is a valid setting but no grid size, so it skips the grid's rule. A map of 2 passes the
  // integer range above and is refused here, as the grid starts at 3 points per side.
  if (a.map != 0) {
    if (const Refusal why = refusal(Quantity::map_grid, a.map))
      r.fail(Reader::key(where, "map"), t.get("map"), *why + " (or 0: the scan directions)");
  }
  if (t.get("scan_limit")) {
    const double limit = r.number(t, where, "scan_limit", std::nullopt);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too. 90
    // is accepted and 0 is not.
    if (!(limit > 0.0 && limit <= 90.0))
      r.fail(Reader::key(where, "scan_limit"), t.get("scan_limit"), "must be above 0 and at most 90 degrees from broadside");
    // Stays empty when the key is absent. infinite_array_of does not cut the scans at this limit:
    // directions beyond it are still computed.
    a.scan_limit = limit;
  }
  return a;
}

void read(const StudyTable& table, Analyses& a) { a.infinite_array = read_infinite_array(table.r, table.t); }

// The rows of its keys in docs/study-file.md.
// clang-format off
std::span<const StudyKey> keys() {
  // Static because the returned span points into the array and must outlive the call. A row with a
  // null function gives its default as the text that follows.
  static const StudyKey rows[] = {
      StudyKey{"[analyses.infinite_array]", "self", "string", nullptr, "the element's self_conductance", kNoRule, "radiated or programs", "the element's self admittance: the power its currents radiate, or the programs' closed form"},
      StudyKey{"[analyses.infinite_array]", "window", "real", [] { return number(defaults::infinite_array().window); }, "", Q::window, "", "edge of the lattice sum's window, wavelengths"},
      StudyKey{"[analyses.infinite_array]", "reference", "string or [G, B]", nullptr, "the self admittance", kNoRule, "isolated or an admittance (finite, not 0)", "the admittance Gamma is measured against"},
      StudyKey{"[analyses.infinite_array]", "map", "integer", [] { return number(defaults::infinite_array().map); }, "", kNoRule, "0, or 3 to 401", "points per side of a u-v map; 0: the scan directions"},
      StudyKey{"[analyses.infinite_array]", "scan_limit", "real", nullptr, "none", kNoRule, "above 0 to 90 degrees", "the design's scan limit from broadside: a solid ring on the u-v map"},
  };
  return rows;
}
// clang-format on

}  // namespace

AnalysisModule infinite_array_module() {
  return {"[analyses.infinite_array]", [](const Analyses& a) { return a.infinite_array.has_value(); },
          "infinite array", false, false, nullptr, run, read, keys};
}

}  // namespace study
