/*
 * Holds one table row for each key a study file may carry and turns those rows into text, up to a
 * whole Markdown page. A row's default comes either from a function that reads a default-made
 * study or from fixed wording, and its bound either from the shared rule of a quantity or from
 * fixed wording. The rows written here are joined once, on first use, with the rows the analysis
 * modules bring, and the joined list is what callers see. The page writer walks that list in order
 * and opens a new section where the table name changes, so the order of the rows is the order of
 * the page.
 */
#include "study/study_keys.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include <vector>

#include "study/analyses/registry.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"

namespace study {

namespace key_text {
// Nine significant digits hide the binary tail of a double, so 0.1 gives 0.1 and not
// 0.10000000000000001, and %g drops trailing zeros, so 2.0 gives 2. Integer settings pass through
// here as doubles too: 1048576 comes out whole, but a value of more than nine digits is rounded,
// 1234567890 giving 1.23456789e+09.
std::string number(double v) {
  // The longest finite result is a sign, nine digits, a point and an exponent such as e-308: 16
  // characters and the closing null, so 32 leaves room. Raising the precision in the format eats
  // into that margin.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}
// Puts the quotes round a string default so that it reads as it would be typed in a study file.
// Nothing inside the text is escaped: a quote or backslash in it passes through as it stands.
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
// Spells the value as the words a study file uses; streaming or std::to_string would give 1 or 0.
std::string boolean(bool b) { return b ? "true" : "false"; }
// Keeps the order of the "[start, stop, step]" type named in the table: start -60, stop 60 and
// step 0.5 give [-60, 60, 0.5].
std::string range(const pattern::SurveyRange& r) {
  return "[" + number(r.start) + ", " + number(r.stop) + ", " + number(r.step) + "]";
}
}  // namespace key_text

namespace {

using defaults::name_of;
using namespace key_text;

// Builds the default of the output formats as a list, from the separate on/off flags of the
// default study. With only csv and svg on, the text grows from "csv" to "csv", "svg" and returns
// as ["csv", "svg"]; with no flag on it is []. Used directly as the function of the formats row,
// so it takes no arguments.
std::string formats() {
  const Outputs& o = defaults::study().outputs;
  std::string text;
  // The first entry spells out std::pair because the type of the whole list is deduced from it;
  // the braced entries after it cannot be deduced alone. The order here, not that of the flags in
  // Outputs, is the order printed, and it matches the names listed in the formats row. A new
  // format needs an entry in both places.
  for (const auto& [on, name] : {std::pair{o.csv, "csv"}, {o.npy, "npy"}, {o.report, "report"}, {o.svg, "svg"},
                                 {o.touchstone, "touchstone"}})
    if (on) text += (text.empty() ? "" : ", ") + quoted(name);
  return "[" + text + "]";
}
// Short name for the default study in the rows below. The rows hold functions, so a default is
// read when its text is asked for, not when the table is built, and a changed default shows
// without an edit here. That does not hold for the rows with a literal in their function (feed,
// device, the substrate's loss_tangent) or with fixed wording (thinning_seed's 1, network_check's
// true): those must be kept in step by hand.
const Study& made() { return defaults::study(); }

using Q = Quantity;
// Marks a row whose bound is plain wording. The rows below are filled by position: table, key,
// type, default function, default wording, quantity, bound wording, meaning. Neighbouring texts,
// such as the bound wording and the meaning, can be swapped without a compile error. A row with a
// quantity leaves the bound wording empty, and a row with a default function leaves the default
// wording empty, since the function and the quantity win. Rows of one table must stand together,
// or the page opens a second section for it.
constexpr std::optional<Quantity> kNoRule = std::nullopt;

// clang-format off
const std::array kKeys = {
  StudyKey{"", "threads", "integer", [] { return number(made().threads); }, "", Q::threads, "", "threads of the fill, the solves and the patterns; 0: every core"},

  StudyKey{"[array]", "file", "string", nullptr, "none: a lattice", kNoRule, "", "an array definition file, relative to the study file's folder; else the lattice keys below"},
  StudyKey{"[array]", "rows", "integer", nullptr, "required for a lattice", kNoRule, "1 to 1048576", "rows of the lattice, along y"},
  StudyKey{"[array]", "columns", "integer", nullptr, "required for a lattice", kNoRule, "1 to 1048576", "columns of the lattice, along x"},
  StudyKey{"[array]", "dx", "real", [] { return number(made().array.lattice.dx); }, "", Q::length, "", "column spacing, in the array's unit"},
  StudyKey{"[array]", "dy", "real", [] { return number(made().array.lattice.dy); }, "", Q::length, "", "row spacing, in the array's unit"},
  StudyKey{"[array]", "z", "real", [] { return number(made().array.lattice.z); }, "", kNoRule, "finite", "height of every element, in the array's unit"},
  StudyKey{"[array]", "unit", "string", [] { return quoted(layout::unit_name(made().array.lattice.unit)); }, "", kNoRule, "lambda, rad, m, cm, mm or in", "unit of dx, dy and z"},
  StudyKey{"[array]", "frequency_ghz", "real", nullptr, "required for a lattice", Q::frequency, "", "the array's file frequency, GHz"},
  StudyKey{"[array]", "triangular", "boolean", [] { return boolean(made().array.lattice.triangular); }, "", kNoRule, "", "every other row shifted by half a column"},
  StudyKey{"[array]", "taper_x", "string", nullptr, "uniform", kNoRule, "uniform, cosine:PEDESTAL_DB, taylor:SLL:NBAR, chebyshev:SLL", "amplitude taper along x"},
  StudyKey{"[array]", "taper_y", "string", nullptr, "uniform", kNoRule, "as taper_x", "amplitude taper along y"},
  StudyKey{"[array]", "jitter", "real", [] { return number(made().array.jitter); }, "", Q::jitter, "", "every element moved at random by up to this share of dx and dy"},
  StudyKey{"[array]", "seed", "integer", [] { return number(made().array.seed); }, "", Q::seed, "", "of the random displacements (jitter), or of the random layout"},
  StudyKey{"[array]", "outline", "string", nullptr, "none: rows x columns", kNoRule, "circle:R, ellipse:A:B, hexagon:R[:ANGLE_DEG], polygon:X1,Y1;X2,Y2;X3,Y3[;...]", "an outline cutting the lattice (docs/shapes.md); no rows or columns with it"},
  StudyKey{"[array]", "layout", "string", nullptr, "lattice (positions with positions_file)", kNoRule, "lattice, sunflower, random or positions", "how the elements are placed"},
  StudyKey{"[array]", "elements", "integer", nullptr, "required for sunflower and random", kNoRule, "1 or more", "elements of a sunflower or random layout"},
  StudyKey{"[array]", "spacing", "real", nullptr, "required for sunflower", kNoRule, "above 0", "the sunflower's mean spacing, in the array's unit"},
  StudyKey{"[array]", "radius", "real", nullptr, "required for random", kNoRule, "above 0", "radius of the random layout's disc, in the array's unit"},
  StudyKey{"[array]", "min_spacing", "real", nullptr, "0", kNoRule, "0 or more", "the random layout's least distance between elements"},
  StudyKey{"[array]", "positions_file", "string", nullptr, "none", kNoRule, "", "x, y of every element, a text table or a .npy (N, 2) array, relative to the study file's folder"},
  StudyKey{"[array]", "thinning", "list or string", nullptr, "none", kNoRule, "site numbers from 1, as [3, 17] or \"3,17,40-52\"", "sites left empty"},
  StudyKey{"[array]", "thinning_share", "real", nullptr, "0", kNoRule, "0 to 1", "a further share of the sites left empty at random"},
  StudyKey{"[array]", "thinning_seed", "integer", nullptr, "1", kNoRule, "0 or more", "of the random thinning"},
  StudyKey{"[array]", "failed", "list or string", nullptr, "none", kNoRule, "element numbers from 1, as thinning", "elements kept in place but unfed"},
  StudyKey{"[array]", "failed_share", "real", nullptr, "0", kNoRule, "0 to 1", "a further share of the elements failed at random"},
  StudyKey{"[array]", "failed_seed", "integer", nullptr, "1", kNoRule, "0 or more", "of the random failures"},
  StudyKey{"[array]", "circular_taper", "string", nullptr, "none", kNoRule, "circular_taylor:SLL_DB[:NBAR]", "an amplitude taper over the outline's radius"},

  StudyKey{"[element]", "model", "string", nullptr, "required", kNoRule, "edge_pair (also veskan) or rect_patch (also vorkan)", "the element model: veskan's square patch or vorkan's rectangular one"},
  StudyKey{"[element]", "length", "real", nullptr, "required", Q::length, "", "effective patch length, in the element's unit"},
  StudyKey{"[element]", "width", "real", nullptr, "required for rect_patch; refused for edge_pair", Q::length, "", "effective patch width, in the element's unit"},
  StudyKey{"[element]", "unit", "string", nullptr, "required", kNoRule, "in, ft, cm or m", "unit of length and width"},
  StudyKey{"[element]", "pol", "real", [] { return number(made().element.pol); }, "", kNoRule, "0, -1, +1 or 2", "polarisation: 0 linear, -1 RHC, +1 LHC, 2 H-plane"},
  StudyKey{"[element]", "points_per_edge", "integer", [] { return number(made().element.points_per_edge); }, "", Q::points_per_edge, "", "points in each edge integral of the element model"},
  StudyKey{"[element]", "ratio_db", "real", [] { return number(made().element.ratio_db); }, "", Q::edge_ratio_db, "", "ratio of the currents on opposite edges, dB"},
  StudyKey{"[element]", "normalised_frequency", "real", [] { return number(made().element.fnorm); }, "", Q::normalised_frequency, "", "operating frequency over the array's file frequency (FNORM)"},
  StudyKey{"[element]", "self_conductance", "string", [] { return quoted(name_of(kSelfConductances, made().element.conductance)); }, "", kNoRule, "radiated, programs (also closed_form)", "radiated: each element's self conductance is the power its sampled edge currents radiate (power-consistent, a passive network); programs: the models' closed form, veskan's and vorkan's figures"},

  StudyKey{"[element]", "patch", "table", nullptr, "none", kNoRule, "", "the element as a real patch in ohms ([element.patch]); its geometry takes the place of length, width and unit"},
  StudyKey{"[element.patch]", "eps_r", "real", [] { return number(PatchInOhms{}.eps_r); }, "", Q::patch_permittivity, "", "the substrate's relative permittivity"},
  StudyKey{"[element.patch]", "height_mm", "real", [] { return number(PatchInOhms{}.height_mm); }, "", Q::patch_dimension, "", "the substrate's height h, mm"},
  StudyKey{"[element.patch]", "tan_delta", "real", [] { return number(PatchInOhms{}.tan_delta); }, "", Q::patch_loss_tangent, "", "the substrate's loss tangent"},
  StudyKey{"[element.patch]", "conductivity", "real", nullptr, "none: perfect conductors", Q::patch_conductivity, "", "the conductors' conductivity, S/m (copper 5.8e7)"},
  StudyKey{"[element.patch]", "design_ghz", "real", nullptr, "none: width_mm and length_mm", Q::operating_frequency, "", "design the patch for a resonance here (the transmission-line model's W and L)"},
  StudyKey{"[element.patch]", "width_mm", "real", nullptr, "required without design_ghz", Q::patch_dimension, "", "the patch's width W (its radiating edges), mm"},
  StudyKey{"[element.patch]", "length_mm", "real", nullptr, "required without design_ghz", Q::patch_dimension, "", "the patch's length L (between its radiating edges), mm"},
  StudyKey{"[element.patch]", "feed", "string", [] { return quoted("inset"); }, "", kNoRule, "inset or probe", "how the patch is fed"},
  StudyKey{"[element.patch]", "feed_mm", "real", [] { return number(PatchInOhms{}.feed_mm); }, "", Q::feed_position, "", "the feed's distance from the radiating edge, mm, short of L/2"},
  StudyKey{"[element.patch]", "probe_radius_mm", "real", [] { return number(PatchInOhms{}.probe_radius_mm); }, "", Q::patch_dimension, "", "the probe's radius (feed = \"probe\"), mm"},
  StudyKey{"[element.patch]", "port_ohm", "real", [] { return number(PatchInOhms{}.port_ohm); }, "", Q::port_impedance, "", "every port's reference impedance: S, Gamma and VSWR are against it"},

  StudyKey{"[frequency]", "ghz", "list of reals", nullptr, "none: the operating frequency alone", Q::operating_frequency, "", "the frequencies the study runs at, GHz, rising"},
  StudyKey{"[frequency]", "start_ghz", "real", nullptr, "none (instead of ghz)", Q::operating_frequency, "", "the first of `points` evenly spaced frequencies, GHz"},
  StudyKey{"[frequency]", "stop_ghz", "real", nullptr, "none (with start_ghz)", Q::operating_frequency, "", "the last of them, GHz"},
  StudyKey{"[frequency]", "points", "integer", nullptr, "none (with start_ghz)", Q::frequency_points, "", "how many"},
  StudyKey{"[frequency]", "anchors", "integer", [] { return number(made().frequency.anchors); }, "", Q::band_anchors, "", "fills the patch's coupling is interpolated between across the band; 0: as the band's width needs (2 to 2 %, 3 to 10 %, 4 to 40 %, 6 to 60 %, else 8)"},

  StudyKey{"[steering]", "device", "string", [] { return quoted("true_time_delay"); }, "", kNoRule, "true_time_delay or phase_shifters", "how the steering phase is made: a delay (the beam stays put over the band) or phase shifters (the beam squints)"},
  StudyKey{"[steering]", "design_ghz", "real", nullptr, "the operating frequency", Q::operating_frequency, "", "the frequency the phase shifters are set at"},
  StudyKey{"[substrate]", "permittivity", "real", nullptr, "required (no [substrate]: the bare ground plane)", Q::permittivity, "", "relative permittivity of the grounded slab the patches stand on"},
  StudyKey{"[substrate]", "thickness", "real", nullptr, "required", Q::length, "", "the slab's thickness, in its unit; up to a quarter of the wavelength in the dielectric"},
  StudyKey{"[substrate]", "unit", "string", nullptr, "required", kNoRule, "mm, cm, m, in, mil or lambda", "unit of the thickness (lambda: the operating frequency's free-space wavelength)"},
  StudyKey{"[substrate]", "loss_tangent", "real", [] { return number(0.0); }, "", Q::loss_tangent, "", "the slab's loss tangent; the finite array's fill takes 0 for now"},

  StudyKey{"[scan]", "directions", "list of [theta, phi]", nullptr, "none", kNoRule, "theta -90 to 90 degrees", "scan directions, degrees, before the grid"},
  StudyKey{"[scan]", "theta", "[start, stop, step]", nullptr, "none", kNoRule, "with phi", "theta of a grid of scan directions (theta fastest), degrees"},
  StudyKey{"[scan]", "phi", "[start, stop, step]", nullptr, "none", kNoRule, "with theta", "phi of the grid, degrees"},
  StudyKey{"[scan]", "phase_bits", "integer", [] { return number(made().scan.phase_bits); }, "", Q::phase_bits, "", "bits of the phase shifters; 0: ideal phases"},
  StudyKey{"[scan]", "coupled", "boolean", [] { return boolean(made().scan.coupled); }, "", kNoRule, "", "solve with the mutual coupling; false: the free excitation"},

  StudyKey{"[analyses]", "currents", "boolean", [] { return boolean(made().analyses.currents); }, "", kNoRule, "", "write each direction's element currents"},
  StudyKey{"[analyses]", "efficiency", "string", [] { return quoted(name_of(kEfficiencyModes, made().analyses.efficiency_mode)); }, "", kNoRule, "none, uniform or tapered", "the programs' coupled-efficiency mode (EFFMODE)"},
  StudyKey{"[analyses]", "cuts", "list of tables", nullptr, "none", kNoRule, "", "principal cuts: [[analyses.cuts]]"},
  StudyKey{"[analyses]", "surveys", "list of tables", nullptr, "none", kNoRule, "", "pattern surveys: [[analyses.surveys]]"},
  StudyKey{"[analyses]", "admittance_sweep", "table", nullptr, "none", kNoRule, "", "active admittance of one element against theta"},
  StudyKey{"[analyses]", "active_reflection", "table", nullptr, "none", kNoRule, "", "Gamma of the elements against scan"},
  StudyKey{"[analyses]", "embedded_patterns", "table", nullptr, "none", kNoRule, "", "embedded element patterns in a great-circle cut"},
  StudyKey{"[analyses]", "beam_figures", "table", nullptr, "none", kNoRule, "", "directivity, realized gain, beamwidths, sidelobes, grating lobes"},
  StudyKey{"[analyses]", "monte_carlo", "table", nullptr, "none", kNoRule, "", "trials of failed elements and random excitation errors"},
  StudyKey{"[analyses]", "infinite_array", "table", nullptr, "none", kNoRule, "", "an element of the infinite array on the study's lattice"},
  StudyKey{"[analyses]", "network_check", "boolean", nullptr, "true", kNoRule, "", "check the passivity of the array's network and its power against the far field's"},

  StudyKey{"[[analyses.cuts]]", "type", "string", nullptr, "required", kNoRule, "conical or great_circle", "conical: theta fixed, phi stepped; great_circle: phi fixed, theta stepped"},
  StudyKey{"[[analyses.cuts]]", "fixed", "real", nullptr, "required", kNoRule, "finite", "the fixed angle, degrees"},
  StudyKey{"[[analyses.cuts]]", "range", "[start, stop, step]", nullptr, "required", kNoRule, "1 to 2401 angles", "the stepped angle, degrees"},
  StudyKey{"[[analyses.cuts]]", "code", "integer", [] { return number(defaults::cut().code); }, "", Q::output_code, "", "the output: 1 E theta .. 9 power"},
  StudyKey{"[[analyses.cuts]]", "directions", "list", nullptr, "every scan direction", kNoRule, "numbers from 1 or [theta, phi]", "the scan directions it is computed for"},

  StudyKey{"[[analyses.surveys]]", "kind", "string", nullptr, "required", kNoRule, "conic, great_circle, az_over_el, el_over_az, az_and_el or uv", "the grid of the survey"},
  StudyKey{"[[analyses.surveys]]", "inner", "[start, stop, step]", nullptr, "required", kNoRule, "", "the inner coordinate (degrees, or u)"},
  StudyKey{"[[analyses.surveys]]", "outer", "[start, stop, step]", nullptr, "required", kNoRule, "", "the outer coordinate (degrees, or v)"},
  StudyKey{"[[analyses.surveys]]", "code", "integer", [] { return number(defaults::survey().code); }, "", Q::output_code, "", "the output: 1 E theta .. 9 power"},
  StudyKey{"[[analyses.surveys]]", "labels", "boolean", [] { return boolean(defaults::survey().labels); }, "", kNoRule, "", "the pattern file opens with a header line naming its columns"},
  StudyKey{"[[analyses.surveys]]", "directions", "list", nullptr, "every scan direction", kNoRule, "numbers from 1 or [theta, phi]", "the scan directions it is computed for"},

  StudyKey{"[analyses.beam_figures]", "element", "string", [] { return quoted(name_of(kElementPatterns, defaults::beam_figures().element)); }, "", kNoRule, "model, isotropic or cosine", "the element pattern radiated"},
  StudyKey{"[analyses.beam_figures]", "sidelobe_map", "boolean", [] { return boolean(defaults::beam_figures().sidelobe_map); }, "", kNoRule, "", "search the whole hemisphere for the peak sidelobe"},
  StudyKey{"[analyses.beam_figures]", "directions", "list", nullptr, "every scan direction", kNoRule, "numbers from 1 or [theta, phi]", "the scan directions they are computed for"},
  StudyKey{"[analyses.beam_figures]", "reference", "string or [G, B]", nullptr, "the active reflection's, else isolated", kNoRule, "isolated, broadside or an admittance (finite, not 0)", "the source admittance behind the ports for the realized gain"},

  StudyKey{"[output]", "folder", "string", [] { return quoted(made().outputs.folder); }, "", kNoRule, "", "the output folder, relative to the study file's folder"},
  StudyKey{"[output]", "formats", "list of strings", formats, "", kNoRule, "csv, npy, report, svg, touchstone", "what is written: CSV tables, NumPy arrays, the programs' report layout (study.txt), SVG pictures, the array's N-port as S-parameters (network.s<N>p; with [element.patch], in ohms over the band, one file)"},

  StudyKey{"[matrix]", "save", "string", nullptr, "none", kNoRule, "", "save the factorised matrix to this file"},
  StudyKey{"[matrix]", "load", "string", nullptr, "none", kNoRule, "", "load a factorised matrix saved by a study of the same array and element"},

  StudyKey{"[solver]", "path", "string", nullptr, "auto", kNoRule, "auto, dense, structured or compressed", "how the coupled currents are solved"},
  StudyKey{"[solver]", "residual", "real", [] { return number(made().solver.residual); }, "", Q::residual, "", "|b - Y x| / |b| the structured path reaches"},
  StudyKey{"[solver]", "max_iterations", "integer", [] { return number(made().solver.max_iterations); }, "", Q::max_iterations, "", "products with Y per direction on the structured path"},
  StudyKey{"[solver]", "tolerance", "real", [] { return number(made().solver.tolerance); }, "", Q::compression_tolerance, "", "the compressed path's far blocks, each to this share of its own norm or of its share of the matrix's: the currents agree with the dense solve to about ten times it"},
  StudyKey{"[solver]", "accept_unconverged", "boolean", [] { return boolean(made().solver.accept_unconverged); }, "", kNoRule, "", "a solve short of the residual ends arraystudy with status 0 (its outputs marked) instead of 3"},
};
// clang-format on

// Every row: those above, with the tables of the analyses' modules after the last of the
// scan pipeline's analysis tables ([analyses.beam_figures]).
std::vector<StudyKey> every_key() {
  // A copy is needed because the array is constant and of fixed size, while the modules' rows have
  // to go into its middle.
  std::vector<StudyKey> keys(kKeys.begin(), kKeys.end());
  // Two prefixes are tested because the tables that may be repeated, such as [[analyses.cuts]],
  // open with two brackets and would not match the first. The closing bracket is left out so that
  // both [analyses] and [analyses.beam_figures] match.
  const auto is_analysis = [](const StudyKey& k) {
    return k.table.starts_with("[analyses") || k.table.starts_with("[[analyses");
  };
  // Searching from the back finds the last analysis row in one pass, wherever the tables before it
  // end.
  const auto last = std::find_if(keys.rbegin(), keys.rend(), is_analysis);
  // The base of a reverse iterator points one past the element it refers to: if the last analysis
  // row has index 6, this gives index 7, the place to insert after it. With no analysis row,
  // base() would be the beginning and the modules' rows would land ahead of the top-level keys, so
  // that case takes the end instead.
  auto at = last == keys.rend() ? keys.end() : last.base();
  // A module without a keys function adds nothing. insert returns the first inserted row, and
  // adding the row count moves past the block, so modules appear in registry order: three rows put
  // in at 7 leave the next module starting at 10. The position must be taken from insert's result,
  // as growing the vector can invalidate the old one. keys() is called afresh for the begin, the
  // end and the size, so it has to hand back the same stored rows each time.
  for (const AnalysisModule& m : analysis_modules())
    if (m.keys) at = keys.insert(at, m.keys().begin(), m.keys().end()) + static_cast<std::ptrdiff_t>(m.keys().size());
  return keys;
}

}  // namespace

// The joined list is built on the first call and kept until the program ends, so the span stays
// valid for callers to hold. The language runs the initialisation once even when several threads
// arrive together. The registry is read only then: a module added to it after the first call would
// not appear.
std::span<const StudyKey> study_keys() {
  static const std::vector<StudyKey> keys = every_key();
  return keys;
}

// The function is tried first and the fixed wording serves only rows without one: dx gives the
// default study's number, while rows gives "required for a lattice". The test also keeps a null
// function from being called.
std::string default_text(const StudyKey& k) { return k.made ? k.made() : std::string(k.no_default); }

// A quantity's rule is put into words here, so a row with one follows the rule table and needs no
// text of its own. Any wording written beside a quantity would not be shown. The result is empty
// for a row with neither, such as the array's file key, and its cell on the page is then blank.
std::string bound_text(const StudyKey& k) {
  if (k.bound) return sentence(rule(*k.bound));
  return std::string(k.values);
}

namespace {
// A table cell: a '|' of the text escaped.
std::string cell(std::string_view text) {
  std::string out;
  // An unescaped bar would start a new column in the middle of a cell. The solver's residual row
  // needs this: its meaning opens with |b - Y x| / |b|, and each of the four bars gets a
  // backslash. Other characters pass unchanged, so a line break in a text would end the table row
  // early. Both branches are made std::string to give the conditional one type.
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}
}  // namespace

// Renders the joined rows as one page, taking defaults and bounds through the same functions other
// callers use, so the page cannot word them differently. It returns the text and writes no file.
std::string study_keys_markdown() {
  // This introduction is part of the page, so a change of wording here alters the output just as a
  // changed row does, and the stored page has to be generated again to match.
  std::string text =
      "# Every key of a study file\n\n"
      "Generated by `build/arraystudy --keys` from the study file reader's own table\n"
      "(`src/study/study_keys.cpp`): the defaults are a default-made study's, the bounds the\n"
      "rule table's (`src/study/validate.cpp`). A test fails when this page differs from the\n"
      "table or the table from the keys the reader takes. Commented examples:\n"
      "`examples/study.toml`, `examples/array_analyses.toml`.\n";
  // Starts at a name that no row above uses. The top-level keys have an empty table name, so an
  // empty start would look like no change at the first row, and the "Top level" heading and its
  // column header would be left out.
  std::string_view table = "-";
  for (const StudyKey& k : study_keys()) {
    // Compares with the previous row only, not with the tables already seen. A table whose rows
    // were split by another's would therefore get two headings, which is why the modules' rows are
    // inserted as whole blocks.
    if (k.table != table) {
      table = k.table;
      // The brackets stay in the heading, so a reader sees the table name as it is typed in a
      // study file. The blank line after it lets Markdown read the following lines as a table.
      text += "\n## " + std::string(table.empty() ? "Top level" : table) + "\n\n";
      // The five columns here must agree in number and order with the five cells written for each
      // row below; a column added to one needs its partner in the other, and in the line of
      // dashes.
      text += "| key | type | default | bound | meaning |\n|---|---|---|---|---|\n";
    }
    // For the array's rows key the cells are rows, integer, required for a lattice, 1 to 1048576,
    // and the meaning. The escaping is applied after the default and the bound are worked out, so
    // bars coming from a function or a rule are covered too. The key is the one cell set as code
    // and not passed through the escaping, so a key's name must not contain a bar.
    text += "| `" + std::string(k.key) + "` | " + cell(k.type) + " | " + cell(default_text(k)) + " | " +
            cell(bound_text(k)) + " | " + cell(k.meaning) + " |\n";
  }
  return text;
}

}  // namespace study
