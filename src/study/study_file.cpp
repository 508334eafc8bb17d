// The study file: TOML read with toml++ into the plain Study. Every refusal names the
// file, the key (as [table] key) and the value found.

#include <toml++/toml.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

#include "files/array_file.hpp"
#include "files/binary_file.hpp"
#include "files/fatal_error.hpp"
#include "files/file_identity.hpp"
#include "files/text_input.hpp"
#include "numeric/capacities.hpp"
#include "array/array_errors.hpp"
#include "study/defaults.hpp"
#include "study/study.hpp"
#include "study/study_table.hpp"
#include "study/study_array.hpp"
#include "study/array_shape_keys.hpp"
#include "study/substrate_keys.hpp"
#include "study/validate.hpp"
#include "study/study_reader.hpp"
#include "study/analyses/registry.hpp"
#include "study/band_patch.hpp"

namespace study {
namespace {

using Reader = StudyReader;

// The name is joined to the folder of the study file, not to the current folder: "out" named in
// "runs/a.toml" becomes "runs/out". A study file given without a folder has an empty parent path,
// which leaves the name as it was.
std::string relative_to(const std::string& study_file, const std::string& name) {
  const std::filesystem::path p(name);
  if (p.is_absolute()) return name;
  return (std::filesystem::path(study_file).parent_path() / p).string();
}

// The parser's RequestError says what is wrong with the taper but not where, so it is caught and
// passed on with the key and the value found. Nothing is returned after the catch: like the other
// readers here, this one relies on r.fail not returning.
layout::taper::Choice taper(const Reader& r, const toml::table& t, std::string_view k) {
  const std::string name = r.text(t, "[array]", k, "uniform");
  try {
    return layout::taper::parse(name);
  } catch (const files::RequestError& e) {
    r.fail(Reader::key("[array]", k), t.get(k), e.what());
  }
}

// A spacing (above 0) or height of the lattice, finite and within the phase the element
// positions can carry.
double position(const Reader& r, const toml::table& t, std::string_view k, double fallback, layout::LengthUnit unit,
                double ghz, bool spacing) {
  // A spacing goes through the bounds of Quantity::length, while a height needs only to be finite,
  // so z may be zero or negative.
  const double v = spacing ? r.real(t, "[array]", k, fallback, Quantity::length) : r.finite(t, "[array]", k, fallback);
  // The bound is on the phase in radians, so it depends on the unit and the frequency as well as
  // on the number. The comparison is written negated so that a NaN product is refused too, which a
  // plain "greater than" would let through.
  if (!(std::fabs(v * layout::radians_per(unit, ghz)) <= capacity::kLargestPositionRadians))
    r.fail(Reader::key("[array]", k), t.get(k),
           "is beyond " + files::value_text(capacity::kLargestPositionRadians) + " radians of phase");
  return v;
}

ArraySource read_array(const Reader& r, const toml::table& t) {
  // The shape keys are looked for before the list of known keys is applied, because that list has
  // none of them and would refuse a shaped layout. When a shape is found, the rest of this
  // function is skipped.
  if (std::optional<ArraySource> shaped = read_array_shape_keys(r.file(), t)) return std::move(*shaped);
  // "file" and the lattice keys are all admitted here although they exclude each other. That
  // leaves a mixture to the loop below, whose message explains the conflict.
  r.only(t, "[array]", {"file", "rows", "columns", "dx", "dy", "z", "unit", "frequency_ghz", "triangular", "taper_x",
                        "taper_y", "jitter", "seed"});
  ArraySource a;
  const layout::LatticeLayout& made = defaults::study().array.lattice;
  if (t.contains("file")) {
    // Every lattice key would be ignored beside a file: refused instead.
    for (std::string_view k : {"rows", "columns", "dx", "dy", "z", "unit", "frequency_ghz", "triangular", "taper_x",
                               "taper_y", "jitter", "seed"})
      if (t.contains(k))
        r.fail(Reader::key("[array]", k), t.get(k),
               "belongs to a lattice: an array is a file or a lattice (rows, columns), not both");
    // Only the name is kept at this point. Nothing is opened here, so a file that is missing does
    // not stop the reading of the [array] table.
    a.file = relative_to(r.file(), r.text(t, "[array]", "file", std::nullopt));
    return a;
  }
  layout::LatticeLayout& l = a.lattice;
  l.max_elements = std::numeric_limits<int>::max();  // memory decides, before the lattice is built
  // Rows and columns have no fallback, and each is bounded by itself to 1 048 576; their product
  // is not looked at here.
  l.rows = r.integer(t, "[array]", "rows", std::nullopt, 1, 1 << 20);
  l.columns = r.integer(t, "[array]", "columns", std::nullopt, 1, 1 << 20);
  const std::string unit = r.text(t, "[array]", "unit", std::string(layout::unit_name(made.unit)));
  const auto u = layout::parse_length_unit(unit);
  if (!u) r.fail("[array] unit", t.get("unit"), "must be lambda, rad, m, cm, mm or in");
  l.unit = *u;
  // The unit and the frequency must be known before dx, dy and z are read, because position()
  // needs both to turn a length into radians of phase.
  l.frequency_ghz = r.real(t, "[array]", "frequency_ghz", std::nullopt, Quantity::frequency);
  l.dx = position(r, t, "dx", made.dx, *u, l.frequency_ghz, true);
  l.dy = position(r, t, "dy", made.dy, *u, l.frequency_ghz, true);
  l.z = position(r, t, "z", made.z, *u, l.frequency_ghz, false);
  l.triangular = r.boolean(t, "[array]", "triangular", made.triangular);
  l.taper_x = taper(r, t, "taper_x");
  l.taper_y = taper(r, t, "taper_y");
  a.jitter = r.real(t, "[array]", "jitter", defaults::study().array.jitter, Quantity::jitter);
  // The seed is read as an int within the bounds of Quantity::seed and only then made unsigned,
  // which is the type the generator is seeded with.
  a.seed = static_cast<unsigned>(r.whole(t, "[array]", "seed", static_cast<int>(defaults::study().array.seed), Quantity::seed));
  return a;
}

void read_element_size(const Reader& r, const toml::table& t, Element& e);

// [element.patch]: the patch in ohms. Its geometry takes the place of [element] length,
// width and unit (kept in millimetres).
PatchInOhms read_patch(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[element.patch]";
  r.only(t, where, {"eps_r", "height_mm", "tan_delta", "conductivity", "design_ghz", "width_mm", "length_mm", "feed",
                     "feed_mm", "probe_radius_mm", "port_ohm"});
  // A default-made patch supplies the fallbacks, so the defaults stay written in the struct alone.
  const PatchInOhms made{};
  PatchInOhms p;
  p.eps_r = r.real(t, where, "eps_r", made.eps_r, Quantity::patch_permittivity);
  p.height_mm = r.real(t, where, "height_mm", made.height_mm, Quantity::patch_dimension);
  p.tan_delta = r.real(t, where, "tan_delta", made.tan_delta, Quantity::patch_loss_tangent);
  // Conductivity has no fallback number: the optional stays empty without the key, and empty means
  // perfect conductors.
  if (t.contains("conductivity")) p.conductivity = r.real(t, where, "conductivity", std::nullopt, Quantity::patch_conductivity);
  if (t.contains("design_ghz")) {
    // The patch is sized in one of two ways. With design_ghz the width and length follow from the
    // design, so a size given beside it would be a second answer to the same question and is
    // refused instead of ignored.
    if (t.contains("width_mm") || t.contains("length_mm"))
      r.fail("[element.patch] design_ghz", t.get("design_ghz"), "designs the patch's width and length: give no width_mm or length_mm");
    p.design_ghz = r.real(t, where, "design_ghz", std::nullopt, Quantity::operating_frequency);
  } else {
    // Refusing here only when both are absent gives a message that names the two ways to size a
    // patch. With one of them present, the reads below ask for the other by its own key.
    if (!t.contains("width_mm") && !t.contains("length_mm"))
      r.fail("[element.patch]", nullptr, "gives no patch: give design_ghz, or width_mm and length_mm");
    p.width_mm = r.real(t, where, "width_mm", std::nullopt, Quantity::patch_dimension);
    p.length_mm = r.real(t, where, "length_mm", std::nullopt, Quantity::patch_dimension);
  }
  const std::string feed = r.text(t, where, "feed", std::string("inset"));
  if (feed != "inset" && feed != "probe") r.fail("[element.patch] feed", t.get("feed"), "must be \"inset\" or \"probe\"");
  p.probe = feed == "probe";
  p.feed_mm = r.real(t, where, "feed_mm", made.feed_mm, Quantity::feed_position);
  // The radius is refused for an inset feed only when the file names it. Without the key the read
  // below still stores the default radius, whatever the feed, so p.probe is what tells whether the
  // radius means anything.
  if (t.contains("probe_radius_mm") && !p.probe)
    r.fail("[element.patch] probe_radius_mm", t.get("probe_radius_mm"), "is the probe's: give it with feed = \"probe\"");
  p.probe_radius_mm = r.real(t, where, "probe_radius_mm", made.probe_radius_mm, Quantity::patch_dimension);
  p.port_ohm = r.real(t, where, "port_ohm", made.port_ohm, Quantity::port_impedance);
  return p;
}

Element read_element(const Reader& r, const toml::table& t) {
  r.only(t, "[element]", {"model", "length", "width", "unit", "pol", "points_per_edge", "ratio_db",
                          "normalised_frequency", "self_conductance", "patch"});
  Element e;
  const Element& made = defaults::study().element;
  const std::string model = r.text(t, "[element]", "model", std::nullopt);
  // The model is settled before any size is read, since both the patch branch and
  // read_element_size() ask it whether it has a width.
  if (const auto id = coupling::find_element_model(model)) e.model = *id;
  else r.fail("[element] model", t.get("model"), "must be " + coupling::element_model_names());
  // A patch in ohms and the normalised element's size exclude each other. Length, width and unit
  // are refused beside the patch, and the same three fields of Element are then filled from the
  // patch's geometry, so that later code finds them set in either case.
  if (const toml::node* patch = t.get("patch")) {
    if (!patch->is_table()) r.fail("[element] patch", patch, "must be a table ([element.patch])");
    for (const char* k : {"length", "width", "unit"})
      if (t.contains(k))
        r.fail(std::string("[element] ") + k, t.get(k), "is the normalised element's: the patch's geometry is [element.patch]'s");
    e.patch = read_patch(r, *patch->as_table());
    const coupling::PatchGeometry g = patch_geometry(*e.patch);
    // The geometry comes in metres and is kept in millimetres, with metres_per_unit set to 1e-3 to
    // match. A length of 0.04 m is stored as 40, and 40 times 1e-3 gives the 0.04 m back; changing
    // one factor without the other would rescale the element. The width stays 0 for a model that
    // has none.
    e.length = static_cast<float>(g.length_m * 1e3);
    e.width = coupling::element_model(e.model).has_width ? static_cast<float>(g.width_m * 1e3) : 0.0f;
    e.metres_per_unit = 1e-3f;
  } else {
    read_element_size(r, t, e);
  }
  // The polarisation is checked here only for being finite; the value is not compared with the
  // list of known polarisations.
  e.pol = static_cast<float>(r.finite(t, "[element]", "pol", made.pol));
  e.points_per_edge = r.whole(t, "[element]", "points_per_edge", made.points_per_edge, Quantity::points_per_edge);
  e.ratio_db = static_cast<float>(r.real(t, "[element]", "ratio_db", made.ratio_db, Quantity::edge_ratio_db));
  // Any file frequency times fnorm must be an operating frequency the programs take.
  e.fnorm = static_cast<float>(r.number(t, "[element]", "normalised_frequency", made.fnorm));
  // The check runs on e.fnorm after it has been narrowed to float, so the value judged is the one
  // the study will use and not the double read from the file.
  r.refuse(refusal(Quantity::normalised_frequency, e.fnorm), t, "[element]", "normalised_frequency");
  const std::string conductance = r.text(t, "[element]", "self_conductance",
                                         std::string(defaults::name_of(kSelfConductances, made.conductance)));
  if (const auto named = find_name(kSelfConductances, conductance)) e.conductance = *named;
  else
    r.fail("[element] self_conductance", t.get("self_conductance"),
           "must be \"radiated\" (power-consistent, the default) or \"programs\" (the models' closed form, as "
           "veskan and vorkan; also spelt \"closed_form\")");
  return e;
}

// [element] length, width and unit of the programs' normalised element.
void read_element_size(const Reader& r, const toml::table& t, Element& e) {
  // Expects e.model to be set already, because the model decides whether a width is needed or
  // refused. The length is stored as written, in the file's unit; metres_per_unit carries the
  // conversion.
  e.length = static_cast<float>(r.real(t, "[element]", "length", std::nullopt, Quantity::length));
  const coupling::ElementModel& chosen = coupling::element_model(e.model);
  if (chosen.has_width) {
    e.width = static_cast<float>(r.real(t, "[element]", "width", std::nullopt, Quantity::length));
  } else if (t.contains("width")) {
    r.fail("[element] width", t.get("width"), std::string(chosen.description) + "'s patch is square: give no width");
  }
  // The programs' length units; a length without its unit is no length (a 0.9 m patch
  // taken for a 0.9 cm one).
  if (!t.contains("unit"))
    r.fail("[element] unit", nullptr, "is missing: give the unit of length and width, " + names_text(kLengthUnits));
  const std::string unit = r.text(t, "[element]", "unit", std::nullopt);
  if (const auto units = find_name(kLengthUnits, unit)) e.metres_per_unit = console::length_unit(*units).metres;
  else r.fail("[element] unit", t.get("unit"), "must be " + names_text(kLengthUnits));
}

Scan read_scan(const Reader& r, const toml::table& t) {
  r.only(t, "[scan]", {"directions", "theta", "phi", "phase_bits", "coupled"});
  Scan s;
  if (const toml::node* n = t.get("directions")) {
    // as_array() gives null for a value that is not a list, so a single number or string under
    // this key is refused here before the loop dereferences it.
    const toml::array* list = n->as_array();
    if (!list) r.fail("[scan] directions", n, "must be a list of [theta, phi]");
    for (const toml::node& d : *list) {
      const toml::array* pair = d.as_array();
      // An entry that is not a list, or does not have exactly two items, gives an empty optional
      // and falls into the refusal below. Whole numbers pass as well as decimals: [30, 0] is read
      // as theta 30 and phi 0.
      const auto th = pair && pair->size() == 2 ? (*pair)[0].value<double>() : std::nullopt;
      const auto ph = pair && pair->size() == 2 ? (*pair)[1].value<double>() : std::nullopt;
      // TOML allows inf and nan as numbers, so a pair that parsed still has to be tested for
      // finite values.
      if (!th || !ph || !std::isfinite(*th) || !std::isfinite(*ph))
        r.fail("[scan] directions", &d, "every direction must be [theta, phi] in degrees");
      if (const Refusal why = scan_theta_refusal(*th)) r.fail("[scan] directions", &d, *why);
      s.directions.push_back({static_cast<float>(*th), static_cast<float>(*ph)});
    }
  }
  // The list and the grid may stand together: the grid is appended after the listed directions.
  // Either key is enough to enter this branch, and both ranges are then read.
  if (t.contains("theta") || t.contains("phi")) {
    const pattern::SurveyRange theta = r.range(t, "[scan]", "theta");
    const pattern::SurveyRange phi = r.range(t, "[scan]", "phi");
    // Each theta of the range is checked before the grid is filled. The values depend on theta
    // alone, so checking them once here saves repeating the test for each phi.
    for (std::int64_t i = 1; i <= pattern::range_count(theta); ++i)
      r.refuse(scan_theta_refusal(pattern::range_value(theta, i)), t, "[scan]", "theta");
    // Theta runs fastest, and this order sets the numbers by which cuts and other analyses pick
    // their directions. Theta 0, 30 with phi 0, 90 gives (0, 0), (30, 0), (0, 90), (30, 90), so
    // (0, 90) is direction 3 when no list comes before the grid. Swapping the loops would silently
    // change what those numbers mean.
    for (std::int64_t j = 1; j <= pattern::range_count(phi); ++j)
      for (std::int64_t i = 1; i <= pattern::range_count(theta); ++i)
        s.directions.push_back({pattern::range_value(theta, i), pattern::range_value(phi, j)});
  }
  // An empty directions list without ranges also ends here, since it passes the loop above without
  // adding anything.
  if (s.directions.empty()) r.fail("[scan]", nullptr, "gives no scan direction (directions, or theta and phi ranges)");
  s.phase_bits = r.whole(t, "[scan]", "phase_bits", defaults::study().scan.phase_bits, Quantity::phase_bits);
  s.coupled = r.boolean(t, "[scan]", "coupled", defaults::study().scan.coupled);
  return s;
}

Cut read_cut(const Reader& r, const toml::table& t) {
  r.only(t, "[[analyses.cuts]]", {"type", "fixed", "range", "code", "directions"});
  Cut c;
  const std::string type = r.text(t, "[[analyses.cuts]]", "type", std::nullopt);
  // Only "conical" sets the flag; "great_circle" keeps the default false, and other words are
  // refused. The flag decides what `fixed` holds: theta for a conical cut, phi for a great circle.
  if (type == "conical") c.conical = true;
  else if (type != "great_circle") r.fail("[[analyses.cuts]] type", t.get("type"), "must be conical or great_circle");
  c.fixed = static_cast<float>(r.finite(t, "[[analyses.cuts]]", "fixed", std::nullopt));
  c.range = r.range(t, "[[analyses.cuts]]", "range");
  c.code = r.whole(t, "[[analyses.cuts]]", "code", defaults::cut().code, Quantity::output_code);
  // Whether these numbers exist in the scan is settled at the end of study_of_table(), which
  // compares them with the count of directions.
  c.directions = r.direction_numbers(t, "[[analyses.cuts]]");
  return c;
}

Survey read_survey(const Reader& r, const toml::table& t) {
  r.only(t, "[[analyses.surveys]]", {"kind", "inner", "outer", "code", "labels", "directions"});
  Survey s;
  const std::string kind = r.text(t, "[[analyses.surveys]]", "kind", std::nullopt);
  if (const auto named = find_name(kSurveyKinds, kind)) s.kind = *named;
  else
    r.fail("[[analyses.surveys]] kind", t.get("kind"), "must be " + names_text(kSurveyKinds));
  s.inner = r.range(t, "[[analyses.surveys]]", "inner");
  s.outer = r.range(t, "[[analyses.surveys]]", "outer");
  s.code = r.whole(t, "[[analyses.surveys]]", "code", defaults::survey().code, Quantity::output_code);
  s.labels = r.boolean(t, "[[analyses.surveys]]", "labels", defaults::survey().labels);
  s.directions = r.direction_numbers(t, "[[analyses.surveys]]");
  return s;
}

// Reads an array of tables by handing each entry to `one` and keeps the order of the file. A
// missing key gives an empty list, so the caller need not ask first whether it is there.
template <class Item>
std::vector<Item> read_list(const Reader& r, const toml::table& t, std::string_view k,
                            Item (*one)(const Reader&, const toml::table&)) {
  std::vector<Item> items;
  const toml::node* n = t.get(k);
  if (!n) return items;
  const toml::array* list = n->as_array();
  if (!list) r.fail(Reader::key("[analyses]", k), n, "must be a list of tables ([[analyses." + std::string(k) + "]])");
  for (const toml::node& item : *list) {
    // Each entry is tested because as_table() gives null for anything else, and the next line
    // dereferences it.
    if (!item.is_table()) r.fail(Reader::key("[analyses]", k), &item, "every entry must be a table");
    items.push_back(one(r, *item.as_table()));
  }
  return items;
}

// The realized gain's reference in the beam figures.
void take_port_reference(BeamFigures& b, const ReflectionReference& ref) {
  // This may run twice on the same figures, the second time with the active reflection's
  // reference, so both fields are set afresh instead of added to. An isolated reference leaves no
  // value and a false flag, broadside sets only the flag, and a given one sets only the value.
  b.reference.reset();
  b.broadside_reference = ref.kind == ReflectionReference::Kind::broadside;
  if (ref.kind == ReflectionReference::Kind::given) b.reference = ref.value;
}

BeamFigures read_beam_figures(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[analyses.beam_figures]";
  r.only(t, where, {"element", "sidelobe_map", "directions", "reference"});
  BeamFigures b;
  take_port_reference(b, reflection_reference(r, t, where));
  b.element = element_kind(r, t, where);
  b.sidelobe_map = r.boolean(t, where, "sidelobe_map", defaults::beam_figures().sidelobe_map);
  b.directions = r.direction_numbers(t, where);
  return b;
}

Analyses read_analyses(const Reader& r, const toml::table& t) {
  // These keys are read by this function itself; the modules of the registry add theirs below. A
  // module without a read function adds no key, so a table under its name is refused as unknown
  // unless the name is in this list.
  std::set<std::string_view> known = {"currents", "efficiency", "cuts", "surveys", "beam_figures", "network_check"};
  for (const AnalysisModule& m : analysis_modules())
    if (m.read) known.insert(analysis_key(m));
  r.only(t, "[analyses]", known);
  Analyses a;
  a.currents = r.boolean(t, "[analyses]", "currents", defaults::study().analyses.currents);
  // The value is stored only when the key is present, because an empty optional is a third answer
  // beside true and false: it leaves the choice to the array's size.
  if (t.contains("network_check")) a.network_check = r.boolean(t, "[analyses]", "network_check", true);
  const std::string eff = r.text(t, "[analyses]", "efficiency",
                                 std::string(defaults::name_of(kEfficiencyModes, defaults::study().analyses.efficiency_mode)));
  if (const auto named = find_name(kEfficiencyModes, eff)) a.efficiency_mode = *named;
  else r.fail("[analyses] efficiency", t.get("efficiency"), "must be " + names_text(kEfficiencyModes));
  a.cuts = read_list<Cut>(r, t, "cuts", read_cut);
  a.surveys = read_list<Survey>(r, t, "surveys", read_survey);
  // Each analysis module's own table (analyses/registry.hpp), in the registry's order.
  for (const AnalysisModule& m : analysis_modules())
    if (m.read)
      if (const toml::table* x = r.subtable(t, analysis_key(m))) m.read({r, *x, m.table}, a);
  // The beam figures come after the registry's modules because they may borrow the active
  // reflection's reference, which has to be read by then. A reference of their own, even one that
  // spells out the default, keeps the borrowed one out.
  if (const toml::table* x = r.subtable(t, "beam_figures")) {
    a.beam_figures = read_beam_figures(r, *x);
    // The realized gain is measured against the active reflection's reference unless the
    // beam figures name their own: one source behind the ports in one study.
    if (a.active_reflection && !x->contains("reference"))
      take_port_reference(*a.beam_figures, a.active_reflection->reference);
  }
  return a;
}

Outputs read_outputs(const Reader& r, const toml::table& t) {
  r.only(t, "[output]", {"folder", "formats"});
  Outputs o;
  // The folder's default goes through relative_to() too, so without the key the outputs land
  // beside the study file and not in the current folder.
  o.folder = relative_to(r.file(), r.text(t, "[output]", "folder", defaults::study().outputs.folder));
  if (const toml::node* n = t.get("formats")) {
    const toml::array* list = n->as_array();
    if (!list) r.fail("[output] formats", n, "must be a list such as [\"csv\", \"npy\", \"report\", \"svg\"]");
    // A formats list replaces the defaults instead of adding to them: ["svg"] writes no csv and no
    // report. Without the key the defaults of Outputs stand.
    o.csv = o.npy = o.report = o.svg = o.touchstone = false;
    for (const toml::node& f : *list) {
      // value_exact gives an empty optional for an entry that is not a string. Such an entry
      // equals none of the names and so reaches the same refusal as an unknown one.
      const auto name = f.value_exact<std::string>();
      if (name == "csv") o.csv = true;
      else if (name == "npy") o.npy = true;
      else if (name == "report") o.report = true;
      else if (name == "svg") o.svg = true;
      else if (name == "touchstone") o.touchstone = true;
      else r.fail("[output] formats", &f, "is not one of csv, npy, report, svg, touchstone");
    }
    if (list->empty()) r.fail("[output] formats", n, "names no format: the study would write nothing");
  }
  return o;
}

// [frequency]: a list `ghz`, or a range of `points` from start_ghz to stop_ghz.
FrequencyAxis read_frequency(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[frequency]";
  r.only(t, where, {"ghz", "start_ghz", "stop_ghz", "points", "anchors"});
  FrequencyAxis f;
  // Any one of the three range keys counts as a range, so that a stray one beside a ghz list is
  // refused and an incomplete range is reported by the key it lacks.
  const bool range = t.contains("start_ghz") || t.contains("stop_ghz") || t.contains("points");
  if (const toml::node* n = t.get("ghz")) {
    if (range) r.fail("[frequency] ghz", n, "is a list: give no start_ghz, stop_ghz or points with it");
    const toml::array* list = n->as_array();
    if (!list || list->empty()) r.fail("[frequency] ghz", n, "must be a list of frequencies in GHz");
    for (const toml::node& v : *list) {
      const auto x = v.value<double>();
      if (!x) r.fail("[frequency] ghz", n, "must be a list of frequencies in GHz");
      if (const Refusal why = refusal(Quantity::operating_frequency, *x)) r.fail("[frequency] ghz", n, *why);
      // The frequencies must rise strictly, so a repeated one is refused as well as a falling one.
      // The values are not sorted here: the order in the file has to be right already.
      if (!f.ghz.empty() && !(*x > f.ghz.back())) r.fail("[frequency] ghz", n, "the frequencies must rise");
      f.ghz.push_back(*x);
    }
  } else if (range) {
    const double start = r.real(t, where, "start_ghz", std::nullopt, Quantity::operating_frequency);
    const double stop = r.real(t, where, "stop_ghz", std::nullopt, Quantity::operating_frequency);
    const int points = r.whole(t, where, "points", std::nullopt, Quantity::frequency_points);
    // With several points the stop must lie above the start, and equal ends are refused. With one
    // point the two are not compared, though stop_ghz is still read and bounded.
    if (points > 1 && !(stop > start)) r.fail("[frequency] stop_ghz", t.get("stop_ghz"), "must be above start_ghz");
    // Both ends are included: 9 to 11 GHz in 5 points gives 9, 9.5, 10, 10.5 and 11. A single
    // point takes the start, which also avoids dividing by points - 1 = 0.
    for (int i = 0; i < points; ++i)
      f.ghz.push_back(points == 1 ? start : start + (stop - start) * i / (points - 1));
  } else {
    r.fail("[frequency]", nullptr, "gives no frequency: give ghz = [...], or start_ghz, stop_ghz and points");
  }
  f.anchors = r.whole(t, where, "anchors", FrequencyAxis{}.anchors, Quantity::band_anchors);
  return f;
}

// [steering]: device = "true_time_delay" (the default) or "phase_shifters", design_ghz.
Steering read_steering(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[steering]";
  r.only(t, where, {"device", "design_ghz"});
  Steering s;
  const std::string device = r.text(t, where, "device", std::string("true_time_delay"));
  if (device == "phase_shifters") s.device = array::SteeringDevice::phase_shifters;
  else if (device != "true_time_delay")
    r.fail("[steering] device", t.get("device"), "must be \"true_time_delay\" or \"phase_shifters\"");
  if (t.contains("design_ghz")) {
    // A design frequency is refused with true time delay, where it would have no effect, instead
    // of being dropped. This needs the device to be decided first.
    if (s.device != array::SteeringDevice::phase_shifters)
      r.fail("[steering] design_ghz", t.get("design_ghz"), "is the phase shifters' design frequency: give it with device = \"phase_shifters\"");
    s.design_ghz = r.real(t, where, "design_ghz", std::nullopt, Quantity::operating_frequency);
  }
  return s;
}

MatrixReuse read_matrix_reuse(const Reader& r, const toml::table& t) {
  r.only(t, "[matrix]", {"save", "load"});
  MatrixReuse m;
  if (t.get("save")) m.save = relative_to(r.file(), r.text(t, "[matrix]", "save", std::nullopt));
  if (t.get("load")) m.load = relative_to(r.file(), r.text(t, "[matrix]", "load", std::nullopt));
  // Saving and loading exclude each other, and study_of_table() leans on that: when it protects
  // the inputs from the saved matrix it has no loaded file to consider.
  if (m.save && m.load) r.fail("[matrix] save", t.get("save"), "and load name two files: a loaded matrix is saved already");
  return m;
}

SolverKeys read_solver(const Reader& r, const toml::table& t) {
  r.only(t, "[solver]", {"path", "residual", "max_iterations", "accept_unconverged", "tolerance"});
  SolverKeys k;
  // The "auto" path sets nothing, as SolverKeys starts out automatic. The keys after it are read
  // and bounded whatever the path, so a residual out of range is refused even in a study that asks
  // for the dense path.
  const std::string path = r.text(t, "[solver]", "path", "auto");
  if (path == "dense") k.path = SolverKeys::Path::dense;
  else if (path == "structured") k.path = SolverKeys::Path::structured;
  else if (path == "compressed") k.path = SolverKeys::Path::compressed;
  else if (path != "auto") r.fail("[solver] path", t.get("path"), "is not one of auto, dense, structured, compressed");
  k.residual = r.real(t, "[solver]", "residual", defaults::study().solver.residual, Quantity::residual);
  k.max_iterations = r.whole(t, "[solver]", "max_iterations", defaults::study().solver.max_iterations, Quantity::max_iterations);
  k.accept_unconverged = r.boolean(t, "[solver]", "accept_unconverged", false);
  k.tolerance = r.real(t, "[solver]", "tolerance", defaults::study().solver.tolerance, Quantity::compression_tolerance);
  return k;
}

}  // namespace

namespace {

StudyError parse_refusal(const std::string& path, const toml::parse_error& e) {
  std::ostringstream text;
  text << path << ": line " << e.source().begin.line << ": " << e.description();
  return StudyError(text.str());
}

// Declared ahead because the public readers below call it, while its body comes after them.
Study study_of_table(const toml::table& root, const std::string& path);

// A study file of many megabytes is no study: the limit keeps /dev/zero out of memory.
constexpr std::size_t kMostStudyFileBytes = std::size_t{16} << 20;

// A study file that is missing or cannot be read is refused as every input file is
// (files::FatalError: Python's FileError, an OSError); what it says, as a StudyError.
std::string read_text_file(const std::string& path) {
  return files::read_text_file(path, "study file", kMostStudyFileBytes);
}

}  // namespace

Study read_study(const std::string& path) {
  toml::table root;
  try {
    // Only the parser's error is translated here. A files::FatalError from reading the file passes
    // through unchanged, which keeps an unreadable file apart from a file with wrong contents.
    root = toml::parse(read_text_file(path), path);
  } catch (const toml::parse_error& e) {
    throw parse_refusal(path, e);
  }
  return study_of_table(root, path);
}

// For a caller that already holds a parsed table: it skips the parsing and goes through the same
// checks as a study read from a file.
Study read_study_table(const toml::table& root, const std::string& name) { return study_of_table(root, name); }

Study read_study_text(const std::string& text, const std::string& name) {
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    throw parse_refusal(name, e);
  }
  return study_of_table(root, name);
}

namespace {

// The study of a parsed study file named `path`.
Study study_of_table(const toml::table& root, const std::string& path) {
  Reader r(path, root);
  // Unknown tables and keys at the top level are refused before anything is read, so a misspelt
  // optional table cannot pass for one left out.
  r.only(root, "the study", {"array", "element", "substrate", "scan", "analyses", "output", "matrix", "solver",
                             "threads", "frequency", "steering"});
  Study s;
  s.file = path;
  const toml::table* array = r.table("array");
  if (!array) r.fail("[array]", nullptr, "is missing");
  s.array = read_array(r, *array);
  const toml::table* element = r.table("element");
  if (!element) r.fail("[element]", nullptr, "is missing");
  s.element = read_element(r, *element);
  if (const toml::table* substrate = r.table("substrate")) s.substrate = read_substrate_keys(path, *substrate);
  // The operating frequency, the array's frequency times fnorm, must be one the programs
  // take: the lattice's, or the array file's when it can be read (else the run says why).
  std::optional<double> array_ghz;
  // A lattice carries its frequency in the study itself, while an array file has to be opened to
  // learn it.
  if (!s.array.file) array_ghz = s.array.lattice.frequency_ghz;
  else if (files::regular_file_identity(*s.array.file)) {
    // The file is opened just for its frequency and the array is dropped again. If it is refused,
    // array_ghz stays empty and the check below is skipped, so the study can still be read.
    try {
      array_ghz = files::ArrayFile::open(*s.array.file, kMostFileElements).frequency_ghz();
    } catch (const files::FatalError&) {
    }
  }
  if (array_ghz) {
    // The limit applies to the product, which neither key shows alone: an array at 10 GHz with
    // fnorm 0.5 operates at 5 GHz, and it is the 5 that must be in range.
    const double operating = *array_ghz * s.element.fnorm;
    if (const Refusal why = refusal(Quantity::operating_frequency, operating))
      r.fail("[element] normalised_frequency", element->get("normalised_frequency"),
             "gives " + files::value_text(operating) + " GHz at " +
                 (s.array.file ? "the array file's " + files::value_text(*array_ghz) + " GHz" : "[array] frequency_ghz") +
                 "; operating frequencies " + *why);
  }
  const toml::table* scan = r.table("scan");
  if (!scan) r.fail("[scan]", nullptr, "is missing");
  s.scan = read_scan(r, *scan);
  // The reader is given the scan before the analyses are read, because it is the same reader that
  // is handed to them. Keep this step between read_scan() and read_analyses().
  r.set_scan(s.scan.directions);
  // A present [analyses] table without an efficiency key keeps the default tapered mode. That
  // default is also in a fresh Study, so the case without the table has to set the mode to 0
  // explicitly.
  if (const toml::table* analyses = r.table("analyses")) s.analyses = read_analyses(r, *analyses);
  else s.analyses.efficiency_mode = 0;  // a study without [analyses] asks for nothing
  // The infinite array's self term is the element's self conductance unless it names its own.
  if (s.analyses.infinite_array) {
    // The parsed analysis holds a plain bool, which cannot tell a "self" left out from one given
    // as the default, so the raw table is searched for the key. Without it, any conductance other
    // than radiated selects the programs' closed form.
    const toml::node* table = root.at_path("analyses.infinite_array").node();
    if (!(table && table->as_table() && table->as_table()->contains("self")))
      s.analyses.infinite_array->programs_self = s.element.conductance != coupling::SelfConductance::radiated;
  }
  if (const toml::table* output = r.table("output")) s.outputs = read_outputs(r, *output);
  if (const toml::table* matrix = r.table("matrix")) s.matrix = read_matrix_reuse(r, *matrix);
  if (const toml::table* solver = r.table("solver")) s.solver = read_solver(r, *solver);
  if (const toml::table* frequency = r.table("frequency")) s.frequency = read_frequency(r, *frequency);
  if (const toml::table* steering = r.table("steering")) s.steering = read_steering(r, *steering);
  s.threads = r.whole(root, "", "threads", defaults::study().threads, Quantity::threads);
  // The saved matrix never replaces one of the study's inputs.
  if (s.matrix.save) {
    // The inputs are noted before the output is claimed, since the set can only compare the saved
    // matrix with files it already knows. A clash arrives as a FatalError and is turned into a
    // StudyError that names the key.
    files::RunFileSet run_files;
    run_files.note_input("the study file", path);
    if (s.array.file) run_files.note_input("the array file", *s.array.file);
    try {
      run_files.take_output("the matrix file", *s.matrix.save);
    } catch (const files::FatalError& e) {
      throw StudyError(path + ": [matrix] save: " + e.what());
    }
  }
  // Direction numbers count from 1, so the size of the scan is itself the last one allowed: with 3
  // directions, 3 passes and 4 is refused. An empty list, which stands for all directions, passes
  // untouched.
  const auto check_numbers = [&](const std::vector<int>& numbers, std::string_view where) {
    for (int d : numbers)
      if (static_cast<std::size_t>(d) > s.scan.directions.size())
        throw StudyError(path + ": " + std::string(where) + " directions: " + std::to_string(d) + ": the scan has " +
                         std::to_string(s.scan.directions.size()) + " directions");
  };
  for (const Cut& c : s.analyses.cuts) check_numbers(c.directions, "[[analyses.cuts]]");
  for (const Survey& v : s.analyses.surveys) check_numbers(v.directions, "[[analyses.surveys]]");
  if (const auto& a = s.analyses.active_reflection) check_numbers(a->directions, "[analyses.active_reflection]");
  if (const auto& b = s.analyses.beam_figures) check_numbers(b->directions, "[analyses.beam_figures]");
  if (const auto& m = s.analyses.monte_carlo) check_numbers(m->directions, "[analyses.monte_carlo]");
  // This has to stay last: it judges the tables together, so each of them must have been read,
  // with its defaults filled in, before the call.
  validate(s);  // the combinations no single key shows (each key's own rule is read above)
  return s;
}

}  // namespace

}  // namespace study
