/*
 * Turns the command line into one Options object, or throws a tools::UsageError that names the
 * offending option. parse takes the command and offers each following option to four groups in
 * turn; the group that knows the name takes its value, checks it and stores it. Rules for a single
 * value are applied as it is read, mostly by the study layer's own checks, while rules between
 * options wait in check_together until all of them are read, so their order on the command line
 * does not matter there. That last step also fills defaults that depend on what was left out, so
 * it has to run before the options are used.
 */
#include "options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "files/fatal_error.hpp"
#include "files/file_identity.hpp"
#include "numeric/capacities.hpp"
#include "study/validate.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/substrate_keys.hpp"

namespace scan_tool {
namespace {

using study::Quantity;

// Refuses the option's value, as written, with the study layer's sentence.
void refuse(const std::string& option, const std::string& written, const study::Refusal& why) {
  // An empty refusal means that the value is accepted. Otherwise the message is built as option,
  // value and reason, as in "--bits 17: ...".
  if (why) throw tools::UsageError(option + " " + written + ": " + *why);
}

// The value of `option`, a number the rule of `q` takes.
double checked_real(tools::Arguments& args, const std::string& option, Quantity q) {
  // Taking the text also moves past it in the arguments, so this is called once per option and
  // only after the name has matched.
  const std::string text = args.value_of(option);
  double x = 0;
  if (!files::read_real(text, x)) throw tools::UsageError("option " + option + ": '" + text + "' is not a number");
  // The message shows the number as it was read, not the text typed.
  refuse(option, files::value_text(x), study::refusal(q, x));
  return x;
}

// The value of `option`, a whole number the rule of `q` takes.
long checked_whole(tools::Arguments& args, const std::string& option, Quantity q) {
  const std::string text = args.value_of(option);
  long n = 0;
  if (!files::read_integer(text, n)) throw tools::UsageError("option " + option + ": '" + text + "' is not a whole number");
  // The rules take a double, which holds whole numbers exactly up to 2^53; the long itself is what
  // is returned. Callers that need an int narrow it after this check.
  refuse(option, text, study::refusal(q, static_cast<double>(n)));
  return n;
}

// A patch length or width as the element models take it (a REAL); whether it gives a
// finite current model is known only at the array's frequency (the study layer's check).
float patch_size(const std::string& option, double v) {
  // Catches numbers lost in the narrowing: 1e39 is finite as a double but becomes infinite as a
  // float, whose largest value is about 3.4e38.
  if (std::isfinite(v) && !std::isfinite(static_cast<float>(v)))
    throw tools::UsageError(option + " " + files::value_text(v) + ": is beyond what a REAL holds");
  return static_cast<float>(v);
}

// Splits at the commas and keeps the order of the numbers. A count of 0 accepts a list of any
// length, which the caller then checks; with a count of 3, "0,80,1" passes and "0,80" is refused.
std::vector<double> reals(const std::string& option, const std::string& text, std::size_t count) {
  const auto parts = files::split_commas(text);
  std::vector<double> out;
  for (const std::string& p : parts) {
    double x = 0;
    if (!files::read_real(p, x)) throw tools::UsageError(option + ": '" + text + "' is not a list of numbers");
    out.push_back(x);
  }
  // Checked after the loop, so text that is not a number is reported as such before the length of
  // the list is questioned.
  if (count > 0 && out.size() != count) {
    throw tools::UsageError(option + " takes " + std::to_string(count) + " numbers separated by commas, not '" + text + "'");
  }
  return out;
}

// Element numbers start at 1, so 0 and negatives are refused. Order and repeats are kept: "1,1"
// gives two entries. Whether the array has the element is not known yet; load holds the numbers
// against the file.
std::vector<int> integers(const std::string& option, const std::string& text) {
  std::vector<int> out;
  for (const std::string& p : files::split_commas(text)) {
    long n = 0;
    if (!files::read_integer(p, n) || n < 1) throw tools::UsageError(option + ": '" + text + "' is not a list of element numbers");
    // Compared while still a long, so that a huge number is refused here instead of changing its
    // value in the conversion to int below.
    if (n > capacity::kMostElementNumber) {
      throw tools::UsageError(option + ": element " + p + " is beyond any array (element numbers go up to " +
                              std::to_string(capacity::kMostElementNumber) + ")");
    }
    out.push_back(static_cast<int>(n));
  }
  return out;
}

// The inputs: the array, its matrix or the element model that fills it, the element.
bool input_option(const std::string& a, tools::Arguments& args, Options& o) {
  // A value is taken from the arguments only inside the branch whose name matches. When no branch
  // does, the arguments are untouched and the next group can try the same name.
  if (a == "--array") o.array = args.value_of(a);
  else if (a == "--matrix") o.matrix = args.value_of(a);
  else if (a == "--currents") o.currents = args.value_of(a);
  else if (a == "--element") {
    // An unknown name gives an empty result, and the message then lists the accepted names from
    // the same table, so the two cannot drift apart.
    const auto kind = study::find_name(study::kElementPatterns, args.value_of(a));
    if (!kind) throw tools::UsageError("--element must be " + study::names_text(study::kElementPatterns));
    o.element = *kind;
  } else if (a == "--fnorm" || a == "--normalised-frequency") {
    o.fnorm = checked_real(args, a, Quantity::normalised_frequency);
  } else if (a == "--model") {
    // Held by the program's name: veskan (the edge-pair square patch) or vorkan.
    const auto id = coupling::find_element_model(args.value_of(a));
    if (!id) throw tools::UsageError("--model must be " + coupling::element_model_names());
    // Stores the model's alias, not the text typed. check_together looks the model up again by
    // this string and dereferences the result untested, so the string must be one that
    // find_element_model knows.
    o.model = coupling::element_model(*id).alias;
  } else if (a == "--units") {
    o.units = args.int_of(a);
    // 0 must stay outside the accepted codes: check_together reads it as no unit given.
    if (o.units < 1 || o.units > 4) throw tools::UsageError("--units must be 1 in., 2 ft., 3 cm or 4 m");
  } else if (a == "--unit") {
    // The study file's [element] unit, by name.
    const auto units = study::find_name(study::kLengthUnits, args.value_of(a));
    if (!units) throw tools::UsageError("--unit must be " + study::names_text(study::kLengthUnits));
    // Writes the same field as --units, so the later of the two on the command line holds.
    o.units = *units;
  } else if (a == "--length") o.patch.length = patch_size(a, checked_real(args, a, Quantity::length));
  else if (a == "--width") o.patch.width = patch_size(a, checked_real(args, a, Quantity::length));
  else if (a == "--pol") o.patch.pol = static_cast<float>(args.real_of(a));
  else if (a == "--points" || a == "--points-per-edge") o.patch.npts = static_cast<int>(checked_whole(args, a, Quantity::points_per_edge));
  else if (a == "--ratio-db") o.patch.ratio_db = static_cast<float>(checked_real(args, a, Quantity::edge_ratio_db));
  else if (a == "--power-consistent") o.patch.conductance = coupling::SelfConductance::radiated;
  else if (a == "--self-conductance") {
    // The study file's [element] self_conductance; for the infinite array also its --self.
    const auto named = study::find_name(study::kSelfConductances, args.value_of(a));
    if (!named) throw tools::UsageError("--self-conductance must be " + study::names_text(study::kSelfConductances));
    o.patch.conductance = *named;
    // One option sets two fields: the conductance for the matrix fill and the word the infinite
    // array uses. Whichever of this and --self comes later decides the word; --self leaves the
    // conductance alone.
    o.self = *named == coupling::SelfConductance::radiated ? "radiated" : "programs";
  }
  else if (a == "--permittivity" || a == "--thickness" || a == "--thickness-unit" || a == "--loss-tangent") {
    // The study file's [substrate], key by key.
    study::Substrate& slab = o.substrate ? *o.substrate : o.substrate.emplace();
    if (a == "--permittivity") slab.permittivity = checked_real(args, a, Quantity::permittivity);
    else if (a == "--thickness") slab.thickness = checked_real(args, a, Quantity::length);
    else if (a == "--loss-tangent") slab.loss_tangent = checked_real(args, a, Quantity::loss_tangent);
    else slab.unit = args.value_of(a);
  }
  else if (a == "--bits" || a == "--phase-bits") o.bits = static_cast<int>(checked_whole(args, a, Quantity::phase_bits));
  else if (a == "--threads") o.threads = static_cast<int>(checked_whole(args, a, Quantity::threads));
  else if (a == "--path") {
    const auto path = study::find_name(study::kSolverPaths, args.value_of(a));
    if (!path) throw tools::UsageError("--path must be " + study::names_text(study::kSolverPaths));
    o.path = *path;
  } else if (a == "--tolerance") o.tolerance = checked_real(args, a, Quantity::compression_tolerance);
  else return false;
  return true;
}

// Start, stop and step of theta, counted as a study file's range is (in single
// precision): a range of 1e30 steps is refused before anything is made.
std::vector<double> theta_range(const std::string& a, const std::string& text) {
  std::vector<double> theta = reals(a, text, 3);
  // Refused by itself, because a step of 0 never gets from start to stop and has no meaningful
  // count.
  if (theta[2] == 0.0) throw tools::UsageError("--theta: the step must not be 0");
  const pattern::SurveyRange range = cut_range(theta);
  // Tested after the conversion to single precision, so a number such as 1e39, finite when read,
  // is refused here too.
  if (!std::isfinite(range.start) || !std::isfinite(range.stop) || !std::isfinite(range.step))
    throw tools::UsageError("--theta must be start,stop,step of finite numbers, not '" + text + "'");
  const std::int64_t count = pattern::range_count(range);
  if (count < 1) {
    throw tools::UsageError("--theta " + text + " gives no angle; a cut takes 1 to " + std::to_string(capacity::kCutPoints));
  }
  refuse(a, text, study::cut_points_refusal(count));
  // Returns the three numbers as typed, not the angles; the range and its count served only for
  // the checks.
  return theta;
}

// The two numbers are theta and phi in degrees, so "30,0" is 30 degrees from broadside in the
// plane phi = 0. Theta is the one held to a rule.
array::ScanAngle scan_direction(const std::string& a, const std::string& text) {
  const auto v = reals(a, text, 2);
  refuse(a, text, study::scan_theta_refusal(v[0]));
  return {static_cast<float>(v[0]), static_cast<float>(v[1])};
}

// The directions and the outputs of the reflection, embedded and figures commands.
bool direction_option(const std::string& a, tools::Arguments& args, Options& o) {
  if (a == "--cut") o.cut_phi = args.real_of(a);
  else if (a == "--theta") o.theta = theta_range(a, args.value_of(a));
  else if (a == "--map") o.map = static_cast<int>(checked_whole(args, a, Quantity::map_grid));
  else if (a == "--scan-limit") {
    const std::string v = args.value_of(a);
    double deg = 0;
    // Written as a negated acceptance so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!files::read_real(v, deg) || !(deg > 0.0 && deg <= 90.0))
      throw tools::UsageError("--scan-limit " + v + ": must be above 0 and at most 90 degrees from broadside");
    o.scan_limit = deg;
  }
  else if (a == "--reference") {
    const std::string text = args.value_of(a);
    const auto v = reals(a, text, 0);
    // The list was read with a count of 0, so its length is checked here, before v[0] is used.
    if (v.empty() || v.size() > 2) throw tools::UsageError("--reference takes G or G,B");
    refuse(a, text, study::admittance_refusal(v[0], v.size() > 1 ? v[1] : 0.0));
    // A missing second number means no susceptance: "1.2" gives 1.2 + j0, and "1,0.5" gives 1 +
    // j0.5.
    o.reference = numeric::Complex{static_cast<float>(v[0]), static_cast<float>(v.size() > 1 ? v[1] : 0.0)};
  } else if (a == "--elements") o.elements = integers(a, args.value_of(a));
  else if (a == "--sharp") o.sharp = args.real_of(a);
  else if (a == "--phi") o.phi = args.real_of(a);
  else if (a == "--code") o.code = static_cast<int>(checked_whole(args, a, Quantity::output_code));
  else if (a == "--scan") o.scans.push_back(scan_direction(a, args.value_of(a)));
  else if (a == "--efficiency") {
    const auto mode = study::find_name(study::kEfficiencyModes, args.value_of(a));
    if (!mode) throw tools::UsageError("--efficiency must be " + study::names_text(study::kEfficiencyModes));
    o.efficiency_mode = *mode;
  } else if (a == "--csv") o.csv = args.value_of(a);
  else if (a == "--svg") o.svg = args.value_of(a);
  else return false;
  return true;
}

// The Monte-Carlo's trials and errors, and the infinite array's options.
bool trial_option(const std::string& a, tools::Arguments& args, Options& o) {
  // The checks see the value before it is narrowed to the field's type. The relative amplitude
  // spread is kept apart from the one in dB until check_together has made sure that only one of
  // them was given.
  if (a == "--trials") o.trials = static_cast<int>(checked_whole(args, a, Quantity::trials));
  else if (a == "--seed") o.errors.seed = static_cast<std::uint64_t>(checked_whole(args, a, Quantity::seed));
  else if (a == "--fail") o.errors.failed = integers(a, args.value_of(a));
  else if (a == "--fail-share") o.errors.failed_share = checked_real(args, a, Quantity::failed_share);
  else if (a == "--amplitude-sd") o.errors.amplitude_sd_db = checked_real(args, a, Quantity::standard_deviation);
  else if (a == "--amplitude-sd-relative") o.amplitude_sd_relative = checked_real(args, a, Quantity::standard_deviation);
  else if (a == "--phase-sd") o.errors.phase_sd_deg = checked_real(args, a, Quantity::standard_deviation);
  else if (a == "--self") {
    o.self = args.value_of(a);
    if (o.self != "radiated" && o.self != "programs") throw tools::UsageError("--self must be radiated or programs");
  } else if (a == "--window") o.window = checked_real(args, a, Quantity::window);
  else if (a == "--finite") o.finite = true;
  else return false;
  return true;
}

// The band's options: the patch in ohms, the frequencies, the steering as built.
study::PatchInOhms& band_patch(Options& o) { return o.band_patch ? *o.band_patch : o.band_patch.emplace(); }

// Each patch option goes through band_patch, which creates the patch on first use. Its mere
// presence then tells check_band that a patch was asked for, even when the value given equals the
// default.
bool band_option(const std::string& a, tools::Arguments& args, Options& o) {
  if (a == "--eps-r") band_patch(o).eps_r = checked_real(args, a, Quantity::patch_permittivity);
  else if (a == "--height-mm") band_patch(o).height_mm = checked_real(args, a, Quantity::patch_dimension);
  else if (a == "--tan-delta") band_patch(o).tan_delta = checked_real(args, a, Quantity::patch_loss_tangent);
  else if (a == "--conductivity") band_patch(o).conductivity = checked_real(args, a, Quantity::patch_conductivity);
  else if (a == "--design-ghz") band_patch(o).design_ghz = checked_real(args, a, Quantity::operating_frequency);
  else if (a == "--width-mm") band_patch(o).width_mm = checked_real(args, a, Quantity::patch_dimension);
  else if (a == "--length-mm") band_patch(o).length_mm = checked_real(args, a, Quantity::patch_dimension);
  else if (a == "--feed") {
    const std::string v = args.value_of(a);
    if (v != "inset" && v != "probe") throw tools::UsageError("--feed must be inset or probe");
    band_patch(o).probe = v == "probe";
  } else if (a == "--feed-mm") band_patch(o).feed_mm = checked_real(args, a, Quantity::feed_position);
  else if (a == "--probe-radius-mm") band_patch(o).probe_radius_mm = checked_real(args, a, Quantity::patch_dimension);
  else if (a == "--port-ohm") band_patch(o).port_ohm = checked_real(args, a, Quantity::port_impedance);
  else if (a == "--ghz") {
    const std::string text = args.value_of(a);
    for (double f : reals(a, text, 0)) {
      refuse(a, text, study::refusal(Quantity::operating_frequency, f));
      // Compared with the last frequency stored, so equal neighbours are refused too, and a second
      // --ghz continues the first: 9,10 and then 11 gives 9, 10, 11.
      if (!o.frequency.ghz.empty() && !(f > o.frequency.ghz.back()))
        throw tools::UsageError(a + " " + text + ": the frequencies must rise");
      o.frequency.ghz.push_back(f);
    }
  } else if (a == "--start-ghz") o.start_ghz = checked_real(args, a, Quantity::operating_frequency);
  else if (a == "--stop-ghz") o.stop_ghz = checked_real(args, a, Quantity::operating_frequency);
  else if (a == "--frequency-points") o.points = static_cast<int>(checked_whole(args, a, Quantity::frequency_points));
  else if (a == "--anchors") o.frequency.anchors = static_cast<int>(checked_whole(args, a, Quantity::band_anchors));
  else if (a == "--steering") {
    const std::string v = args.value_of(a);
    if (v == "phase_shifters") o.steering.device = array::SteeringDevice::phase_shifters;
    else if (v != "true_time_delay") throw tools::UsageError("--steering must be true_time_delay or phase_shifters");
  } else if (a == "--steering-design-ghz") o.steering.design_ghz = checked_real(args, a, Quantity::operating_frequency);
  else if (a == "--gain-csv") o.gain_csv = args.value_of(a);
  else return false;
  return true;
}

// The band's options together: a patch, frequencies as a list or a range, the steering.
void check_band(Options& o) {
  // Runs for every command. The others leave here, before the lines below that dereference the
  // patch.
  if (o.command != "band") {
    if (o.band_patch || !o.frequency.ghz.empty() || o.start_ghz || o.points)
      throw tools::UsageError("the patch in ohms and the frequencies are the band command's: arrayscan band ...");
    return;
  }
  if (o.model.empty()) throw tools::UsageError("band needs the element model whose edges radiate: --model NAME");
  if (!o.band_patch) throw tools::UsageError("band needs the patch: --design-ghz F, or --width-mm W and --length-mm L");
  const study::PatchInOhms& p = *o.band_patch;
  // A width or length above 0 counts as given. The patch is sized either by the design frequency
  // or by both dimensions, never by a mixture.
  if (p.design_ghz && (p.width_mm > 0.0 || p.length_mm > 0.0))
    throw tools::UsageError("--design-ghz designs the patch's width and length: give no --width-mm or --length-mm");
  if (!p.design_ghz && !(p.width_mm > 0.0 && p.length_mm > 0.0))
    throw tools::UsageError("band needs the patch: --design-ghz F, or --width-mm W and --length-mm L");
  // Any one of the three marks a range, so that an incomplete one is refused below by name instead
  // of being ignored.
  const bool range = o.start_ghz || o.stop_ghz || o.points;
  if (range && !o.frequency.ghz.empty()) throw tools::UsageError("--ghz is a list: give no --start-ghz, --stop-ghz or --frequency-points with it");
  if (range) {
    if (!o.start_ghz || !o.stop_ghz || !o.points) throw tools::UsageError("a range of frequencies takes --start-ghz, --stop-ghz and --frequency-points");
    // A single point uses only the start, so stop may then equal it or lie below it.
    if (*o.points > 1 && !(*o.stop_ghz > *o.start_ghz)) throw tools::UsageError("--stop-ghz must be above --start-ghz");
    // Spaces the points evenly with both ends included: 9 to 11 GHz in 5 points gives 9, 9.5, 10,
    // 10.5, 11. One point is handled apart, as points - 1 would divide by 0.
    for (int i = 0; i < *o.points; ++i)
      o.frequency.ghz.push_back(*o.points == 1 ? *o.start_ghz : *o.start_ghz + (*o.stop_ghz - *o.start_ghz) * i / (*o.points - 1));
  }
  // Comes after the range has been expanded, so one test serves both ways of giving the
  // frequencies.
  if (o.frequency.ghz.empty()) throw tools::UsageError("band needs the frequencies: --ghz LIST, or --start-ghz, --stop-ghz and --frequency-points");
  if (o.steering.design_ghz && o.steering.device != array::SteeringDevice::phase_shifters)
    throw tools::UsageError("--steering-design-ghz is the phase shifters' design frequency: give it with --steering phase_shifters");
}

// What the options ask of each other.
void check_together(const std::vector<std::string>& given, Options& o) {
  if (o.array.empty()) throw tools::UsageError("name the array file with --array FILE");
  // Must come before the model's rules: afterwards a patch in ohms can only belong to the band
  // command, which is what the next branch relies on.
  check_band(o);
  // The band takes its dimensions in millimetres from the patch, so the unit, length and width
  // demanded in the other branch are not asked for.
  if (!o.model.empty() && o.band_patch) {
    if (!o.matrix.empty() || !o.currents.empty()) throw tools::UsageError("band makes its own network: give no --matrix or --currents");
  } else if (!o.model.empty()) {
    if (!o.matrix.empty() || !o.currents.empty()) throw tools::UsageError("--model fills the matrix: give it without --matrix and --currents");
    if (o.units == 0) throw tools::UsageError("--model needs --units N (1 in., 2 ft., 3 cm, 4 m)");
    if (!(o.patch.length > 0.0f)) throw tools::UsageError("--model needs the effective patch length --length L above 0");
    // The lookup cannot come back empty, because o.model was stored from a model that was found.
    const bool has_width = coupling::element_model(*coupling::find_element_model(o.model)).has_width;
    if (has_width && !(o.patch.width > 0.0f))
      throw tools::UsageError("--model " + o.model + " needs the effective patch width --width W above 0");
    // A model without a width gets 0, so a --width typed for it has no effect.
    if (!has_width) o.patch.width = 0.0f;
  }
  if (o.command == "infinite" && o.model.empty()) throw tools::UsageError("infinite needs the element model: --model NAME");
  // A matrix read from the programs' files is theirs, solved by its saved factors.
  if (o.model.empty() && o.path != study::SolverKeys::Path::dense)
    throw tools::UsageError("--path chooses how a matrix filled here is solved: give it with --model NAME");
  if (o.substrate) {
    if (o.model.empty()) throw tools::UsageError("--permittivity and --thickness are the slab the --model fill stands on: give --model");
    if (o.command == "infinite")
      throw tools::UsageError("--permittivity: the infinite array on a slab is Python's _engine.infinite_array_slab for now");
    // The slab may exist through another of its options alone, so thickness and permittivity are
    // each checked for a usable value; the negated comparisons refuse a NaN too.
    if (!(o.substrate->thickness > 0.0)) throw tools::UsageError("--permittivity needs the slab's --thickness T above 0");
    if (!(o.substrate->permittivity >= 1.0 && o.substrate->permittivity <= 1000.0))
      throw tools::UsageError("--thickness needs the slab's --permittivity E, 1 to 1000");
    // Called only to learn whether the unit's name is known; the length it returns is dropped.
    if (!study::substrate_unit_metres(o.substrate->unit, 1.0))
      throw tools::UsageError("--thickness-unit must be " + std::string(study::kSubstrateUnitNames));
  }
  if (o.element == study::ElementKind::model && o.model.empty() && o.currents.empty())
    throw tools::UsageError("--element model needs the element model: --model NAME or --currents FILE");
  // Looks for names as they were typed. This shows that an option was given whatever its value, so
  // --amplitude-sd 0 beside the relative form is still refused. An option with two spellings would
  // need both looked up.
  const auto has = [&given](const char* name) { return std::find(given.begin(), given.end(), name) != given.end(); };
  if (has("--amplitude-sd") && has("--amplitude-sd-relative"))
    throw tools::UsageError("--amplitude-sd and --amplitude-sd-relative give the amplitude spread twice: give one");
  // From here on only the spread in dB is used. The conversion follows the refusal above, so it
  // cannot overwrite a value the user gave.
  if (o.amplitude_sd_relative) o.errors.amplitude_sd_db = array::amplitude_sd_db_of_relative(*o.amplitude_sd_relative);
  // Broadside is added only when no direction was given. As a starting value in the list it would
  // stay in front of the directions that --scan appends.
  if (o.scans.empty()) o.scans.push_back({0.0f, 0.0f});
  // The embedded patterns' cut without --theta: a study file's [analyses.embedded_patterns].
  if (o.command == "embedded" && !o.theta) {
    // Only this command gets the default here; for the others an absent --theta stays absent, and
    // their own code settles the range.
    const pattern::SurveyRange& theta = study::defaults::embedded_patterns().theta;
    o.theta = std::vector<double>{theta.start, theta.stop, theta.step};
  }
}

}  // namespace

// Uses up the arguments from the command to the last option. The result is returned only when
// every check has passed, so a caller never sees a half-checked set.
Options parse(tools::Arguments& args) {
  Options o;
  if (args.done()) throw tools::UsageError("name a command: reflection, embedded, figures, montecarlo, infinite or band");
  o.command = args.next();
  // The names accepted here must match the branches in main, where the last command is reached
  // without a test.
  if (o.command != "reflection" && o.command != "embedded" && o.command != "figures" && o.command != "montecarlo" &&
      o.command != "infinite" && o.command != "band") {
    throw tools::UsageError("unknown command '" + o.command + "': use reflection, embedded, figures, montecarlo, infinite or band");
  }
  // Keeps the option names in the order typed, values left out, for the check that asks whether
  // two options were both given.
  std::vector<std::string> given;
  while (!args.done()) {
    const std::string a = args.next();
    given.push_back(a);
    // The groups are tried from left to right and the first that returns true ends the search, so
    // a name placed in two groups would reach only the earlier one. A name that none of them knows
    // is an error, not skipped, since its value would otherwise be read as the next option.
    if (!input_option(a, args, o) && !direction_option(a, args, o) && !trial_option(a, args, o) &&
        !band_option(a, args, o))
      throw tools::UsageError("unknown option '" + a + "'");
  }
  // Waits until the loop has ended, because an option that satisfies or contradicts another may
  // come anywhere on the line.
  check_together(given, o);
  return o;
}

}  // namespace scan_tool
