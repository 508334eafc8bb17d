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
#include "study/band_patch.hpp"

namespace study {
namespace {

class Reader {
 public:
  Reader(std::string file, const toml::table& root) : file_(std::move(file)), root_(root) {}

  [[noreturn]] void fail(std::string_view key, const toml::node* value, std::string_view problem) const {
    std::ostringstream text;
    text << file_ << ": " << key;
    if (value) text << " = " << shown(*value);
    text << ": " << problem;
    throw StudyError(text.str());
  }

  const toml::table* table(std::string_view name) const {
    const toml::node* n = root_.get(name);
    if (!n) return nullptr;
    if (!n->is_table()) fail(std::string("[") + std::string(name) + "]", n, "must be a table");
    return n->as_table();
  }

  // Refuses keys of `t` not in `known` (a misspelt key would otherwise be ignored).
  void only(const toml::table& t, std::string_view where, std::set<std::string_view> known) const {
    for (const auto& [k, v] : t)
      if (!known.contains(k.str())) fail(key(where, k.str()), &v, "is not a key of " + std::string(where));
  }

  static std::string key(std::string_view where, std::string_view k) {
    return where.empty() ? std::string(k) : std::string(where) + " " + std::string(k);
  }

  // Fails with the study layer's refusal of the value at `k`, if there is one.
  void refuse(const Refusal& why, const toml::table& t, std::string_view where, std::string_view k) const {
    if (why) fail(key(where, k), t.get(k), *why);
  }

  double number(const toml::table& t, std::string_view where, std::string_view k, std::optional<double> fallback) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    if (auto v = n->value<double>()) return *v;
    fail(key(where, k), n, "must be a number");
  }

  // A number that is not infinite or NaN (angles, decibels, positions).
  double finite(const toml::table& t, std::string_view where, std::string_view k, std::optional<double> fallback) const {
    const double v = number(t, where, k, fallback);
    if (!std::isfinite(v)) fail(key(where, k), t.get(k), "must be a finite number");
    return v;
  }

  int integer(const toml::table& t, std::string_view where, std::string_view k, std::optional<int> fallback, int lo,
              int hi) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    const auto v = n->value_exact<std::int64_t>();
    if (!v) fail(key(where, k), n, "must be a whole number");
    if (*v < lo || *v > hi) fail(key(where, k), n, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(*v);
  }

  // A whole number the rule of `q` takes (study/validate.hpp).
  int whole(const toml::table& t, std::string_view where, std::string_view k, std::optional<int> fallback,
            Quantity q) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    const auto v = n->value_exact<std::int64_t>();
    if (!v) fail(key(where, k), n, "must be a whole number");
    refuse(refusal(q, static_cast<double>(*v)), t, where, k);
    return static_cast<int>(*v);
  }

  // A number the rule of `q` takes.
  double real(const toml::table& t, std::string_view where, std::string_view k, std::optional<double> fallback,
              Quantity q) const {
    const double v = number(t, where, k, fallback);
    refuse(refusal(q, v), t, where, k);
    return v;
  }

  bool boolean(const toml::table& t, std::string_view where, std::string_view k, bool fallback) const {
    const toml::node* n = t.get(k);
    if (!n) return fallback;
    if (auto v = n->value_exact<bool>()) return *v;
    fail(key(where, k), n, "must be true or false");
  }

  std::string text(const toml::table& t, std::string_view where, std::string_view k,
                   std::optional<std::string> fallback) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    if (auto v = n->value_exact<std::string>()) return *v;
    fail(key(where, k), n, "must be a text in quotes");
  }

  // [start, stop, step], with at least one value.
  pattern::SurveyRange range(const toml::table& t, std::string_view where, std::string_view k) const {
    const toml::node* n = t.get(k);
    if (!n) fail(key(where, k), nullptr, "is missing");
    const toml::array* a = n->as_array();
    if (!a || a->size() != 3) fail(key(where, k), n, "must be [start, stop, step]");
    float v[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const auto x = (*a)[i].value<double>();
      if (!x) fail(key(where, k), n, "must be [start, stop, step] of numbers");
      v[i] = static_cast<float>(*x);
      if (!std::isfinite(v[i])) fail(key(where, k), n, "must be [start, stop, step] of finite numbers");
    }
    const pattern::SurveyRange r{v[0], v[1], v[2]};
    const std::int64_t count = pattern::range_count(r);
    if (count < 1) fail(key(where, k), n, "gives no values (the step leads away from stop, or is 0)");
    // The programs' most points of one cut, sweep or survey coordinate, checked before
    // anything is allocated for them.
    if (const Refusal why = cut_points_refusal(count)) fail(key(where, k), n, *why);
    return r;
  }

  // `directions`: a list of scan directions, each a number (from 1, in the order of the
  // scan) or a [theta, phi] pair in degrees naming the scan direction it equals (within
  // 0.001 deg). Numbers are checked against the scan once it is read.
  std::vector<int> direction_numbers(const toml::table& t, std::string_view where) const {
    static constexpr std::string_view kWhat = "must be a list of scan directions: numbers from 1 or [theta, phi]";
    std::vector<int> numbers;
    const toml::node* n = t.get("directions");
    if (!n) return numbers;
    const toml::array* list = n->as_array();
    if (!list || list->empty()) fail(key(where, "directions"), n, kWhat);
    for (const toml::node& d : *list) {
      if (d.is_array()) {
        numbers.push_back(direction_named_by_angle(d, where));
        continue;
      }
      const auto v = d.value_exact<std::int64_t>();
      if (!v || *v < 1 || *v > std::numeric_limits<int>::max()) fail(key(where, "directions"), n, kWhat);
      numbers.push_back(static_cast<int>(*v));
    }
    return numbers;
  }

  // The scan directions the pairs of `directions` are looked up in (read before the analyses).
  void set_scan(const std::vector<ScanDirection>& directions) { scan_ = &directions; }

  // `k`: a list of element numbers (from 1), checked against the array once it is built.
  std::vector<int> element_numbers(const toml::table& t, std::string_view where, std::string_view k) const {
    std::vector<int> numbers;
    const toml::node* n = t.get(k);
    if (!n) return numbers;
    const toml::array* list = n->as_array();
    if (!list || list->empty()) fail(key(where, k), n, "must be a list of element numbers from 1");
    for (const toml::node& e : *list) {
      const auto v = e.value_exact<std::int64_t>();
      if (!v || *v < 1 || *v > std::numeric_limits<int>::max())
        fail(key(where, k), n, "must be a list of element numbers from 1");
      numbers.push_back(static_cast<int>(*v));
    }
    return numbers;
  }

  // A table of [analyses] given as [analyses.k]; nullptr when absent.
  const toml::table* subtable(const toml::table& t, std::string_view k) const {
    const toml::node* n = t.get(k);
    if (!n) return nullptr;
    if (!n->is_table()) fail(key("[analyses]", k), n, "must be a table ([analyses." + std::string(k) + "])");
    return n->as_table();
  }

  const std::string& file() const { return file_; }

 private:
  // The number (from 1) of the scan direction equal to the pair `d`, [theta, phi] degrees.
  int direction_named_by_angle(const toml::node& d, std::string_view where) const {
    const toml::array& pair = *d.as_array();
    const auto theta = pair.size() == 2 ? pair[0].value<double>() : std::nullopt;
    const auto phi = pair.size() == 2 ? pair[1].value<double>() : std::nullopt;
    if (!theta || !phi || !std::isfinite(*theta) || !std::isfinite(*phi))
      fail(key(where, "directions"), &d, "a direction by angle is [theta, phi] in degrees");
    for (std::size_t k = 0; scan_ && k < scan_->size(); ++k)
      if (std::fabs((*scan_)[k].theta - *theta) <= 1e-3 && std::fabs((*scan_)[k].phi - *phi) <= 1e-3)
        return static_cast<int>(k + 1);
    fail(key(where, "directions"), &d, "is not one of the scan directions of [scan]");
  }

  const std::vector<ScanDirection>* scan_ = nullptr;
  static std::string shown(const toml::node& n) {
    std::ostringstream s;
    n.visit([&s](const auto& v) { s << v; });
    return s.str();
  }

  std::string file_;
  const toml::table& root_;
};

std::string relative_to(const std::string& study_file, const std::string& name) {
  const std::filesystem::path p(name);
  if (p.is_absolute()) return name;
  return (std::filesystem::path(study_file).parent_path() / p).string();
}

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
  const double v = spacing ? r.real(t, "[array]", k, fallback, Quantity::length) : r.finite(t, "[array]", k, fallback);
  if (!(std::fabs(v * layout::radians_per(unit, ghz)) <= capacity::kLargestPositionRadians))
    r.fail(Reader::key("[array]", k), t.get(k),
           "is beyond " + files::value_text(capacity::kLargestPositionRadians) + " radians of phase");
  return v;
}

ArraySource read_array(const Reader& r, const toml::table& t) {
  if (std::optional<ArraySource> shaped = read_array_shape_keys(r.file(), t)) return std::move(*shaped);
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
    a.file = relative_to(r.file(), r.text(t, "[array]", "file", std::nullopt));
    return a;
  }
  layout::LatticeLayout& l = a.lattice;
  l.max_elements = std::numeric_limits<int>::max();  // memory decides, before the lattice is built
  l.rows = r.integer(t, "[array]", "rows", std::nullopt, 1, 1 << 20);
  l.columns = r.integer(t, "[array]", "columns", std::nullopt, 1, 1 << 20);
  const std::string unit = r.text(t, "[array]", "unit", std::string(layout::unit_name(made.unit)));
  const auto u = layout::parse_length_unit(unit);
  if (!u) r.fail("[array] unit", t.get("unit"), "must be lambda, rad, m, cm, mm or in");
  l.unit = *u;
  l.frequency_ghz = r.real(t, "[array]", "frequency_ghz", std::nullopt, Quantity::frequency);
  l.dx = position(r, t, "dx", made.dx, *u, l.frequency_ghz, true);
  l.dy = position(r, t, "dy", made.dy, *u, l.frequency_ghz, true);
  l.z = position(r, t, "z", made.z, *u, l.frequency_ghz, false);
  l.triangular = r.boolean(t, "[array]", "triangular", made.triangular);
  l.taper_x = taper(r, t, "taper_x");
  l.taper_y = taper(r, t, "taper_y");
  a.jitter = r.real(t, "[array]", "jitter", defaults::study().array.jitter, Quantity::jitter);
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
  const PatchInOhms made{};
  PatchInOhms p;
  p.eps_r = r.real(t, where, "eps_r", made.eps_r, Quantity::patch_permittivity);
  p.height_mm = r.real(t, where, "height_mm", made.height_mm, Quantity::patch_dimension);
  p.tan_delta = r.real(t, where, "tan_delta", made.tan_delta, Quantity::patch_loss_tangent);
  if (t.contains("conductivity")) p.conductivity = r.real(t, where, "conductivity", std::nullopt, Quantity::patch_conductivity);
  if (t.contains("design_ghz")) {
    if (t.contains("width_mm") || t.contains("length_mm"))
      r.fail("[element.patch] design_ghz", t.get("design_ghz"), "designs the patch's width and length: give no width_mm or length_mm");
    p.design_ghz = r.real(t, where, "design_ghz", std::nullopt, Quantity::operating_frequency);
  } else {
    if (!t.contains("width_mm") && !t.contains("length_mm"))
      r.fail("[element.patch]", nullptr, "gives no patch: give design_ghz, or width_mm and length_mm");
    p.width_mm = r.real(t, where, "width_mm", std::nullopt, Quantity::patch_dimension);
    p.length_mm = r.real(t, where, "length_mm", std::nullopt, Quantity::patch_dimension);
  }
  const std::string feed = r.text(t, where, "feed", std::string("inset"));
  if (feed != "inset" && feed != "probe") r.fail("[element.patch] feed", t.get("feed"), "must be \"inset\" or \"probe\"");
  p.probe = feed == "probe";
  p.feed_mm = r.real(t, where, "feed_mm", made.feed_mm, Quantity::feed_position);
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
  if (const auto id = coupling::find_element_model(model)) e.model = *id;
  else r.fail("[element] model", t.get("model"), "must be " + coupling::element_model_names());
  if (const toml::node* patch = t.get("patch")) {
    if (!patch->is_table()) r.fail("[element] patch", patch, "must be a table ([element.patch])");
    for (const char* k : {"length", "width", "unit"})
      if (t.contains(k))
        r.fail(std::string("[element] ") + k, t.get(k), "is the normalised element's: the patch's geometry is [element.patch]'s");
    e.patch = read_patch(r, *patch->as_table());
    const coupling::PatchGeometry g = patch_geometry(*e.patch);
    e.length = static_cast<float>(g.length_m * 1e3);
    e.width = coupling::element_model(e.model).has_width ? static_cast<float>(g.width_m * 1e3) : 0.0f;
    e.metres_per_unit = 1e-3f;
  } else {
    read_element_size(r, t, e);
  }
  e.pol = static_cast<float>(r.finite(t, "[element]", "pol", made.pol));
  e.points_per_edge = r.whole(t, "[element]", "points_per_edge", made.points_per_edge, Quantity::points_per_edge);
  e.ratio_db = static_cast<float>(r.real(t, "[element]", "ratio_db", made.ratio_db, Quantity::edge_ratio_db));
  // Any file frequency times fnorm must be an operating frequency the programs take.
  e.fnorm = static_cast<float>(r.number(t, "[element]", "normalised_frequency", made.fnorm));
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
    const toml::array* list = n->as_array();
    if (!list) r.fail("[scan] directions", n, "must be a list of [theta, phi]");
    for (const toml::node& d : *list) {
      const toml::array* pair = d.as_array();
      const auto th = pair && pair->size() == 2 ? (*pair)[0].value<double>() : std::nullopt;
      const auto ph = pair && pair->size() == 2 ? (*pair)[1].value<double>() : std::nullopt;
      if (!th || !ph || !std::isfinite(*th) || !std::isfinite(*ph))
        r.fail("[scan] directions", &d, "every direction must be [theta, phi] in degrees");
      if (const Refusal why = scan_theta_refusal(*th)) r.fail("[scan] directions", &d, *why);
      s.directions.push_back({static_cast<float>(*th), static_cast<float>(*ph)});
    }
  }
  if (t.contains("theta") || t.contains("phi")) {
    const pattern::SurveyRange theta = r.range(t, "[scan]", "theta");
    const pattern::SurveyRange phi = r.range(t, "[scan]", "phi");
    for (std::int64_t i = 1; i <= pattern::range_count(theta); ++i)
      r.refuse(scan_theta_refusal(pattern::range_value(theta, i)), t, "[scan]", "theta");
    for (std::int64_t j = 1; j <= pattern::range_count(phi); ++j)
      for (std::int64_t i = 1; i <= pattern::range_count(theta); ++i)
        s.directions.push_back({pattern::range_value(theta, i), pattern::range_value(phi, j)});
  }
  if (s.directions.empty()) r.fail("[scan]", nullptr, "gives no scan direction (directions, or theta and phi ranges)");
  s.phase_bits = r.whole(t, "[scan]", "phase_bits", defaults::study().scan.phase_bits, Quantity::phase_bits);
  s.coupled = r.boolean(t, "[scan]", "coupled", defaults::study().scan.coupled);
  return s;
}

Cut read_cut(const Reader& r, const toml::table& t) {
  r.only(t, "[[analyses.cuts]]", {"type", "fixed", "range", "code", "directions"});
  Cut c;
  const std::string type = r.text(t, "[[analyses.cuts]]", "type", std::nullopt);
  if (type == "conical") c.conical = true;
  else if (type != "great_circle") r.fail("[[analyses.cuts]] type", t.get("type"), "must be conical or great_circle");
  c.fixed = static_cast<float>(r.finite(t, "[[analyses.cuts]]", "fixed", std::nullopt));
  c.range = r.range(t, "[[analyses.cuts]]", "range");
  c.code = r.whole(t, "[[analyses.cuts]]", "code", defaults::cut().code, Quantity::output_code);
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

template <class Item>
std::vector<Item> read_list(const Reader& r, const toml::table& t, std::string_view k,
                            Item (*one)(const Reader&, const toml::table&)) {
  std::vector<Item> items;
  const toml::node* n = t.get(k);
  if (!n) return items;
  const toml::array* list = n->as_array();
  if (!list) r.fail(Reader::key("[analyses]", k), n, "must be a list of tables ([[analyses." + std::string(k) + "]])");
  for (const toml::node& item : *list) {
    if (!item.is_table()) r.fail(Reader::key("[analyses]", k), &item, "every entry must be a table");
    items.push_back(one(r, *item.as_table()));
  }
  return items;
}

ElementKind element_kind(const Reader& r, const toml::table& t, std::string_view where) {
  const std::string kind =
      r.text(t, where, "element", std::string(defaults::name_of(kElementPatterns, defaults::beam_figures().element)));
  if (const auto named = find_name(kElementPatterns, kind)) return *named;
  r.fail(Reader::key(where, "element"), t.get("element"), "must be " + names_text(kElementPatterns));
}

// A standard deviation of the error model.
double spread(const Reader& r, const toml::table& t, std::string_view where, std::string_view k) {
  return r.real(t, where, k, 0.0, Quantity::standard_deviation);
}

ReflectionReference reflection_reference(const Reader& r, const toml::table& t, std::string_view where) {
  ReflectionReference ref;
  const toml::node* n = t.get("reference");
  if (!n) return ref;
  const auto refuse = [&] {
    r.fail(Reader::key(where, "reference"), n,
           "must be \"isolated\", \"broadside\", a conductance G or [G, B], normalised like YMUT");
  };
  if (const auto name = n->value_exact<std::string>()) {
    if (*name == "isolated") ref.kind = ReflectionReference::Kind::isolated;
    else if (*name == "broadside") ref.kind = ReflectionReference::Kind::broadside;
    else refuse();
    return ref;
  }
  std::optional<double> g, b = 0.0;
  if (const toml::array* pair = n->as_array()) {
    if (pair->size() == 2) g = (*pair)[0].value<double>(), b = (*pair)[1].value<double>();
  } else {
    g = n->value<double>();
  }
  if (!g || !b || !std::isfinite(*g) || !std::isfinite(*b)) refuse();
  if (const Refusal why = admittance_refusal(*g, *b)) r.fail(Reader::key(where, "reference"), n, *why);
  ref.kind = ReflectionReference::Kind::given;
  ref.value = {static_cast<float>(*g), static_cast<float>(*b)};
  return ref;
}

ActiveReflection read_active_reflection(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[analyses.active_reflection]";
  r.only(t, where, {"reference", "summary", "elements", "directions"});
  ActiveReflection a;
  a.reference = reflection_reference(r, t, where);
  a.summary = r.boolean(t, where, "summary", false);
  a.elements = r.element_numbers(t, where, "elements");
  if (a.summary && !a.elements.empty())
    r.fail(Reader::key(where, "elements"), t.get("elements"),
           "the summary covers every element: give elements only with summary = false");
  a.directions = r.direction_numbers(t, where);
  return a;
}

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

// The realized gain's reference in the beam figures.
void take_port_reference(BeamFigures& b, const ReflectionReference& ref) {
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
  m.amplitude_sd_db = t.contains("amplitude_sd_relative")
                          ? array::amplitude_sd_db_of_relative(spread(r, t, where, "amplitude_sd_relative"))
                          : spread(r, t, where, "amplitude_sd_db");
  m.phase_sd_deg = spread(r, t, where, "phase_sd_deg");
  m.seed = static_cast<std::uint64_t>(r.whole(t, where, "seed", static_cast<int>(made.seed), Quantity::seed));
  m.element = element_kind(r, t, where);
  m.sidelobe_map = r.boolean(t, where, "sidelobe_map", made.sidelobe_map);
  m.directions = r.direction_numbers(t, where);
  return m;
}

InfiniteArrayAnalysis read_infinite_array(const Reader& r, const toml::table& t) {
  constexpr std::string_view where = "[analyses.infinite_array]";
  r.only(t, where, {"self", "window", "reference", "map", "scan_limit"});
  InfiniteArrayAnalysis a;
  const InfiniteArrayAnalysis& made = defaults::infinite_array();
  const std::string self = r.text(t, where, "self", made.programs_self ? "programs" : "radiated");
  if (self != "radiated" && self != "programs") r.fail(Reader::key(where, "self"), t.get("self"), "must be radiated or programs");
  a.programs_self = self == "programs";
  a.window = r.real(t, where, "window", made.window, Quantity::window);
  const ReflectionReference ref = reflection_reference(r, t, where);
  if (ref.kind == ReflectionReference::Kind::broadside)
    r.fail(Reader::key(where, "reference"), t.get("reference"), "must be \"isolated\" or a value: the infinite array has no centre element to match");
  if (ref.kind == ReflectionReference::Kind::given) a.reference = ref.value;
  a.map = r.integer(t, where, "map", made.map, 0, std::numeric_limits<int>::max());
  if (a.map != 0) {
    if (const Refusal why = refusal(Quantity::map_grid, a.map))
      r.fail(Reader::key(where, "map"), t.get("map"), *why + " (or 0: the scan directions)");
  }
  if (t.get("scan_limit")) {
    const double limit = r.number(t, where, "scan_limit", std::nullopt);
    if (!(limit > 0.0 && limit <= 90.0))
      r.fail(Reader::key(where, "scan_limit"), t.get("scan_limit"), "must be above 0 and at most 90 degrees from broadside");
    a.scan_limit = limit;
  }
  return a;
}

Analyses read_analyses(const Reader& r, const toml::table& t) {
  r.only(t, "[analyses]", {"currents", "efficiency", "cuts", "surveys", "admittance_sweep", "active_reflection",
                           "embedded_patterns", "beam_figures", "monte_carlo", "infinite_array", "network_check"});
  Analyses a;
  a.currents = r.boolean(t, "[analyses]", "currents", defaults::study().analyses.currents);
  if (t.contains("network_check")) a.network_check = r.boolean(t, "[analyses]", "network_check", true);
  const std::string eff = r.text(t, "[analyses]", "efficiency",
                                 std::string(defaults::name_of(kEfficiencyModes, defaults::study().analyses.efficiency_mode)));
  if (const auto named = find_name(kEfficiencyModes, eff)) a.efficiency_mode = *named;
  else r.fail("[analyses] efficiency", t.get("efficiency"), "must be " + names_text(kEfficiencyModes));
  a.cuts = read_list<Cut>(r, t, "cuts", read_cut);
  a.surveys = read_list<Survey>(r, t, "surveys", read_survey);
  if (const toml::table* x = r.subtable(t, "admittance_sweep")) {
    const toml::table& s = *x;
    r.only(s, "[analyses.admittance_sweep]", {"element", "phi", "theta"});
    AdmittanceSweep sweep;
    sweep.element = r.integer(s, "[analyses.admittance_sweep]", "element", std::nullopt, 1,
                              std::numeric_limits<int>::max());
    sweep.phi = static_cast<float>(r.finite(s, "[analyses.admittance_sweep]", "phi", 0.0));
    sweep.theta = r.range(s, "[analyses.admittance_sweep]", "theta");
    a.admittance_sweep = sweep;
  }
  if (const toml::table* x = r.subtable(t, "active_reflection")) a.active_reflection = read_active_reflection(r, *x);
  if (const toml::table* x = r.subtable(t, "embedded_patterns")) a.embedded_patterns = read_embedded_patterns(r, *x);
  if (const toml::table* x = r.subtable(t, "beam_figures")) {
    a.beam_figures = read_beam_figures(r, *x);
    // The realized gain is measured against the active reflection's reference unless the
    // beam figures name their own: one source behind the ports in one study.
    if (a.active_reflection && !x->contains("reference"))
      take_port_reference(*a.beam_figures, a.active_reflection->reference);
  }
  if (const toml::table* x = r.subtable(t, "monte_carlo")) a.monte_carlo = read_monte_carlo(r, *x);
  if (const toml::table* x = r.subtable(t, "infinite_array")) a.infinite_array = read_infinite_array(r, *x);
  return a;
}

Outputs read_outputs(const Reader& r, const toml::table& t) {
  r.only(t, "[output]", {"folder", "formats"});
  Outputs o;
  o.folder = relative_to(r.file(), r.text(t, "[output]", "folder", defaults::study().outputs.folder));
  if (const toml::node* n = t.get("formats")) {
    const toml::array* list = n->as_array();
    if (!list) r.fail("[output] formats", n, "must be a list such as [\"csv\", \"npy\", \"report\", \"svg\"]");
    o.csv = o.npy = o.report = o.svg = o.touchstone = false;
    for (const toml::node& f : *list) {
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
  const bool range = t.contains("start_ghz") || t.contains("stop_ghz") || t.contains("points");
  if (const toml::node* n = t.get("ghz")) {
    if (range) r.fail("[frequency] ghz", n, "is a list: give no start_ghz, stop_ghz or points with it");
    const toml::array* list = n->as_array();
    if (!list || list->empty()) r.fail("[frequency] ghz", n, "must be a list of frequencies in GHz");
    for (const toml::node& v : *list) {
      const auto x = v.value<double>();
      if (!x) r.fail("[frequency] ghz", n, "must be a list of frequencies in GHz");
      if (const Refusal why = refusal(Quantity::operating_frequency, *x)) r.fail("[frequency] ghz", n, *why);
      if (!f.ghz.empty() && !(*x > f.ghz.back())) r.fail("[frequency] ghz", n, "the frequencies must rise");
      f.ghz.push_back(*x);
    }
  } else if (range) {
    const double start = r.real(t, where, "start_ghz", std::nullopt, Quantity::operating_frequency);
    const double stop = r.real(t, where, "stop_ghz", std::nullopt, Quantity::operating_frequency);
    const int points = r.whole(t, where, "points", std::nullopt, Quantity::frequency_points);
    if (points > 1 && !(stop > start)) r.fail("[frequency] stop_ghz", t.get("stop_ghz"), "must be above start_ghz");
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
  if (m.save && m.load) r.fail("[matrix] save", t.get("save"), "and load name two files: a loaded matrix is saved already");
  return m;
}

SolverKeys read_solver(const Reader& r, const toml::table& t) {
  r.only(t, "[solver]", {"path", "residual", "max_iterations", "accept_unconverged", "tolerance"});
  SolverKeys k;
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
    root = toml::parse(read_text_file(path), path);
  } catch (const toml::parse_error& e) {
    throw parse_refusal(path, e);
  }
  return study_of_table(root, path);
}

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
  if (!s.array.file) array_ghz = s.array.lattice.frequency_ghz;
  else if (files::regular_file_identity(*s.array.file)) {
    try {
      array_ghz = files::ArrayFile::open(*s.array.file, kMostFileElements).frequency_ghz();
    } catch (const files::FatalError&) {
    }
  }
  if (array_ghz) {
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
  r.set_scan(s.scan.directions);
  if (const toml::table* analyses = r.table("analyses")) s.analyses = read_analyses(r, *analyses);
  else s.analyses.efficiency_mode = 0;  // a study without [analyses] asks for nothing
  // The infinite array's self term is the element's self conductance unless it names its own.
  if (s.analyses.infinite_array) {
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
    files::RunFileSet run_files;
    run_files.note_input("the study file", path);
    if (s.array.file) run_files.note_input("the array file", *s.array.file);
    try {
      run_files.take_output("the matrix file", *s.matrix.save);
    } catch (const files::FatalError& e) {
      throw StudyError(path + ": [matrix] save: " + e.what());
    }
  }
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
  validate(s);  // the combinations no single key shows (each key's own rule is read above)
  return s;
}

}  // namespace

}  // namespace study
