#pragma once
// A study: everything arraystudy computes, as read from the study file. A plain struct,
// so that a front end (one machine or several) builds, fills, solves and writes from it
// without looking at the file again. Its member initialisers are the defaults of every
// front end, written here only: the study file's reader, arrayscan's options and the
// Python package's keyword defaults take them from a default-made Study
// (study/defaults.hpp); study::validate (study/validate.hpp) holds the bounds.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "coupling/element_model.hpp"
#include "coupling/element_models.hpp"
#include "array/excitation.hpp"
#include "layout/lattice.hpp"
#include "layout/shaped_array.hpp"
#include "numeric/complex.hpp"
#include "pattern/surveys.hpp"
#include "study/names.hpp"

namespace study {

// The array: an array definition file, or a lattice built as mkarray builds it, with an
// optional random displacement of every element.
struct ArraySource {
  std::optional<std::string> file;
  layout::LatticeLayout lattice;
  double jitter = 0.0;       // largest displacement along x and y, a fraction of dx and dy
  unsigned seed = 1;         // of the displacements
  // A layout beyond a plain lattice (outline, thinning, failed elements, an irregular
  // layout, the circular taper: array_shape_keys.hpp), built in place of `lattice`.
  std::optional<layout::ShapedLayout> shape;
};

// A rectangular microstrip patch in ohms ([element.patch]): the cavity on its substrate,
// the conductors' loss, the feed and the port impedance. Lengths in millimetres.
struct PatchInOhms {
  double eps_r = 2.2;          // the substrate's relative permittivity
  double height_mm = 1.588;    // its height h
  double tan_delta = 0.0;      // its loss tangent
  std::optional<double> conductivity;  // of the conductors, S/m; nothing: perfect conductors
  // The textbook's W and L for a resonance at design_ghz; else width_mm and length_mm.
  std::optional<double> design_ghz;
  double width_mm = 0.0, length_mm = 0.0;
  bool probe = false;          // a coaxial probe instead of an inset feed
  double feed_mm = 0.0;        // the feed's distance from the radiating edge, along L
  double probe_radius_mm = 0.25;
  double port_ohm = 50.0;      // the reference impedance of every port
};

// The element model and its parameters (as the programs ask for them).
struct Element {
  // The element model (coupling/element_models.hpp): edge_pair (veskan) or rect_patch (vorkan).
  coupling::ElementModelId model = coupling::ElementModelId::edge_pair;
  float length = 0.0f;       // effective patch length, in `metres_per_unit`
  float width = 0.0f;        // effective width (a model with a width only)
  float metres_per_unit = 1.0f;
  float pol = 0.0f;          // 0 linear, -1 RHC, +1 LHC, 2 H-plane
  // Points in each edge integral of the element models: enough for the mutual admittance
  // of neighbours half a wavelength apart to settle to about 1e-3.
  int points_per_edge = 10;
  float ratio_db = 0.0f;
  float fnorm = 1.0f;        // normalised frequency
  // "radiated" (the power-consistent element: a passive network whose far field and network
  // agree on power) or "programs" (the models' closed form, veskan's and vorkan's figures).
  coupling::SelfConductance conductance = coupling::SelfConductance::radiated;
  // [element.patch]: the element as a real patch in ohms (band_patch.hpp); nothing: the
  // programs' normalised element.
  std::optional<PatchInOhms> patch;
};

struct ScanDirection {
  float theta = 0.0f;  // degrees
  float phi = 0.0f;
};

struct Scan {
  std::vector<ScanDirection> directions;  // the list, then the grid (theta inner, phi outer)
  int phase_bits = 0;
  bool coupled = true;
};

// A principal cut: conical (theta fixed, phi stepped) or great circle (phi fixed).
struct Cut {
  bool conical = false;
  float fixed = 0.0f;
  pattern::SurveyRange range;
  int code = 1;
  std::vector<int> directions;  // the scan directions (from 1) it is computed for; empty: all
};

// A pattern survey over a grid of directions.
struct Survey {
  pattern::SurveyKind kind = pattern::SurveyKind::conic;
  pattern::SurveyRange inner;
  pattern::SurveyRange outer;
  int code = 9;
  bool labels = true;  // the pattern file opens with the header line naming its columns
  std::vector<int> directions;  // the scan directions (from 1) it is computed for; empty: all
};

// Whether a cut or survey with `directions` is computed for scan direction k (from 0).
inline bool computed_for(const std::vector<int>& directions, std::size_t k) {
  if (directions.empty()) return true;
  for (int d : directions)
    if (static_cast<std::size_t>(d) == k + 1) return true;
  return false;
}

// How many of `total` scan directions it is computed for.
inline std::size_t directions_computed(const std::vector<int>& directions, std::size_t total) {
  std::size_t count = 0;
  for (std::size_t k = 0; k < total; ++k) count += computed_for(directions, k) ? 1 : 0;
  return count;
}

// The active admittance of one element against theta in one plane.
struct AdmittanceSweep {
  int element = 1;
  float phi = 0.0f;
  pattern::SurveyRange theta;
};

// The element pattern the array analyses radiate with (ElementKind, names.hpp): the element
// current model of the study's element, or an ideal element for checks against array
// theory (isotropic, or the cosine element of a large matched array).

// The admittance the active reflection is measured against.
struct ReflectionReference {
  enum class Kind {
    isolated,   // each element's isolated self admittance YMUT(m,m)/2: an element alone reads 0
    broadside,  // the active admittance of the centre element with the beam at broadside
    given       // `value`, normalised like YMUT
  };
  Kind kind = Kind::isolated;
  numeric::Complex value{};
};

// The active reflection coefficient of the elements against scan.
struct ActiveReflection {
  ReflectionReference reference;
  bool summary = false;          // per direction only the worst, centre and average |Gamma|
  std::vector<int> elements;     // the elements reported (not with summary); empty: all
  std::vector<int> directions;   // the scan directions (from 1); empty: all
};

// Embedded element patterns in one great-circle cut, once for the array.
struct EmbeddedPatterns {
  std::vector<int> elements;     // the driven elements; empty: the centre element
  float phi = 0.0f;              // the plane of the cut, degrees
  pattern::SurveyRange theta{-90.0f, 90.0f, 1.0f};  // negative theta lies at phi + 180
  int code = 9;                  // the output code, as the cuts': 9, the power
  ElementKind element = ElementKind::model;
};

// Directivity, realized gain, coupled efficiency, beamwidths, sidelobes and grating lobes
// of the beam of each scan direction, radiated by the study's own currents.
struct BeamFigures {
  ElementKind element = ElementKind::model;
  bool sidelobe_map = true;      // search the whole hemisphere for the peak sidelobe
  std::vector<int> directions;
  // The source admittance behind the ports for the realized gain, normalised like YMUT;
  // nothing: each element's isolated self admittance YMUT(m,m)/2.
  std::optional<numeric::Complex> reference;
  // Instead: the centre element's active admittance at broadside, found once the network
  // is solved (the study file's reference = "broadside", its own or the active reflection's).
  bool broadside_reference = false;
};

// Trials of failed elements and random excitation errors at each scan direction.
struct MonteCarlo {
  int trials = 100;
  std::vector<int> failed;       // failed in every trial
  double failed_share = 0.0;     // a further share of the elements failed at random per trial
  double amplitude_sd_db = 0.0;
  double phase_sd_deg = 0.0;
  std::uint64_t seed = 1;        // trial k draws from seed + k
  ElementKind element = ElementKind::model;
  bool sidelobe_map = true;
  std::vector<int> directions;
};

// An element of the infinite array on the study's lattice (array/infinite_array.hpp): at
// the study's scan directions, or over an n x n grid of the u-v disk.
struct InfiniteArrayAnalysis {
  bool programs_self = false;  // the programs' closed-form self admittance instead of the radiated power
  double window = 8.0;         // the lattice sum's window edge, wavelengths
  std::optional<numeric::Complex> reference;  // nothing: the element's self admittance
  int map = 0;                 // > 0: the u-v grid instead of the scan directions
  std::optional<double> scan_limit;  // the design's scan limit, degrees: a ring on the u-v map
};

// What is computed for every scan direction. New analyses add a member and a table in
// [analyses] (study_file.cpp) and a writer (outputs.hpp).
struct Analyses {
  bool currents = false;
  // EFFMODE: 0 none, 1 uniform, 2 tapered. The tapered form weighs each element's coupling
  // by its current. (A study file without [analyses] asks for nothing: 0.)
  int efficiency_mode = 2;
  std::vector<Cut> cuts;
  std::vector<Survey> surveys;
  std::optional<AdmittanceSweep> admittance_sweep;  // once, independent of the scan directions
  std::optional<ActiveReflection> active_reflection;
  std::optional<EmbeddedPatterns> embedded_patterns;  // once
  std::optional<BeamFigures> beam_figures;
  std::optional<MonteCarlo> monte_carlo;
  std::optional<InfiniteArrayAnalysis> infinite_array;  // once, from the lattice and the element alone
  // The network's passivity and power agreement before the scan: none, up to 16 384
  // elements (beyond, without the whole matrix, it is left out); true, also beyond on a flat
  // lattice of the structured path (Lanczos over FFT products: 26 s at 100 000 elements);
  // false, left out.
  std::optional<bool> network_check;
};

// The [analyses] keys of `a` that read the admittance matrix ("efficiency, monte_carlo");
// empty when none does. The beam figures read only the currents. (A solver spread over
// several machines and the structured path answer all of them; only the Touchstone export
// and the factors file need the whole matrix.)
inline std::string whole_matrix_analyses(const Analyses& a) {
  std::string keys;
  const auto add = [&keys](bool asked, const char* key) {
    if (asked) keys += (keys.empty() ? "" : ", ") + std::string(key);
  };
  add(a.efficiency_mode > 0, "efficiency");
  add(a.admittance_sweep.has_value(), "admittance_sweep");
  add(a.active_reflection.has_value(), "active_reflection");
  add(a.embedded_patterns.has_value(), "embedded_patterns");
  add(a.monte_carlo.has_value(), "monte_carlo");
  return keys;
}

// The lists of element numbers the analyses name, with the key that names them, to be
// checked against the array once it is built.
struct NamedElements {
  std::string key;  // "[analyses.monte_carlo] failed"
  std::vector<int> elements;
};
inline std::vector<NamedElements> named_elements(const Analyses& a) {
  std::vector<NamedElements> named;
  if (a.active_reflection) named.push_back({"[analyses.active_reflection] elements", a.active_reflection->elements});
  if (a.embedded_patterns) named.push_back({"[analyses.embedded_patterns] elements", a.embedded_patterns->elements});
  if (a.monte_carlo) named.push_back({"[analyses.monte_carlo] failed", a.monte_carlo->failed});
  return named;
}

struct Outputs {
  std::string folder = ".";
  bool csv = true;
  bool npy = false;
  bool report = true;  // the report's listings in the programs' layout (study.txt)
  bool svg = false;
  bool touchstone = false;  // the array's own N-port as S-parameters at the operating frequency (network.s<N>p)
};

// A factors file (files/factors_file.hpp) the study's matrix and factors are saved to, or
// taken from instead of the fill and factorisation.
struct MatrixReuse {
  std::optional<std::string> save;
  std::optional<std::string> load;
};

// [solver]: which path solves the coupled currents. The dense path fills the whole matrix
// and factorises it (exact, N^2 memory, N^3 time); the structured path, for elements on a
// lattice, keeps one admittance per site difference and solves by preconditioned GMRES
// with FFT products (N log N) to the residual given.
struct SolverKeys {
  enum class Path { automatic, dense, structured, compressed };
  Path path = Path::automatic;
  double residual = 1e-6;     // |b - Y x| / |b| the structured path reaches
  int max_iterations = 500;   // products with Y per direction
  bool accept_unconverged = false;  // a solve short of the residual ends arraystudy with status 0 (its outputs marked)
  double tolerance = 1e-5;    // the compressed path's far blocks, relative to each block's norm (compressed::kDefaultTolerance)
};

// The names of [solver] path, as the study file and the tools take them.
inline constexpr std::array<Named<SolverKeys::Path>, 4> kSolverPaths = {{
    {"auto", SolverKeys::Path::automatic},
    {"dense", SolverKeys::Path::dense},
    {"structured", SolverKeys::Path::structured},
    {"compressed", SolverKeys::Path::compressed},
}};

// Where the study's mutual admittance matrix comes from.
struct MatrixSource {
  enum class Kind {
    fill,            // filled with the element model; a factors file when `matrix.load` names one
    programs_files,  // the coupling-matrix file (with its factors) veskan and vorkan save
    none             // the elements uncoupled, each alone with its matched source (YMUT = 2 I)
  };
  Kind kind = Kind::fill;
  std::string matrix_file;                  // programs_files: the coupling-matrix file
  // programs_files and none: the element current model from the element-current file the
  // programs save; without it the analyses radiate with the ideal element they name.
  std::optional<std::string> current_file;
  // programs_files: the operating FNORM is the matrix file's, not `element.fnorm`.
  bool fnorm_of_matrix_file = false;
};

// [frequency]: the frequencies a study runs at, GHz, rising; empty: the one operating
// frequency of the array and the element, as ever.
struct FrequencyAxis {
  std::vector<double> ghz;
  // The fills the patch's coupling is interpolated between across the band
  // (coupling/band_interpolation.hpp); 0: as many as the band's width needs.
  int anchors = 0;
};

// [steering]: how the steering phase is made, as built (array/excitation.hpp): true time
// delay (the phase follows the frequency, the beam stays put) or phase shifters set at a
// design frequency (the beam squints across the band).
struct Steering {
  array::SteeringDevice device = array::SteeringDevice::true_time_delay;
  std::optional<double> design_ghz;  // phase shifters; nothing: the operating frequency
};

// The grounded dielectric slab the patches stand on ([substrate]; coupling/grounded_slab.hpp):
// the finite array's coupling through its space and surface waves (coupling/slab_coupling.hpp).
struct Substrate {
  double permittivity = 1.0;   // relative, at least 1
  double thickness = 0.0;      // in `unit`, above 0
  std::string unit = "mm";     // mm, cm, m, in, mil or lambda (of the operating frequency)
  double loss_tangent = 0.0;   // the finite array's fill takes 0 (lossless)
};

struct Study {
  std::string file;  // the study file, for messages
  MatrixReuse matrix;
  ArraySource array;
  Element element;
  Scan scan;
  Analyses analyses;
  Outputs outputs;
  SolverKeys solver;
  int threads = 0;  // 0: all cores
  MatrixSource source;
  FrequencyAxis frequency;
  Steering steering;
  std::optional<Substrate> substrate;  // nothing: the patches over the bare ground plane (free space)
};

// A study file that cannot be read or says something arraystudy cannot take: the
// message names the file, the key and the value.
class StudyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a study file (TOML). Relative file names in it are taken from the study file's
// folder. Throws files::FatalError for a file that is missing or cannot be read, StudyError
// for what it says.
Study read_study(const std::string& path);
// The same from the text of a study file; `name` stands for the file in messages, and
// relative file names are taken from the current folder.
Study read_study_text(const std::string& text, const std::string& name);

}  // namespace study
