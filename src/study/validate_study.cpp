// study::validate: every rule of the table and every combination, over a whole Study,
// named by the study file's keys. The study file's reader refuses the same values as it
// reads them (with the value as written); a Study made by another front end is checked
// here before it runs.

#include <cmath>

#include "study/study.hpp"
#include "study/substrate_keys.hpp"
#include "study/validate.hpp"

namespace study {
namespace {

// Gathers refusals in the order they are found and does not stop at the first, so one pass can
// report everything wrong with a study. Each method pairs a test with the study file's key and
// adds nothing when the value is taken.
class Checks {
 public:
  void value(Quantity q, double v, std::string_view key) {
    if (const Refusal why = refusal(q, v)) add(key, *why);
  }
  void refused(const Refusal& why, std::string_view key) {
    if (why) add(key, *why);
  }
  // Copies the key into a string, so callers may pass a view of a temporary.
  void add(std::string_view key, std::string sentence) { found_.push_back({std::string(key), std::move(sentence)}); }
  // The order matters: the count is worked out only from finite numbers, and a count below 1 is
  // caught here because cut_points_refusal looks only at the upper limit. At most one refusal is
  // added for a range.
  void range(const pattern::SurveyRange& r, std::string_view key) {
    if (!std::isfinite(r.start) || !std::isfinite(r.stop) || !std::isfinite(r.step))
      add(key, "must be [start, stop, step] of finite numbers");
    else if (pattern::range_count(r) < 1) add(key, "gives no values (the step leads away from stop, or is 0)");
    else refused(cut_points_refusal(pattern::range_count(r)), key);
  }
  void reference(const numeric::Complex& y, std::string_view key) { refused(admittance_refusal(y.re, y.im), key); }
  // Moves the list out, so it is called once, after the last check.
  std::vector<StudyRefusal> take() { return std::move(found_); }

 private:
  std::vector<StudyRefusal> found_;
};

// With a matrix or array file named, the lattice values are not checked, since they describe an
// array that is not being made.
void check_array(const ArraySource& a, Checks& c) {
  if (a.file) return;
  const layout::LatticeLayout& l = a.lattice;
  c.value(Quantity::frequency, l.frequency_ghz, "[array] frequency_ghz");
  c.value(Quantity::length, l.dx, "[array] dx");
  c.value(Quantity::length, l.dy, "[array] dy");
  c.value(Quantity::jitter, a.jitter, "[array] jitter");
  c.value(Quantity::seed, a.seed, "[array] seed");
}

void check_element(const Element& e, Checks& c) {
  c.value(Quantity::length, e.length, "[element] length");
  const coupling::ElementModel& model = coupling::element_model(e.model);
  // A model with a width needs one above 0. For a square patch, 0 means that no width was given,
  // and any other value is refused rather than ignored.
  if (model.has_width) c.value(Quantity::length, e.width, "[element] width");
  else if (e.width != 0.0f) c.add("[element] width", std::string(model.description) + "'s patch is square: give no width");
  c.value(Quantity::points_per_edge, e.points_per_edge, "[element] points_per_edge");
  c.value(Quantity::edge_ratio_db, e.ratio_db, "[element] ratio_db");
  c.value(Quantity::normalised_frequency, e.fnorm, "[element] normalised_frequency");
}

// The patch in ohms and the band: each value by its rule, and the feed short of the
// patch's centre (the geometry of a designed patch is checked where it is made).
void check_band(const Study& s, Checks& c) {
  // Every frequency is tested, so several out of range give several refusals.
  for (double f : s.frequency.ghz) c.value(Quantity::operating_frequency, f, "[frequency] ghz");
  for (std::size_t i = 1; i < s.frequency.ghz.size(); ++i)
    if (!(s.frequency.ghz[i] > s.frequency.ghz[i - 1])) {
      // Equal neighbours are refused too: 9, 10, 10 fails at the third. Written as not greater,
      // the test also catches NaN. The break reports the fault of order once, however many pairs
      // have it.
      c.add("[frequency] ghz", "the frequencies must rise");
      break;
    }
  c.value(Quantity::band_anchors, s.frequency.anchors, "[frequency] anchors");
  if (s.steering.design_ghz) c.value(Quantity::operating_frequency, *s.steering.design_ghz, "[steering] design_ghz");
  // Independent of the range test above, so a design frequency out of range with another device
  // gives two refusals.
  if (s.steering.design_ghz && s.steering.device != array::SteeringDevice::phase_shifters)
    c.add("[steering] design_ghz", "is the phase shifters' design frequency: give it with device = \"phase_shifters\"");
  // A list of frequencies needs a matrix filled anew at each one, so a source other than fill is
  // refused.
  if (!s.frequency.ghz.empty() && s.source.kind != MatrixSource::Kind::fill)
    c.add("[frequency]", "runs a fill at each frequency: the programs' matrix file, or none, holds one");
  // One refusal covers both keys; with both given, save is the one named.
  if (!s.frequency.ghz.empty() && (s.matrix.save || s.matrix.load))
    c.add(s.matrix.save ? "[matrix] save" : "[matrix] load", "holds one frequency's factors: a study over [frequency] takes none");
  // The checks above hold for every study; those below apply only when the element is given as a
  // patch in ohms. Most of them refuse combinations with other tables that this patch's solution
  // does not take.
  const std::optional<PatchInOhms>& p = s.element.patch;
  if (!p) return;
  if (!s.scan.coupled) c.add("[scan] coupled", "= false: the patch in ohms is solved with its coupling");
  if (s.substrate)
    c.add("[substrate]", "the patch in ohms couples through free space over its ground plane ([element.patch] "
                         "eps_r and height_mm make its cavity); the slab's surface waves are not in its network yet");
  // Only the two paths named here are refused; any other setting of path passes.
  if (s.solver.path == SolverKeys::Path::structured || s.solver.path == SolverKeys::Path::compressed)
    c.add("[solver] path", "the patch in ohms is solved on the dense path");
  if (s.source.kind != MatrixSource::Kind::fill || s.matrix.save || s.matrix.load)
    c.add("[element.patch]", "makes its own network at each frequency: no matrix file, factors file or uncoupled source");
  constexpr std::string_view kWhere = "[element.patch] ";
  // Builds the full key as a temporary string. It lives until the call it is passed to has ended,
  // and add() copies it by then.
  const auto key = [&](const char* k) { return std::string(kWhere) + k; };
  c.value(Quantity::patch_permittivity, p->eps_r, key("eps_r"));
  c.value(Quantity::patch_dimension, p->height_mm, key("height_mm"));
  c.value(Quantity::patch_loss_tangent, p->tan_delta, key("tan_delta"));
  // Conductivity is optional: it is checked only when given, and must then be above 0.
  if (p->conductivity) c.value(Quantity::patch_conductivity, *p->conductivity, key("conductivity"));
  // With a design frequency, width and length are left alone here, since they are to be worked out
  // from it; without one, both must be given and above 0, so a value left at 0 is refused.
  if (p->design_ghz) {
    c.value(Quantity::operating_frequency, *p->design_ghz, key("design_ghz"));
  } else {
    c.value(Quantity::patch_dimension, p->width_mm, key("width_mm"));
    c.value(Quantity::patch_dimension, p->length_mm, key("length_mm"));
  }
  // 0 is taken, unlike for the other patch dimensions: it puts the feed on the radiating edge
  // itself.
  c.value(Quantity::feed_position, p->feed_mm, key("feed_mm"));
  // The radius means something only for a patch with a probe, so without one its value is not
  // looked at.
  if (p->probe) c.value(Quantity::patch_dimension, p->probe_radius_mm, key("probe_radius_mm"));
  c.value(Quantity::port_impedance, p->port_ohm, key("port_ohm"));
}

void check_substrate(const std::optional<Substrate>& s, Checks& c) {
  if (!s) return;
  c.value(Quantity::permittivity, s->permittivity, "[substrate] permittivity");
  c.value(Quantity::length, s->thickness, "[substrate] thickness");
  c.value(Quantity::loss_tangent, s->loss_tangent, "[substrate] loss_tangent");
  // Limited to values the table's rule has just taken, so that one value is not refused twice:
  // 0.02 gets only this sentence, 1.5 only the rule's.
  if (s->loss_tangent > 0.0 && s->loss_tangent < 1.0)
    c.add("[substrate] loss_tangent", "must be 0 for now: the finite array's coupling through the slab is for a "
                                      "lossless slab (the element's own dielectric loss needs the patch's cavity)");
  // Converts a length of 1 just to learn whether the unit's name is known; the result itself is
  // not used.
  if (!substrate_unit_metres(s->unit, 1.0)) c.add("[substrate] unit", "must be " + std::string(kSubstrateUnitNames));
}

void check_scan(const Scan& s, Checks& c) {
  if (s.directions.empty()) c.add("[scan]", "gives no scan direction (directions, or theta and phi ranges)");
  for (const ScanDirection& d : s.directions) {
    // Phi may be any finite angle, while theta must also lie within 90 degrees of the normal.
    // Testing for finite numbers first keeps NaN out of the sentence about the hemisphere. Each
    // bad direction adds a refusal under the same key.
    if (!std::isfinite(d.theta) || !std::isfinite(d.phi)) c.add("[scan] directions", "every direction must be [theta, phi] in degrees");
    else c.refused(scan_theta_refusal(d.theta), "[scan] directions");
  }
  c.value(Quantity::phase_bits, s.phase_bits, "[scan] phase_bits");
}

// Each cut and survey is checked separately. All of them share one key, so the refusal does not
// say which entry of the list it came from.
void check_patterns(const Analyses& a, Checks& c) {
  for (const Cut& cut : a.cuts) {
    c.range(cut.range, "[[analyses.cuts]] range");
    c.value(Quantity::output_code, cut.code, "[[analyses.cuts]] code");
  }
  for (const Survey& s : a.surveys) {
    c.range(s.inner, "[[analyses.surveys]] inner");
    c.range(s.outer, "[[analyses.surveys]] outer");
    c.value(Quantity::output_code, s.code, "[[analyses.surveys]] code");
  }
  if (const auto& w = a.admittance_sweep) c.range(w->theta, "[analyses.admittance_sweep] theta");
  if (const auto& e = a.embedded_patterns) {
    c.range(e->theta, "[analyses.embedded_patterns] theta");
    c.value(Quantity::output_code, e->code, "[analyses.embedded_patterns] code");
  }
}

void check_array_analyses(const Analyses& a, Checks& c) {
  if (const auto& r = a.active_reflection) {
    // The reference value is tested only when it was given as a number; for the other kinds it is
    // not looked at.
    if (r->reference.kind == ReflectionReference::Kind::given)
      c.reference(r->reference.value, "[analyses.active_reflection] reference");
    // The summary already takes in every element, so a list beside it would have no effect and is
    // refused.
    if (r->summary && !r->elements.empty())
      c.add("[analyses.active_reflection] elements", "the summary covers every element: give elements only with summary = false");
  }
  if (const auto& b = a.beam_figures; b && b->reference) c.reference(*b->reference, "[analyses.beam_figures] reference");
  if (const auto& m = a.monte_carlo) {
    constexpr std::string_view kWhere = "[analyses.monte_carlo] ";
    c.value(Quantity::trials, m->trials, std::string(kWhere) + "trials");
    c.value(Quantity::failed_share, m->failed_share, std::string(kWhere) + "failed_share");
    c.value(Quantity::standard_deviation, m->amplitude_sd_db, std::string(kWhere) + "amplitude_sd_db");
    c.value(Quantity::standard_deviation, m->phase_sd_deg, std::string(kWhere) + "phase_sd_deg");
    // The rule's largest seed is 2147483647, far below 2^53, so the conversion to double is exact
    // for every seed it takes.
    c.value(Quantity::seed, static_cast<double>(m->seed), std::string(kWhere) + "seed");
  }
  if (const auto& i = a.infinite_array) {
    c.value(Quantity::window, i->window, "[analyses.infinite_array] window");
    // 0 means that no map is asked for and skips the rule, whose lowest value is 3; 1 and 2 are
    // therefore refused.
    if (i->map != 0) c.value(Quantity::map_grid, i->map, "[analyses.infinite_array] map");
    if (i->reference) c.reference(*i->reference, "[analyses.infinite_array] reference");
  }
}

}  // namespace

// The order of the calls is the order of the result, and validate() shows only the first entry, so
// moving a check can change which message a user sees. Nothing is thrown for a bad value here,
// which lets a caller list all refusals at once.
std::vector<StudyRefusal> refusals(const Study& s) {
  Checks c;
  check_array(s.array, c);
  check_element(s.element, c);
  check_substrate(s.substrate, c);
  if (s.substrate && s.analyses.infinite_array)
    c.add("[analyses.infinite_array]", "is the infinite array in free space, not on the study's [substrate]: the "
                                       "infinite array on a slab is Python's _engine.infinite_array_slab for now");
  check_scan(s.scan, c);
  check_band(s, c);
  check_patterns(s.analyses, c);
  check_array_analyses(s.analyses, c);
  // Saving and loading in one study is refused whatever the two names are.
  if (s.matrix.save && s.matrix.load) c.add("[matrix] save", "and load name two files: a loaded matrix is saved already");
  c.value(Quantity::residual, s.solver.residual, "[solver] residual");
  c.value(Quantity::max_iterations, s.solver.max_iterations, "[solver] max_iterations");
  c.value(Quantity::compression_tolerance, s.solver.tolerance, "[solver] tolerance");
  c.value(Quantity::threads, s.threads, "threads");
  return c.take();
}

// Runs all the checks even though it reports one. Trials of 0 give the study's file name, then
// "[analyses.monte_carlo] trials: must be 1 to 1000000". A return without a throw means that no
// check found anything.
void validate(const Study& s) {
  const std::vector<StudyRefusal> found = refusals(s);
  if (!found.empty()) throw StudyError(s.file + ": " + found.front().key + ": " + found.front().sentence);
}

}  // namespace study
