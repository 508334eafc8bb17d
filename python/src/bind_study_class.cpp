// study::Study bound as it is: the class every front end fills and study::run takes, with
// its parts (the array, the element, the scan, the analyses, the outputs, the solver).
// A default-made Study is the defaults of every front end; each value named in the study
// file by a word (the element model, the element pattern, the survey kind, the self
// conductance) is that word here, taken and refused from the same tables.

#include "bindings.hpp"

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <array>
#include <complex>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "study/analyses/registry.hpp"
#include "study/defaults.hpp"
#include "study/names.hpp"
#include "study/study.hpp"

namespace patcharray {
namespace {

using Range = std::tuple<float, float, float>;

// The word of `value` in a study layer's table of names, and the value of a word, refused
// with the names the table has.
template <class Value, std::size_t N>
std::string word_of(const std::array<study::Named<Value>, N>& table, Value value) {
  // Both arguments deduce the same Value, so pairing a table with a field of another enumeration
  // does not compile. The result is a copied string that Python receives as its own str.
  return std::string(study::defaults::name_of(table, value));
}
// The inverse of word_of, used by the setters. `what` is the Python property's name and only opens
// the message: element = "disc" is refused as element "disc" must be, followed by the table's
// names. The ValueError is thrown before the caller assigns, so a refused word leaves the old
// value in place.
template <class Value, std::size_t N>
Value value_of(const std::array<study::Named<Value>, N>& table, const std::string& word, const char* what) {
  // find_name gives an empty optional for a word the table does not hold; only then is the refusal
  // below reached.
  if (const auto v = study::find_name(table, word)) return *v;
  throw py::value_error(std::string(what) + " \"" + word + "\" must be " + study::names_text(table));
}

// Python sees a range as a plain (start, stop, step) tuple, a copy that cannot be edited in place:
// one number is changed by assigning a whole new tuple. The values are single precision, so a step
// set as 0.1 reads back as 0.10000000149011612.
Range range_tuple(const pattern::SurveyRange& r) { return {r.start, r.stop, r.step}; }
// A sequence that is not three numbers fails pybind11's conversion to Range, and the setter is not
// entered. The sign and size of the step are not looked at here.
pattern::SurveyRange survey_range(const Range& r) { return {std::get<0>(r), std::get<1>(r), std::get<2>(r)}; }

// Two overloads, chosen by the argument: this one serves the getters, turning the numeric layer's
// re and im into the std::complex that pybind11 hands over as a Python complex; the one below
// serves the setters. An empty optional is None on the Python side.
std::optional<std::complex<float>> complex_of(const std::optional<numeric::Complex>& z) {
  // None must pass through as empty and not as 0, since the settings using this give None a
  // meaning of its own (each element's self admittance).
  if (!z) return std::nullopt;
  return std::complex<float>(z->re, z->im);
}
// The setters' direction. A real number also arrives here as a complex one: 0.02 becomes {0.02,
// 0}.
std::optional<numeric::Complex> complex_of(const std::optional<std::complex<float>>& z) {
  if (!z) return std::nullopt;
  return numeric::Complex{z->real(), z->imag()};
}

// An optional part of a class (an analysis the study may ask for): the part itself, to be
// changed in place, or None; set to a part or None. The part handed out is a view into the
// study: setting None while such a view is held in Python is refused, so that no view
// outlives the part it shows (a new part assigned over it is seen through the view).
template <class C, class T>
void optional_part(py::class_<C>& c, const char* name, std::optional<T> C::*member, const char* doc) {
  // The lambdas keep `member` and the bare pointer `name` for as long as the class is bound, so
  // `name` must be a string that lives that long, such as the literals bind_analyses passes.
  c.def_property(
      name,
      py::cpp_function(
          [member](C& self) -> T* {
            // A reference, not a copy: the pointer returned must be to the part inside the study,
            // or a change such as analyses.monte_carlo.trials = 100 would be lost.
            std::optional<T>& part = self.*member;
            // A null pointer becomes None in Python. Otherwise reference_internal makes the view
            // keep its parent object alive, and the part's address stays the same for as long as
            // the optional holds a value.
            return part ? &*part : nullptr;
          },
          py::return_value_policy::reference_internal),
      [member, name](C& self, std::optional<T> part) {
        // `part` came in by value, so the study gets its own settings: after analyses.monte_carlo
        // = s, later changes to s do not reach the study, while changes through
        // analyses.monte_carlo do.
        std::optional<T>& held = self.*member;
        // Asks pybind11 whether a live Python object is registered for this address and this type.
        // With x = analyses.monte_carlo, setting None raises ValueError until x is deleted; a
        // passing use such as analyses.monte_carlo.trials = 5 leaves no view behind and blocks
        // nothing. The type matters because a part's first member can share its address.
        if (!part && held && py::detail::get_object_handle(&*held, py::detail::get_type_info(typeid(T))))
          throw py::value_error(std::string(name) + " cannot be set to None while its settings are held (del them "
                                "first): they are a view of the study's");
        // When both hold a value this assigns into the existing part, so its address and the views
        // of it stay valid. When `held` is empty it constructs the part, and when `part` is empty
        // it destroys the held one, which the test above allows only with no view registered.
        held = std::move(part);
      },
      doc);
}

// The element pattern an analysis radiates with, by its word.
template <class C>
void element_pattern_word(py::class_<C>& c) {
  // For a settings class whose `element` member is a value of kElementPatterns. AdmittanceSweep
  // also has an `element`, but that one is an element's number and is bound as a plain field.
  c.def_property(
      "element", [](const C& s) { return word_of(study::kElementPatterns, s.element); },
      [](C& s, const std::string& w) { s.element = value_of(study::kElementPatterns, w, "element"); },
      "The element pattern radiated: \"model\", \"isotropic\" or \"cosine\".");
}

// Neither class here has a bound constructor: Python reaches them as study.array and
// study.array.lattice. def_readwrite hands a bound class out by reference, so
// study.array.lattice.rows = 8 changes the study itself.
void bind_array(py::module_& m) {
  py::class_<layout::LatticeLayout>(m, "StudyLattice", "[array]: the lattice built as mkarray builds it.")
      .def_readwrite("rows", &layout::LatticeLayout::rows, "Rows of elements.")
      .def_readwrite("columns", &layout::LatticeLayout::columns, "Elements in a row.")
      .def_readwrite("triangular", &layout::LatticeLayout::triangular, "Every other row shifted by half a column spacing.")
      .def_readwrite("dx", &layout::LatticeLayout::dx, "Column spacing, wavelengths.")
      .def_readwrite("dy", &layout::LatticeLayout::dy, "Row spacing, wavelengths.")
      .def_readwrite("frequency_ghz", &layout::LatticeLayout::frequency_ghz, "The array file's frequency, GHz.");
  py::class_<study::ArraySource>(m, "StudyArray", "[array]: an array definition file, or a lattice.")
      .def_readwrite("file", &study::ArraySource::file, "The array definition file; None: the lattice.")
      .def_readwrite("lattice", &study::ArraySource::lattice, "The lattice (when no file is named).")
      .def_readwrite("jitter", &study::ArraySource::jitter,
                     "Largest random displacement along x and y, a fraction of dx and dy.")
      .def_readwrite("seed", &study::ArraySource::seed, "The seed of the displacements.");
}

// The plain fields are independent: setting metres_per_unit does not rescale a length already set.
// A length of 9 with 0.001 metres per unit is 9 mm, and becomes 9 m if the unit alone is changed
// to 1.
void bind_element(py::module_& m) {
  using study::Element;
  // The model is held as an id and shown as the name its table gives for that id, so the setter
  // has to look the name up first; a lookup that throws leaves the model as it was.
  py::class_<Element>(m, "StudyElement", "[element]: the element model and its parameters.")
      .def_property(
          "model", [](const Element& e) { return std::string(coupling::element_model(e.model).name); },
          [](Element& e, const std::string& name) { e.model = element_model_named(name).id; },
          "\"edge_pair\" (veskan) or \"rect_patch\" (vorkan).")
      .def_readwrite("length", &Element::length, "Effective patch length, in metres_per_unit.")
      .def_readwrite("width", &Element::width, "Effective width (a model with a width only).")
      .def_readwrite("metres_per_unit", &Element::metres_per_unit, "Metres per unit of the lengths.")
      .def_readwrite("pol", &Element::pol, "0 linear, -1 RHC, +1 LHC, 2 H-plane.")
      .def_readwrite("points_per_edge", &Element::points_per_edge, "Points in each edge integral of the element model.")
      .def_readwrite("ratio_db", &Element::ratio_db, "Ratio of the currents on opposite edges, dB.")
      .def_readwrite("fnorm", &Element::fnorm, "The normalised frequency.")
      .def_property(
          "self_conductance", [](const Element& e) { return word_of(study::kSelfConductances, e.conductance); },
          [](Element& e, const std::string& w) {
            // The field is called `conductance`, but the message must name the property the user
            // set, hence "self_conductance" as the last argument.
            e.conductance = value_of(study::kSelfConductances, w, "self_conductance");
          },
          "\"radiated\" (power-consistent) or \"programs\" (the models' closed form).");
}

void bind_scan(py::module_& m) {
  using study::Scan;
  py::class_<Scan>(m, "StudyScan", "[scan]: the scan directions, the phase shifters and the coupling.")
      .def_property(
          "directions",
          [](const Scan& s) {
            // Builds a new list at every read, so scan.directions.append(...) changes only that
            // temporary list and the study keeps its old directions.
            std::vector<std::tuple<float, float>> d;
            for (const study::ScanDirection& x : s.directions) d.emplace_back(x.theta, x.phi);
            return d;
          },
          [](Scan& s, const std::vector<std::tuple<float, float>>& d) {
            // The whole Python list has been converted to `d` before this runs, so a malformed
            // entry raises while the old directions are still there. An empty list is taken and
            // leaves no directions.
            s.directions.clear();
            // The order is kept because the analyses pick directions by number from 1: after [(0,
            // 0), (30, 90)], direction 2 is theta 30, phi 90.
            for (const auto& [theta, phi] : d) s.directions.push_back({theta, phi});
          },
          "The (theta, phi) of each direction, degrees (assign the whole list).")
      .def_readwrite("phase_bits", &Scan::phase_bits, "Bits of the phase shifters, 0 (none) to 16.")
      .def_readwrite("coupled", &Scan::coupled, "Whether the currents are solved with the mutual coupling.");
}

// Cut and Survey have constructors because they are made in Python and gathered in the lists
// analyses.cuts and analyses.surveys. Only a word, such as a survey's kind, is checked on
// assignment; numbers are stored as given, and run_study_object and run_study_object_files pass
// the study to study::validate before running it.
void bind_pattern_requests(py::module_& m) {
  using study::Cut;
  using study::Survey;
  py::class_<Cut>(m, "CutSettings", "[[analyses.cuts]]: a principal cut.")
      .def(py::init<>())
      .def_readwrite("conical", &Cut::conical, "Theta fixed (phi stepped), else phi fixed.")
      .def_readwrite("fixed", &Cut::fixed, "The fixed angle, degrees.")
      .def_property(
          "range", [](const Cut& c) { return range_tuple(c.range); },
          [](Cut& c, const Range& r) { c.range = survey_range(r); }, "(start, stop, step), degrees.")
      .def_readwrite("code", &Cut::code, "The output code 1..9.")
      .def_readwrite("directions", &Cut::directions, "The scan directions (from 1); empty: all.");
  py::class_<Survey>(m, "SurveySettings", "[[analyses.surveys]]: a pattern survey over a grid.")
      .def(py::init<>())
      .def_property(
          "kind", [](const Survey& s) { return word_of(study::kSurveyKinds, s.kind); },
          [](Survey& s, const std::string& w) { s.kind = value_of(study::kSurveyKinds, w, "kind"); },
          "conic, great_circle, az_over_el, el_over_az, az_and_el or uv.")
      .def_property(
          "inner", [](const Survey& s) { return range_tuple(s.inner); },
          [](Survey& s, const Range& r) { s.inner = survey_range(r); }, "(start, stop, step) of the inner angle.")
      .def_property(
          "outer", [](const Survey& s) { return range_tuple(s.outer); },
          [](Survey& s, const Range& r) { s.outer = survey_range(r); }, "(start, stop, step) of the outer angle.")
      .def_readwrite("code", &Survey::code, "The output code 1..9.")
      .def_readwrite("labels", &Survey::labels, "The pattern file opens with the line naming its columns.")
      .def_readwrite("directions", &Survey::directions, "The scan directions (from 1); empty: all.");
}

// The reference of ActiveReflection is one Python property over a kind and a value: a word selects
// the kind, a number is the value itself. BeamFigures splits the same choice into two fields, so
// code for one does not carry over to the other.
void bind_reflection_and_patterns(py::module_& m) {
  using study::ActiveReflection;
  using study::EmbeddedPatterns;
  using Kind = study::ReflectionReference::Kind;
  py::class_<ActiveReflection>(m, "ActiveReflectionSettings", "[analyses.active_reflection].")
      .def(py::init<>())
      .def_property(
          "reference",
          [](const ActiveReflection& a) -> py::object {
            // The two words are told apart by the kind alone; the stored value is read only for a
            // given admittance, in the last return.
            if (a.reference.kind == Kind::isolated) return py::str("isolated");
            if (a.reference.kind == Kind::broadside) return py::str("broadside");
            return py::cast(std::complex<float>(a.reference.value.re, a.reference.value.im));
          },
          [](ActiveReflection& a, const py::object& r) {
            // Strings are handled before the conversion to complex, so that a misspelt word is
            // answered with the accepted words and not with a failed number conversion.
            if (py::isinstance<py::str>(r)) {
              const std::string w = r.cast<std::string>();
              // Matched exactly, case included: "Broadside" is refused, and the earlier reference
              // stays.
              if (w != "isolated" && w != "broadside")
                throw py::value_error("reference \"" + w + "\" must be \"isolated\", \"broadside\" or an admittance");
              // Kind and value are replaced together, so an admittance set earlier does not linger
              // behind a word.
              a.reference = {w == "isolated" ? Kind::isolated : Kind::broadside, {}};
              return;
            }
            // Takes a Python int, float or complex, narrowed to single precision: 0.02 is stored
            // as kind given with {0.02, 0}. None does not convert, so going back to the default
            // reference means assigning its word.
            const auto y = r.cast<std::complex<float>>();
            a.reference = {Kind::given, {y.real(), y.imag()}};
          },
          "\"isolated\", \"broadside\" or an admittance (normalised like YMUT).")
      .def_readwrite("summary", &ActiveReflection::summary, "Per direction only the worst, centre and average |Gamma|.")
      .def_readwrite("elements", &ActiveReflection::elements, "The elements reported (not with summary); empty: all.")
      .def_readwrite("directions", &ActiveReflection::directions, "The scan directions (from 1); empty: all.");
  // The class is kept in a variable, unlike those bound in one chain, because element_pattern_word
  // has to add its property to it afterwards.
  py::class_<EmbeddedPatterns> embedded(m, "EmbeddedPatternsSettings", "[analyses.embedded_patterns].");
  embedded.def(py::init<>())
      .def_readwrite("elements", &EmbeddedPatterns::elements, "The driven elements; empty: the centre element.")
      .def_readwrite("phi", &EmbeddedPatterns::phi, "The plane of the cut, degrees.")
      .def_property(
          "theta", [](const EmbeddedPatterns& e) { return range_tuple(e.theta); },
          [](EmbeddedPatterns& e, const Range& r) { e.theta = survey_range(r); },
          "(start, stop, step), degrees; negative theta lies at phi + 180.")
      .def_readwrite("code", &EmbeddedPatterns::code, "The output code, as the cuts': 9, the power.");
  element_pattern_word(embedded);
}

// Both classes radiate with a chosen element pattern, so each ends with element_pattern_word. In
// BeamFigures, `reference` and `broadside_reference` are separate fields: setting one does not
// clear the other here.
void bind_figures_and_trials(py::module_& m) {
  using study::BeamFigures;
  using study::MonteCarlo;
  py::class_<BeamFigures> figures(m, "BeamFiguresSettings", "[analyses.beam_figures].");
  figures.def(py::init<>())
      .def_readwrite("sidelobe_map", &BeamFigures::sidelobe_map, "Search the whole hemisphere for the peak sidelobe.")
      .def_readwrite("directions", &BeamFigures::directions, "The scan directions (from 1); empty: all.")
      .def_property(
          "reference", [](const BeamFigures& b) { return complex_of(b.reference); },
          [](BeamFigures& b, const std::optional<std::complex<float>>& y) { b.reference = complex_of(y); },
          "The ports' source admittance; None: each element's isolated self admittance.")
      .def_readwrite("broadside_reference", &BeamFigures::broadside_reference, "The ports' source admittance is the centre element's active admittance at broadside.");
  element_pattern_word(figures);
  // As trial k draws from seed + k, nearby seeds share draws: trial 3 of seed 10 and trial 2 of
  // seed 11 both use 13. Runs meant to be independent need seeds further apart than their number
  // of trials.
  py::class_<MonteCarlo> trials(m, "MonteCarloSettings", "[analyses.monte_carlo].");
  trials.def(py::init<>())
      .def_readwrite("trials", &MonteCarlo::trials, "Trials per scan direction.")
      .def_readwrite("failed", &MonteCarlo::failed, "Elements failed in every trial (from 1).")
      .def_readwrite("failed_share", &MonteCarlo::failed_share, "A further share of the elements failed at random per trial.")
      .def_readwrite("amplitude_sd_db", &MonteCarlo::amplitude_sd_db, "Standard deviation of the excitation amplitude, dB.")
      .def_readwrite("phase_sd_deg", &MonteCarlo::phase_sd_deg, "Standard deviation of the excitation phase, degrees.")
      .def_readwrite("seed", &MonteCarlo::seed, "Trial k draws from seed + k.")
      .def_readwrite("sidelobe_map", &MonteCarlo::sidelobe_map, "Search the whole hemisphere for the peak sidelobe.")
      .def_readwrite("directions", &MonteCarlo::directions, "The scan directions (from 1); empty: all.");
  element_pattern_word(trials);
}

// Unlike the other analyses' settings, these two have no list of scan directions: the sweep has
// its own theta range in one plane, and the infinite array takes the scan's directions or a u-v
// grid.
void bind_once_analyses(py::module_& m) {
  using study::AdmittanceSweep;
  using study::InfiniteArrayAnalysis;
  py::class_<AdmittanceSweep>(m, "AdmittanceSweepSettings", "[analyses.admittance_sweep].")
      .def(py::init<>())
      .def_readwrite("element", &AdmittanceSweep::element, "The element swept (from 1).")
      .def_readwrite("phi", &AdmittanceSweep::phi, "The plane of the sweep, degrees.")
      .def_property(
          "theta", [](const AdmittanceSweep& a) { return range_tuple(a.theta); },
          [](AdmittanceSweep& a, const Range& r) { a.theta = survey_range(r); }, "(start, stop, step), degrees.");
  py::class_<InfiniteArrayAnalysis>(m, "InfiniteArraySettings", "[analyses.infinite_array].")
      .def(py::init<>())
      .def_readwrite("programs_self", &InfiniteArrayAnalysis::programs_self, "The programs' closed-form self admittance instead of the radiated power.")
      .def_readwrite("window", &InfiniteArrayAnalysis::window, "The lattice sum's window edge, wavelengths.")
      .def_property(
          "reference", [](const InfiniteArrayAnalysis& a) { return complex_of(a.reference); },
          [](InfiniteArrayAnalysis& a, const std::optional<std::complex<float>>& y) { a.reference = complex_of(y); },
          "The admittance Gamma is measured against; None: the element's self admittance.")
      .def_readwrite("map", &InfiniteArrayAnalysis::map, "> 0: an n x n u-v grid instead of the scan directions.")
      .def_readwrite("scan_limit", &InfiniteArrayAnalysis::scan_limit, "The design's scan limit, degrees: a ring on the u-v map.");
}

// The Python names of the settings of each analysis module, by its key in [analyses].
constexpr std::array<std::pair<std::string_view, const char*>, 5> kModuleSettings = {{
    {"admittance_sweep", "AdmittanceSweepSettings"},
    {"active_reflection", "ActiveReflectionSettings"},
    {"embedded_patterns", "EmbeddedPatternsSettings"},
    {"monte_carlo", "MonteCarloSettings"},
    {"infinite_array", "InfiniteArraySettings"},
}};

// Every analysis module of the study layer's registry (analyses/registry.hpp) by its key,
// with its settings class here: a module without one is named by None (the test of the
// package then fails).
py::dict analysis_settings(py::module_& m) {
  // The settings classes must already be bound to `m`, since m.attr(cls) raises AttributeError for
  // a name the module does not have yet.
  py::dict d;
  // Walks the registry and not kModuleSettings, so a newly registered module appears in the result
  // even before it has a line in that table; a line whose key is not registered is passed over.
  for (const study::AnalysisModule& module : study::analysis_modules()) {
    const std::string_view key = study::analysis_key(module);
    py::object settings = py::none();
    for (const auto& [name, cls] : kModuleSettings)
      if (name == key) settings = m.attr(cls);
    d[py::str(std::string(key))] = settings;
  }
  return d;
}

// Lists and parts behave differently here. `cuts` and `surveys` are replaced as whole lists, while
// an analysis bound by optional_part is a view: its fields can be set in place, but only once it
// is not None.
void bind_analyses(py::module_& m) {
  using study::Analyses;
  py::class_<Analyses> a(m, "StudyAnalyses",
                         "[analyses]: what is computed. An analysis not asked for is None; assign its settings "
                         "(ActiveReflectionSettings(), ...) to ask for it, and change them in place.");
  // network_check has three states, and None is not the same as False: None leaves the choice to
  // the number of elements, False turns the check off.
  a.def_readwrite("currents", &Analyses::currents, "The element currents of each direction.")
      .def_property(
          "efficiency", [](const Analyses& x) { return word_of(study::kEfficiencyModes, x.efficiency_mode); },
          [](Analyses& x, const std::string& w) { x.efficiency_mode = value_of(study::kEfficiencyModes, w, "efficiency"); },
          "\"none\", \"uniform\" or \"tapered\".")
      .def_readwrite("cuts", &Analyses::cuts, "The cuts (assign the whole list).")
      .def_readwrite("surveys", &Analyses::surveys, "The surveys (assign the whole list).")
      .def_readwrite("network_check", &Analyses::network_check, "The network's passivity and power agreement: None (up to 16 384 elements), True or False.");
  // Each name given here is the Python attribute and also the one in the refusal to set None, so
  // it has to match the member beside it.
  optional_part(a, "admittance_sweep", &Analyses::admittance_sweep, "AdmittanceSweepSettings or None.");
  optional_part(a, "active_reflection", &Analyses::active_reflection, "ActiveReflectionSettings or None.");
  optional_part(a, "embedded_patterns", &Analyses::embedded_patterns, "EmbeddedPatternsSettings or None.");
  optional_part(a, "beam_figures", &Analyses::beam_figures, "BeamFiguresSettings or None.");
  optional_part(a, "monte_carlo", &Analyses::monte_carlo, "MonteCarloSettings or None.");
  optional_part(a, "infinite_array", &Analyses::infinite_array, "InfiniteArraySettings or None.");
}

// The folder and formats matter to the runs that write files; the runs into NumPy arrays write
// nothing to the folder.
void bind_outputs_and_solver(py::module_& m) {
  using study::Outputs;
  using study::SolverKeys;
  using Path = SolverKeys::Path;
  py::class_<Outputs>(m, "StudyOutputs", "[output]: the folder and formats run_study_file writes.")
      .def_readwrite("folder", &Outputs::folder, "The output folder.")
      .def_readwrite("csv", &Outputs::csv, "CSV tables.")
      .def_readwrite("npy", &Outputs::npy, "NumPy arrays (.npy).")
      .def_readwrite("report", &Outputs::report, "The report's listings in the programs' layout (study.txt).")
      .def_readwrite("svg", &Outputs::svg, "SVG pictures.")
      .def_readwrite("touchstone", &Outputs::touchstone, "The N-port as S-parameters (network.s<N>p).");
  // Static because the property lambdas use the table without capturing it and are called long
  // after this function has returned. The word "auto" stands for Path::automatic, as auto is a C++
  // keyword and cannot be an enumerator.
  static constexpr std::array<study::Named<Path>, 4> kPaths = {{
      {"auto", Path::automatic}, {"dense", Path::dense}, {"structured", Path::structured}, {"compressed", Path::compressed}}};
  py::class_<SolverKeys>(m, "StudySolver", "[solver]: the path of the coupled solve.")
      .def_property(
          "path", [](const SolverKeys& s) { return word_of(kPaths, s.path); },
          [](SolverKeys& s, const std::string& w) { s.path = value_of(kPaths, w, "path"); },
          "\"auto\", \"dense\", \"structured\" or \"compressed\".")
      .def_readwrite("residual", &SolverKeys::residual, "|b - Y x| / |b| the iterative paths reach.")
      .def_readwrite("max_iterations", &SolverKeys::max_iterations, "Products with Y per direction.")
      .def_readwrite("accept_unconverged", &SolverKeys::accept_unconverged, "A solve short of the residual is accepted (its outputs marked).");
}

}  // namespace

// Parts are bound before the classes that hold them, so the signatures pybind11 writes into the
// docstrings show Python names and not C++ ones.
void bind_study_class(py::module_& m) {
  bind_array(m);
  bind_element(m);
  bind_scan(m);
  bind_pattern_requests(m);
  bind_reflection_and_patterns(m);
  bind_figures_and_trials(m);
  bind_once_analyses(m);
  bind_analyses(m);
  // Must follow the binders of the settings classes, which analysis_settings looks up on the
  // module by name.
  m.attr("ANALYSES") = analysis_settings(m);
  bind_outputs_and_solver(m);
  using study::Study;
  // `threads` is the study's own value. A positive `threads` argument to a run replaces it in a
  // copy: with study.threads = 4, a run given 2 uses 2, a run given 0 uses 4, and the object still
  // says 4 afterwards.
  py::class_<Study>(m, "Study",
                    "A study as study::run takes it; Study() holds the defaults of every front end. Its parts change "
                    "in place (study.element.length = 0.009).")
      // Messages name a study made here "<Study>", as a study file's name the file.
      .def(py::init([] {
        // A factory instead of py::init<>(), because a study made in Python has no file to take
        // its name from. The name is only a default: `file` can be assigned like the other fields.
        Study s;
        s.file = "<Study>";
        return s;
      }))
      .def_readwrite("file", &Study::file, "The name messages give the study.")
      .def_readwrite("array", &Study::array, "[array]: the array file or the lattice.")
      .def_readwrite("element", &Study::element, "[element]: the element model and its parameters.")
      .def_readwrite("scan", &Study::scan, "[scan]: the directions.")
      .def_readwrite("analyses", &Study::analyses, "[analyses]: what is computed.")
      .def_readwrite("outputs", &Study::outputs, "[output]: the folder and formats.")
      .def_readwrite("solver", &Study::solver, "[solver]: the path of the coupled solve.")
      .def_readwrite("threads", &Study::threads, "0: all cores.");
}

}  // namespace patcharray
