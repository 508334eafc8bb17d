// The study layer's defaults and rules for Python: the defaults of a default-made Study,
// by the study file's tables and keys (the package's keyword defaults read them), and the
// rule table, so that a Python argument is refused with the study file's sentence.

#include "bindings.hpp"

#include <pybind11/stl.h>

#include "study/defaults.hpp"
#include "study/validate.hpp"

namespace patcharray {
namespace {

using study::defaults::name_of;

// The keys are the words of the study file, while the values are read from the Study itself, so a
// default changed there reaches Python without an edit here.
py::dict array_defaults(const study::Study& s) {
  py::dict d;
  const layout::LatticeLayout& l = s.array.lattice;
  d["dx"] = l.dx;
  d["dy"] = l.dy;
  d["z"] = l.z;
  // The unit goes out as its name, not as the number of an enumerator, so Python can pass it back
  // as a word.
  d["unit"] = std::string(layout::unit_name(l.unit));
  d["triangular"] = l.triangular;
  d["jitter"] = s.array.jitter;
  d["seed"] = s.array.seed;
  return d;
}

// Some keys differ from the fields they show: fnorm appears as normalised_frequency and
// conductance as self_conductance. Renaming a key changes what the Python package has to look up.
py::dict element_defaults(const study::Element& e) {
  py::dict d;
  d["points_per_edge"] = e.points_per_edge;
  d["pol"] = e.pol;
  d["ratio_db"] = e.ratio_db;
  d["normalised_frequency"] = e.fnorm;
  d["self_conductance"] = std::string(name_of(study::kSelfConductances, e.conductance));
  return d;
}

// Only currents and the efficiency mode are read from the given study. The other analyses take
// their values from study::defaults, or from a newly made object, so they do not vary with s.
py::dict analyses_defaults(const study::Study& s) {
  py::dict d;
  d["currents"] = s.analyses.currents;
  d["efficiency"] = std::string(name_of(study::kEfficiencyModes, s.analyses.efficiency_mode));
  // Each py::dict declared here is a new, empty dictionary of its own, filled below and hung under
  // its table name at the end.
  py::dict cut, survey, embedded, figures, reflection, trials, infinite;
  cut["code"] = study::defaults::cut().code;
  survey["code"] = study::defaults::survey().code;
  survey["labels"] = study::defaults::survey().labels;
  const study::EmbeddedPatterns& e = study::defaults::embedded_patterns();
  embedded["phi"] = e.phi;
  // The range goes out as one tuple in the order start, stop, step.
  embedded["theta"] = py::make_tuple(e.theta.start, e.theta.stop, e.theta.step);
  embedded["code"] = e.code;
  embedded["element"] = std::string(name_of(study::kElementPatterns, e.element));
  const study::BeamFigures& b = study::defaults::beam_figures();
  figures["element"] = std::string(name_of(study::kElementPatterns, b.element));
  figures["sidelobe_map"] = b.sidelobe_map;
  reflection["reference"] = std::string(study::defaults::kReference);
  // A temporary ActiveReflection is made just to read the value its summary member starts with.
  reflection["summary"] = study::ActiveReflection{}.summary;
  const study::MonteCarlo& m = study::defaults::monte_carlo();
  trials["trials"] = m.trials;
  trials["failed_share"] = m.failed_share;
  trials["amplitude_sd_db"] = m.amplitude_sd_db;
  trials["phase_sd_deg"] = m.phase_sd_deg;
  trials["seed"] = m.seed;
  trials["element"] = std::string(name_of(study::kElementPatterns, m.element));
  trials["sidelobe_map"] = m.sidelobe_map;
  const study::InfiniteArrayAnalysis& i = study::defaults::infinite_array();
  // The flag becomes the word a caller would write: true gives "programs", false gives "radiated".
  infinite["self"] = i.programs_self ? "programs" : "radiated";
  infinite["window"] = i.window;
  infinite["map"] = i.map;
  d["cuts"] = cut;
  d["surveys"] = survey;
  d["embedded_patterns"] = embedded;
  d["beam_figures"] = figures;
  d["active_reflection"] = reflection;
  d["monte_carlo"] = trials;
  d["infinite_array"] = infinite;
  return d;
}

// The defaults of a default-made Study, as the study file's tables name them.
py::dict default_study() {
  // One Study serves all the sections below and is held by reference, not copied. Each call builds
  // new dictionaries from it, so a caller who alters the result does not alter the defaults.
  const study::Study& s = study::defaults::study();
  py::dict d;
  d["array"] = array_defaults(s);
  d["element"] = element_defaults(s.element);
  py::dict scan;
  scan["phase_bits"] = s.scan.phase_bits;
  scan["coupled"] = s.scan.coupled;
  d["scan"] = scan;
  d["analyses"] = analyses_defaults(s);
  py::dict solver;
  solver["residual"] = s.solver.residual;
  solver["max_iterations"] = s.solver.max_iterations;
  solver["tolerance"] = s.solver.tolerance;
  d["solver"] = solver;
  py::dict output;
  output["folder"] = s.outputs.folder;
  d["output"] = output;
  d["threads"] = s.threads;
  return d;
}

// The rule named `name`, or ValueError naming the names there are.
const study::Rule& named_rule(const std::string& name) {
  // find_rule gives a null pointer for an unknown name, so the dereference happens only for a rule
  // that was found.
  if (const study::Rule* r = study::find_rule(name)) return *r;
  std::string names;
  // The separator goes before each name but the first: with rules a, b and c the list reads "a, b,
  // c".
  for (const study::Rule& r : study::rules()) names += (names.empty() ? "" : ", ") + std::string(r.name);
  throw py::value_error("no rule '" + name + "': the rules are " + names);
}

}  // namespace

// The functions ending in refusal return a sentence or None and leave the raising to the caller.
// An unknown rule name is different: named_rule raises at once.
void bind_rules(py::module_& m) {
  m.def("default_study", &default_study,
        "The defaults of every front end: a default-made study's values by the study file's tables and keys.");
  m.def(
      "refusal",
      [](const std::string& name, double value) -> std::optional<std::string> {
        // The optional becomes None or a str through pybind11/stl.h, so that include is needed
        // though no name from it appears here.
        return study::refusal(named_rule(name).quantity, value);
      },
      py::arg("name"), py::arg("value"),
      "The study layer's sentence refusing `value` by the rule `name` (\"trials\"), or None when it is taken.");
  m.def(
      "rule_sentence", [](const std::string& name) { return study::sentence(named_rule(name)); }, py::arg("name"),
      "What the rule `name` takes, as the refusals say it (\"must be 1 to 1000000\").");
  m.def(
      "rule_names",
      [] {
        // The names are copied into strings in the order of the table, the same order in which
        // named_rule lists them.
        std::vector<std::string> names;
        for (const study::Rule& r : study::rules()) names.emplace_back(r.name);
        return names;
      },
      "The names of the study layer's rules.");
  m.def(
      "admittance_refusal", [](double g, double b) { return study::admittance_refusal(g, b); }, py::arg("g"),
      py::arg("b"), "The refusal of a reference admittance G + jB (not finite, or 0), or None.");
  // The count is 64 bits wide, so a range with more angles than an int can hold still reaches the
  // rule.
  m.def(
      "cut_points_refusal", [](std::int64_t count) { return study::cut_points_refusal(count); }, py::arg("count"),
      "The refusal of a range of `count` angles, or None.");
  m.def(
      "scan_theta_refusal", [](double theta) { return study::scan_theta_refusal(theta); }, py::arg("theta"),
      "The refusal of a scan theta beyond the hemisphere, or None.");
}

}  // namespace patcharray
