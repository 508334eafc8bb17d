#pragma once
// The state of one array's coupling study, as the programs keep it for a run: the array
// definition, the element current model, the mutual admittance matrix YMUT with its LU
// factors (PIVREC, PIVSGN), GNORM and FNORM; and what the programs compute from it, step by
// step as their set-up, scan, sweep and pattern stages do, without asking anything. The
// matrix is factorised once: the array analyses share the factors (network()). The Python
// package binds this type directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "array/array.hpp"
#include "files/files.hpp"
#include "numeric/numeric.hpp"
#include "pattern/pattern.hpp"
#include "study/bounds.hpp"
#include "study/names.hpp"
#include "study/progress.hpp"

namespace study {

struct MonteCarlo;  // study.hpp: the settings of [analyses.monte_carlo]

// The coupled solution of one scan direction, as the scan stage leaves it.
struct ScanSolution {
  std::vector<numeric::Complex> excitation;  // the quantised free excitation (BRHS)
  std::vector<numeric::Complex> currents;    // coupled (or free) currents, unit total power
  std::vector<float> power;                  // |x|^2 of each current before normalising (PWR)
  bool normalised = true;                    // false: every current is zero, left as it is
  std::optional<float> efficiency;           // coupled efficiency (power ratio); none if undefined
};

// A principal cut or a survey: the angles (or u, v) and the output in dB and degrees.
struct PatternValues {
  std::vector<float> inner, outer;  // a cut has only `inner`
  std::vector<float> db, degrees;   // inner index fastest
};

// An element parameter the element models can compute no current model from: a ratio of
// the edge currents beyond what a REAL holds, or a patch so long (or so short) at the
// operating frequency that its currents are not finite. Each front end names the
// parameter in its own terms ([element] length, --length, Element.length) before the
// value and the refusal; what() is "key value: refusal".
class ElementParameterError : public std::invalid_argument {
 public:
  ElementParameterError(std::string key, double value, std::string refusal);
  const std::string& key() const { return key_; }  // "length", "width" or "ratio_db"
  double value() const { return value_; }          // as the user gave it, in the user's units
  const std::string& refusal() const { return refusal_; }

 private:
  std::string key_;
  double value_;
  std::string refusal_;
};

// Checks the element parameters of a fill (lengths in units of `metres_per_unit`) for the
// model `steps` at the file frequency `f_file_ghz` and FNORM before anything is filled:
// the edge ratio against its bound, then the current model and normalisations the model
// computes from them, which must be finite. Every front end's fill passes here (the
// programs' own fill does not: their element-current file names the fault). Throws
// ElementParameterError naming the parameter at fault (the width of a rectangular patch
// when a square patch of its length gives finite currents, else the length).
void check_element_parameters(const coupling::ElementModelSteps& steps, const array::ElementParameters& element,
                              float metres_per_unit, float f_file_ghz, float fnorm);

class CouplingStudy {
 public:
  // Fills YMUT with the element model `model_id` (coupling/element_models.hpp) for
  // the array file `array_path`, the element parameters (lengths in units of
  // `metres_per_unit`) and FNORM; the element current model goes through `scratch_file`.
  // Refuses what the programs refuse: points per edge outside 1..5000, FNORM not positive,
  // two elements at one position, element parameters that give no finite current model
  // (ElementParameterError); and a matrix with entries that are not finite (patches that
  // touch or overlap). Patches that touch or overlap leave overlap_warning().
  static CouplingStudy fill(const std::string& array_path, coupling::ElementModelId model_id, const array::ElementParameters& element,
                            float metres_per_unit, float fnorm, const std::string& scratch_file, int threads,
                            ProgressReport* progress = nullptr);
  // The same for an array held in memory (files::ArrayFile::in_memory, or read), with no
  // element limit but memory: the matrices and the fill's working storage are weighed
  // against the memory available (or `memory_limit`) before anything is allocated, as
  // every study's are, and refused with std::invalid_argument saying what it needs.
  // (coupling_study_fill.cpp)
  static CouplingStudy fill(files::ArrayFile array, coupling::ElementModelId model_id, const array::ElementParameters& element,
                            float metres_per_unit, float fnorm, const std::string& scratch_file, int threads,
                            ProgressReport* progress, std::optional<std::uint64_t> memory_limit);

  // Loads a saved matrix with its factors and current file, for the array file
  // `array_path`, which must have as many elements as the matrix.
  static CouplingStudy load(const std::string& matrix_path, const std::string& current_path,
                            const std::string& array_path);
  // The same for an array held in memory.
  static CouplingStudy load(const std::string& matrix_path, const std::string& current_path, files::ArrayFile array);

  // LUDCMC of YMUT into its factors (once; later calls do nothing). A row of zeros calls
  // `on_singular_row`. Calls from several threads are taken one at a time (the later ones
  // find the factors made); other studies factorise meanwhile. A cancelled factorisation
  // leaves the study unfactorised.
  void factorise(int threads, const std::function<void()>& on_singular_row, ProgressReport* progress = nullptr);
  bool factorised() const { return factorised_; }

  // Writes the coupling-matrix file and the element-current file (factorises first), each
  // whole or not at all (files/output_file.hpp), with the bytes the programs save.
  void save(const std::string& matrix_path, const std::string& current_path);

  // The array file's elements with new coefficients (an adjusted copy, as the set-up's
  // " Write adjusted ZENTA file " writes it, over the start of an existing file).
  void write_adjusted_array(const std::vector<numeric::Complex>& coefficients, const std::string& path) const;
  // The bytes of that copy, for a front end that writes it whole.
  std::vector<std::uint8_t> adjusted_array_bytes(const std::vector<numeric::Complex>& coefficients) const;

  // The scan stage for one direction (degrees, phase bits 0..16): excitation, coupled
  // solve when `coupled`, normalisation, efficiency by `effmode` (0 none, 1 uniform, 2 tapered).
  ScanSolution scan(float theta, float phi, int bits, bool coupled, int effmode) const;

  // The same for directions (theta[d], phi[d]): currents of direction d at [d * N],
  // efficiencies (NaN where undefined) in `efficiency`. Solved many at a time; the same
  // bits as `scan` for each direction. `progress` between groups of directions.
  void scan_many(const std::vector<float>& theta, const std::vector<float>& phi, int bits, bool coupled, int effmode,
                 std::vector<numeric::Complex>& currents, std::vector<float>& efficiency, ProgressReport* progress,
                 int threads) const;

  // The normalised active admittance of element m (1..N) under `currents`.
  std::optional<numeric::Complex> active_admittance(const std::vector<numeric::Complex>& currents, int m) const;

  // The admittance sweep of element m against theta in the plane phi. With `progress`
  // the coupled sweep reports its angles in blocks (the same bits); a report that throws stops it.
  std::vector<array::SweepPoint> admittance_sweep(int m, float phi, const pattern::SurveyRange& theta,
                                                  bool coupled, ProgressReport* progress = nullptr) const;

  // A principal cut of the field of `currents` (the scan stage's currents times the square
  // root of the efficiency, as the pattern stage radiates them): conical (theta fixed,
  // phi over `range`) or great circle (phi fixed, theta over `range`), output `code` 1..9.
  PatternValues cut(const std::vector<numeric::Complex>& currents, int code, bool conical, float fixed,
                    const pattern::SurveyRange& range, int threads) const;

  // A survey grid of `kind`; db and degrees with the inner coordinate fastest.
  PatternValues survey(const std::vector<numeric::Complex>& currents, int code, pattern::SurveyKind kind,
                       const pattern::SurveyRange& inner, const pattern::SurveyRange& outer, ProgressReport* progress,
                       int threads) const;

  // The output `code` in the directions (theta[i], phi[i]) in degrees, as a cut computes them.
  void directions(const std::vector<numeric::Complex>& currents, int code, const std::vector<float>& theta,
                  const std::vector<float>& phi, std::vector<float>& db, std::vector<float>& degrees,
                  int threads) const;

  // E theta and E phi of the array field in one direction (degrees).
  pattern::FarField field(const std::vector<numeric::Complex>& currents, float theta, float phi) const;

  // The array analyses of this array at FNORM, each the computation of the study runner's
  // module of the same name (analyses/<name>.hpp), so that a study file and these methods
  // give the same values bit for bit. Each uses the study's factors once factorise() has
  // run, and a factorised copy of YMUT before then. `element` names the element pattern
  // radiated: "model" (the element current model), "isotropic" or "cosine".
  // Each reports to `progress` (when given) between pieces of its work, the copy's
  // factorisation included; a report that throws stops it there, the study unchanged.
  array::ArrayLayout layout(int bits) const;
  // The matrix and its factors; `coupled` false: the elements alone with their matched
  // sources (YMUT = 2 I), as every analysis may also be run.
  array::CoupledNetwork network(bool coupled = true, ProgressReport* progress = nullptr) const;
  array::ElementPattern element_pattern(const std::string& element) const;

  // Gamma of every element in each scan direction; `reference` the admittance Gamma is
  // measured against (none: each element's isolated self admittance).
  array::ReflectionSweep active_reflection(const std::vector<array::ScanAngle>& scans, int bits,
                                           std::optional<numeric::Complex> reference, int threads,
                                           bool coupled = true, ProgressReport* progress = nullptr) const;
  // The same summarised per direction (worst, centre, average |Gamma|); `centre` is set to
  // the centre element used.
  std::vector<array::ReflectionSummary> active_reflection_summary(const std::vector<array::ScanAngle>& scans, int bits,
                                                                  std::optional<numeric::Complex> reference,
                                                                  int threads, int& centre, bool coupled = true,
                                                                  ProgressReport* progress = nullptr) const;
  // Embedded patterns of `elements` (1..N; none: the centre element) in the directions of
  // `cut`, output `code` 1..9.
  array::EmbeddedPatterns embedded_patterns(const array::PatternCut& cut, const std::vector<int>& elements, int code,
                                            const std::string& element, int threads, bool coupled = true,
                                            ProgressReport* progress = nullptr) const;
  // The passivity of the array's network and the far field's power against the network's
  // for the broadside currents (passivity.hpp), radiated by the element pattern `element`.
  std::pair<array::NetworkPassivity, array::PowerAgreement> network_power(const std::string& element, int threads,
                                                                          ProgressReport* progress = nullptr) const;
  // Beam figures of `currents` (unit total power) scanned to `scan`, with the coupled
  // efficiency `efficiency` beside the directivity and the realized gain of the ports,
  // whose sources have the admittance `reference` (normalised like YMUT; none: each
  // element's isolated self admittance, as the active reflection takes it). Needs no
  // factors: the currents at the ports are a product with YMUT.
  array::BeamFigures beam_figures(const std::vector<numeric::Complex>& currents, array::ScanAngle scan,
                                  float efficiency, const std::string& element, const array::FigureOptions& options,
                                  bool coupled = true, std::optional<numeric::Complex> reference = {},
                                  ProgressReport* progress = nullptr) const;
  // Monte-Carlo trials of failures and errors of the array file's coefficients, as the
  // study file's [analyses.monte_carlo] gives them (`settings`: its trials, failures,
  // errors, seed, element pattern and sidelobe search; its directions are not read), with
  // the coupled efficiency by `efficiency_mode` (0 none, 1 uniform, 2 tapered).
  array::MonteCarloResult monte_carlo(array::ScanAngle scan, int bits, const MonteCarlo& settings,
                                      int efficiency_mode, int threads, bool coupled = true,
                                      ProgressReport* progress = nullptr) const;
  // The array file's coefficients with trial `trial`'s failures and errors of `settings`.
  std::vector<numeric::Complex> perturbed_coefficients(const MonteCarlo& settings, std::uint64_t trial) const;

  // The warning of patches that touch or overlap (patch_checks.hpp), for a filled matrix.
  const std::optional<std::string>& overlap_warning() const { return overlap_warning_; }
  // A study held over a run of several arrays, as the programs keep theirs: matrices of
  // `capacity` x `capacity` allocated at once (a run without the memory stops before it
  // asks anything), no matrix and no array yet. The steps below then fill, load, keep
  // and save the matrix in place.
  static CouplingStudy reserve(int capacity);

  // Reads a saved matrix with its factors in place of the one in memory (no array yet;
  // the array set next must have as many elements). PIVSGN is not read back: the file
  // keeps it truncated, and the study keeps the one it had.
  files::MatrixFileHeader load_matrix(const std::string& matrix_path);
  // Reads the element current model from `path`, the file that save_current_file copies.
  void load_current_model(const std::string& path);
  // The array whose coefficients and positions the scans use, for the matrix in memory:
  // as many elements (a changed distribution, or an adjusted copy of the array file).
  void set_array(files::ArrayFile array);
  // Fills YMUT in place for `array` with `model` and the element parameters (lengths in
  // units of `metres_per_unit`) at FNORM; the element current model goes through
  // `scratch_file`. The factors are those of the earlier matrix until factorise().
  void fill_matrix(files::ArrayFile array, const array::ElementModel& model, const array::ElementParameters& element,
                   float metres_per_unit, float fnorm, const std::string& scratch_file,
                   const coupling::FillOptions& options);
  // Writes the coupling-matrix file alone (factorises first); a name that is a symbolic
  // link is refused unless `links` says to follow it (the programs' dialogue does).
  void save_matrix(const std::string& matrix_path, files::LinkPolicy links = files::LinkPolicy::refuse) const;
  // Copies the file the element current model was filled into or loaded from, byte for byte.
  void save_current_file(const std::string& current_path) const;
  // Order of the factorised matrix in memory, 0 when there is none.
  int matrix_order() const { return factorised_ ? n_ : 0; }
  // The element parameters of the last matrix filled (those of an earlier fill after a load).
  const array::ElementParameters& element() const { return element_; }
  // The array excitation of `currents` (N of them) with the element positions.
  pattern::ArrayExcitation excitation_of(std::span<const numeric::Complex> currents) const;

  int size() const { return n_; }
  float fnorm() const { return fnorm_; }
  float gnorm() const { return gnorm_; }
  float pivsgn() const { return pivsgn_; }
  const files::ArrayFile& array() const { return *array_; }
  const numeric::ComplexMatrix& ymut() const { return *ymut_; }
  const numeric::ComplexMatrix& ylu() const { return *ylu_; }
  const std::vector<int>& pivrec() const { return pivrec_; }
  const files::CurrentModel& current_model() const { return model_; }

 private:
  explicit CouplingStudy(files::ArrayFile array);
  CouplingStudy(int capacity, std::nullopt_t);
  // The load of the matrix and current files, then of the array `array` gives.
  static CouplingStudy load(const std::string& matrix_path, const std::string& current_path,
                            const std::function<files::ArrayFile()>& array);
  // What every fill refuses of the parameters before the array is looked at.
  static void check_fill_parameters(const array::ElementParameters& element, float fnorm);
  static CouplingStudy fill_checked(files::ArrayFile file, coupling::ElementModelId model_id, const array::ElementParameters& element,
                                    float metres_per_unit, float fnorm, const std::string& scratch_file, int threads,
                                    ProgressReport* progress);
  void take_array(files::ArrayFile array);
  array::FactorisedMatrix factorised_matrix() const;
  void require_factors() const;
  void check_currents(std::span<const numeric::Complex> currents) const;

  std::optional<files::ArrayFile> array_;
  int n_ = 0;
  float fnorm_ = 1.0f;
  float gnorm_ = 0.0f;
  float pivsgn_ = 1.0f;
  // Shared with the analyses' CoupledNetwork views (network()), never copied.
  std::shared_ptr<numeric::ComplexMatrix> ymut_;
  std::shared_ptr<numeric::ComplexMatrix> ylu_;
  std::vector<int> pivrec_;
  bool factorised_ = false;
  // Taken by factorise(): one factorisation of this study at a time.
  std::unique_ptr<std::mutex> factorise_lock_ = std::make_unique<std::mutex>();
  files::CurrentModel model_;
  std::optional<std::string> overlap_warning_;
  std::string current_file_;  // the file model_ was filled into or loaded from
  array::ElementParameters element_;
  std::vector<float> x_, y_, z_;  // element positions, radians at the file frequency
};

}  // namespace study
