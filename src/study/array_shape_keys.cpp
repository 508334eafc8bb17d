/*
 * Reads a shaped array from a study file's [array] table and later builds its elements in memory.
 * The reader checks the key names first, then takes the outline, the layout and the base keys in
 * that order, since each step decides which keys the next accepts. Parser refusals caught here are
 * rethrown as StudyError with the key in front. The resulting ArraySource carries the description
 * to the builder, which places the elements and checks their positions.
 */
#include "study/array_shape_keys.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

#include "files/element_table.hpp"
#include "files/fatal_error.hpp"
#include "files/text_input.hpp"
#include "numeric/capacities.hpp"
#include "study/bounds.hpp"

namespace study {
namespace {

// The [array] keys of a study file, each refusal naming the file, the key and the value.
class Keys {
 public:
  // Both arguments are held by reference, so the study file's name and the table must outlive this
  // reader.
  Keys(const std::string& file, const toml::table& t) : file_(file), t_(t) {}

  bool has(std::string_view k) const { return t_.contains(k); }

  // Shows the value as the file gives it, for example "a.toml: [array] dx = -1: must be above 0";
  // a missing key is named without a value. Because it never returns, callers may use the value
  // they tested right after it.
  [[noreturn]] void fail(std::string_view k, std::string_view problem) const {
    std::ostringstream text;
    text << file_ << ": [array] " << k;
    if (const toml::node* n = t_.get(k)) {
      text << " = ";
      n->visit([&text](const auto& v) { text << v; });
    }
    text << ": " << problem;
    throw StudyError(text.str());
  }

  double number(std::string_view k, std::optional<double> fallback) const {
    // A key without a fallback is required; the fallback itself is returned unchecked.
    const toml::node* n = t_.get(k);
    if (!n) {
      if (!fallback) fail(k, "is missing");
      return *fallback;
    }
    const auto v = n->value<double>();
    // TOML can write inf and nan, so a value of the right type may still have to be refused here.
    if (!v || !std::isfinite(*v)) fail(k, "must be a finite number");
    return *v;
  }
  double positive(std::string_view k, std::optional<double> fallback) const {
    const double v = number(k, fallback);
    if (!(v > 0.0)) fail(k, "must be above 0");
    return v;
  }
  // The range applies to a value from the file only, not to the fallback.
  long whole(std::string_view k, std::optional<long> fallback, long lo, long hi) const {
    const toml::node* n = t_.get(k);
    if (!n) {
      if (!fallback) fail(k, "is missing");
      return *fallback;
    }
    // The exact type is asked for, so 4.0 is refused where 4 is taken.
    const auto v = n->value_exact<std::int64_t>();
    if (!v) fail(k, "must be a whole number");
    if (*v < lo || *v > hi) fail(k, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<long>(*v);
  }
  std::string text(std::string_view k, std::optional<std::string> fallback) const {
    const toml::node* n = t_.get(k);
    if (!n) {
      if (!fallback) fail(k, "is missing");
      return *fallback;
    }
    const auto v = n->value_exact<std::string>();
    if (!v) fail(k, "must be a text in quotes");
    return *v;
  }
  bool boolean(std::string_view k) const {
    const toml::node* n = t_.get(k);
    if (!n) return false;
    const auto v = n->value_exact<bool>();
    if (!v) fail(k, "must be true or false");
    return *v;
  }
  // Site numbers as a list of whole numbers [3, 17] or a text "3,17,40-52".
  std::vector<long> sites(std::string_view k) const {
    // An absent key and an empty list both give no sites.
    const toml::node* n = t_.get(k);
    if (!n) return {};
    if (const auto s = n->value_exact<std::string>()) {
      try {
        return layout::parse_site_list(*s, "");
      } catch (const files::RequestError&) {
        // The parser's own message is dropped, so that the text and the list form are refused in
        // the same words.
        fail(k, "must list site numbers from 1, as [3, 17] or \"3,17,40-52\"");
      }
    }
    std::vector<long> out;
    if (const toml::array* a = n->as_array()) {
      for (const toml::node& e : *a) {
        // The first bad entry refuses the whole list; repeated numbers are kept as given.
        const auto v = e.value_exact<std::int64_t>();
        if (!v || *v < 1) fail(k, "must list site numbers from 1, as [3, 17] or \"3,17,40-52\"");
        out.push_back(static_cast<long>(*v));
      }
      return out;
    }
    fail(k, "must list site numbers from 1, as [3, 17] or \"3,17,40-52\"");
  }
  // Refuses each key of `keys` present, as not going with `why`.
  void refuse_each(std::initializer_list<std::string_view> keys, const std::string& why) const {
    // Stops at the first key present, in the order of `keys`, so one refusal is reported at a
    // time.
    for (std::string_view k : keys)
      if (has(k)) fail(k, why);
  }
  const std::string& file() const { return file_; }

 private:
  const std::string& file_;
  const toml::table& t_;
};

// A relative name is taken from the study file's folder, not the working directory: "pos.txt" in
// "runs/a.toml" becomes "runs/pos.txt".
std::string relative_to(const std::string& study_file, const std::string& name) {
  const std::filesystem::path p(name);
  return p.is_absolute() ? name : (std::filesystem::path(study_file).parent_path() / p).string();
}

// Reads one way of choosing sites, used for both thinning and failures: an explicit list, a share
// from 0 to 1, and a seed. Without any of the keys the list is empty, the share 0 and the seed 1.
layout::SiteSelection selection(const Keys& k, const std::string& list, const std::string& share, const std::string& seed) {
  layout::SiteSelection s;
  s.sites = k.sites(list);
  s.share = k.number(share, 0.0);
  if (!(s.share >= 0.0 && s.share <= 1.0)) k.fail(share, "must be 0 to 1");
  s.seed = static_cast<std::uint64_t>(k.whole(seed, 1, 0, std::numeric_limits<std::int64_t>::max()));
  return s;
}

// The common keys: unit, frequency, height; the lattice keys when the layout is a lattice.
void read_base(const Keys& k, layout::ShapedLayout& s) {
  layout::LatticeLayout& l = s.base;
  l.max_elements = std::numeric_limits<int>::max();  // memory decides
  const std::string unit = k.text("unit", "lambda");
  const auto u = layout::parse_length_unit(unit);
  if (!u) k.fail("unit", "must be lambda, rad, m, cm, mm or in");
  l.unit = *u;
  l.frequency_ghz = k.number("frequency_ghz", std::nullopt);
  if (const Refusal why = bounds::operating_frequency(l.frequency_ghz)) k.fail("frequency_ghz", *why);
  l.z = k.number("z", 0.0);
  // The taper parser knows nothing of the study file, so its refusal is repeated here under the
  // key that held the text.
  const auto taper = [&](std::string_view key) {
    try {
      return layout::taper::parse(k.text(key, "uniform"));
    } catch (const files::RequestError& e) {
      k.fail(key, e.what());
    }
  };
  // Needs s.kind, so read_layout must have run. A layout that is not a lattice stops here, with
  // the lattice's own fields left at their defaults; "positions" is the name shown when the layout
  // key is absent, as only positions_file leads here without it.
  if (s.kind != layout::LayoutKind::lattice) {
    k.refuse_each({"rows", "columns", "dx", "dy", "triangular", "taper_x", "taper_y"},
                  "belongs to a lattice; this layout is " + k.text("layout", "positions"));
    return;
  }
  l.dx = k.positive("dx", 0.5);
  l.dy = k.positive("dy", 0.5);
  l.triangular = k.boolean("triangular");
  l.taper_x = taper("taper_x");
  l.taper_y = taper("taper_y");
  // With an outline, rows and columns are refused instead of ignored; without one, both are
  // required below.
  if (s.outline) {
    k.refuse_each({"rows", "columns"}, "the outline decides which sites of the lattice hold elements: give no rows or columns");
    return;
  }
  l.rows = static_cast<int>(k.whole("rows", std::nullopt, 1, 1 << 20));
  l.columns = static_cast<int>(k.whole("columns", std::nullopt, 1, 1 << 20));
}

void read_layout(const Keys& k, layout::ShapedLayout& s) {
  // Without the layout key, positions_file alone selects "positions"; otherwise the array is a
  // lattice, so rows = 8, columns = 8, failed = [3] describes an 8 by 8 lattice with site 3
  // failed.
  const std::string layout = k.text("layout", k.has("positions_file") ? "positions" : "lattice");
  if (layout == "lattice") s.kind = layout::LayoutKind::lattice;
  else if (layout == "sunflower") s.kind = layout::LayoutKind::sunflower;
  else if (layout == "random") s.kind = layout::LayoutKind::random_disc;
  else if (layout == "positions") s.kind = layout::LayoutKind::positions;
  else k.fail("layout", "must be lattice, sunflower, random or positions");
  if (s.kind == layout::LayoutKind::positions) {
    s.positions_file = relative_to(k.file(), k.text("positions_file", std::nullopt));
  } else if (k.has("positions_file")) {
    k.fail("positions_file", "goes with layout = \"positions\", not \"" + layout + "\"");
  }
  const bool counted = s.kind == layout::LayoutKind::sunflower || s.kind == layout::LayoutKind::random_disc;
  // Each layout's keys are required or refused according to the kind, so a key that would have no
  // effect is reported.
  if (counted) s.count = k.whole("elements", std::nullopt, 1, std::numeric_limits<int>::max());
  else k.refuse_each({"elements"}, "goes with layout = \"sunflower\" or \"random\"");
  if (s.kind == layout::LayoutKind::sunflower) s.spacing = k.positive("spacing", std::nullopt);
  else k.refuse_each({"spacing"}, "is the sunflower's mean spacing; goes with layout = \"sunflower\"");
  if (s.kind == layout::LayoutKind::random_disc) {
    s.radius = k.positive("radius", std::nullopt);
    // The spacing field serves two layouts: the sunflower's mean spacing above, and here the least
    // distance, where 0 is allowed and is the default.
    s.spacing = k.number("min_spacing", 0.0);
    if (s.spacing < 0.0) k.fail("min_spacing", "must be 0 or more");
    s.seed = static_cast<std::uint64_t>(k.whole("seed", 1, 0, std::numeric_limits<std::int64_t>::max()));
  } else {
    k.refuse_each({"radius", "min_spacing"}, "goes with layout = \"random\"");
    k.refuse_each({"seed"}, "is the random layout's seed (or the jitter's, of a plain lattice)");
  }
}

}  // namespace

std::optional<ArraySource> read_array_shape_keys(const std::string& study_file, const toml::table& t) {
  bool shaped = false;
  // One shape key is enough, even thinning_share alone. The layout keys such as radius do not
  // count, so on their own they return nothing here.
  for (const char* k : kArrayShapeKeys) shaped = shaped || t.contains(k);
  if (!shaped) return std::nullopt;
  const Keys k(study_file, t);
  // Holds every key name this reader accepts in some layout; whether a key suits the chosen one is
  // settled later by read_layout and read_base. The views point at constants, so they stay valid.
  std::set<std::string_view> known(std::begin(kArrayShapeKeys), std::end(kArrayShapeKeys));
  known.insert(std::begin(kLayoutKeys), std::end(kLayoutKeys));
  for (std::string_view plain : {"rows", "columns", "dx", "dy", "z", "unit", "frequency_ghz", "triangular", "taper_x",
                                 "taper_y", "seed"})
    known.insert(plain);
  for (const auto& [key, value] : t) {
    // Tested before the known names, so that file and jitter get a refusal that explains the
    // conflict instead of being called unknown.
    if (key.str() == "file") k.fail("file", "an array is a file or a layout (outline, layout, positions_file), not both");
    if (key.str() == "jitter") k.fail("jitter", "goes with a plain lattice (rows, columns) only");
    if (!known.contains(key.str())) k.fail(key.str(), "is not a key of [array]");
  }
  layout::ShapedLayout s;
  // Parsed before the layout and base keys, because read_base tests s.outline to decide on rows
  // and columns.
  if (k.has("outline")) {
    try {
      s.outline = layout::parse_outline(k.text("outline", std::nullopt));
    } catch (const files::RequestError& e) {
      k.fail("outline", e.what());
    }
  }
  // Sets s.kind, which read_base depends on.
  read_layout(k, s);
  read_base(k, s);
  s.thinning = selection(k, "thinning", "thinning_share", "thinning_seed");
  s.failed = selection(k, "failed", "failed_share", "failed_seed");
  if (k.has("circular_taper")) {
    try {
      s.circular_taper = layout::parse_circular_taper(k.text("circular_taper", std::nullopt));
    } catch (const files::RequestError& e) {
      k.fail("circular_taper", e.what());
    }
    // The sunflower, random and positions layouts pass without an outline; only a lattice needs
    // one here.
    if (s.kind == layout::LayoutKind::lattice && !s.outline)
      k.fail("circular_taper", "runs over an outline: give the lattice an outline");
    k.refuse_each({"taper_x", "taper_y"}, "does not go with circular_taper: the array has one taper");
  }
  ArraySource a;
  // The base is copied out before s is moved from; the builder takes the frequency from the copy
  // inside the shape.
  a.lattice = s.base;
  a.shape = std::move(s);
  return a;
}

std::optional<files::ArrayFile> build_shaped_array(const ArraySource& source, const std::string& study_file) {
  // An element table named by [array] file: any number of elements.
  if (source.file && files::is_element_table(*source.file)) return files::open_element_table(*source.file);
  if (!source.shape) return std::nullopt;
  std::vector<layout::PlacedElement> placed;
  try {
    placed = layout::build_shaped(*source.shape);
  } catch (const files::RequestError& e) {
    // The study file is put in front of the message, since the layout code reports only its own
    // reason; a DataError is laid to positions_file.
    throw StudyError(study_file + ": [array]: " + e.what());
  } catch (const files::DataError& e) {
    throw StudyError(study_file + ": [array] positions_file: " + e.what());
  }
  std::vector<files::ArrayElement> elements;
  elements.reserve(placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const files::ArrayElement& e = placed[i].element;
    // Written as a negated "within the limit", so a NaN coordinate fails too. All elements are
    // checked before the array is made, and the message counts them from 1.
    if (!(std::fabs(e.x) <= capacity::kLargestPositionRadians && std::fabs(e.y) <= capacity::kLargestPositionRadians &&
          std::fabs(e.z) <= capacity::kLargestPositionRadians))
      throw StudyError(study_file + ": [array]: element " + std::to_string(i + 1) + " (" + placed[i].origin +
                       ") lies beyond " + files::value_text(capacity::kLargestPositionRadians) + " radians of phase");
  }
  for (const layout::PlacedElement& p : placed) elements.push_back(p.element);
  return files::ArrayFile::in_memory("layout of " + study_file, static_cast<float>(source.shape->base.frequency_ghz),
                                     elements);
}

}  // namespace study
