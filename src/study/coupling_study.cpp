/*
 * Keeps an array's admittance matrix, its LU factors and the element current model together, and
 * answers scan, sweep and far-field questions from them. A study is filled from an array file,
 * loaded with its factors from a matrix file, or reserved empty at a capacity and then filled or
 * loaded step by step. A filled study must go through factorise() before coupled scans, coupled
 * sweeps or saving, and a new fill drops the factors again. Scans return the element currents to
 * the caller, who hands them back to the admittance and pattern methods; the study does not store
 * them.
 */
#include "study/coupling_study.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "files/output_file.hpp"
#include "numeric/constants.hpp"
#include "study/patch_checks.hpp"
#include "study/scan_batch.hpp"
#include "study/solver.hpp"

namespace study {

namespace {

// Survey points computed together between two progress reports.
constexpr std::int64_t kSurveyBatch = 8192;

std::string number(long long v) { return std::to_string(v); }

// One NaN or infinity in a position or in either part of a current component is enough to reject
// the whole model.
bool finite_model(const files::CurrentModel& m) {
  const auto finite = [](const numeric::Complex& c) { return std::isfinite(c.re) && std::isfinite(c.im); };
  for (std::size_t k = 0; k < m.position.size(); ++k)
    for (std::size_t i = 0; i < 3; ++i)
      if (!std::isfinite(m.position[k][i]) || !finite(m.electric[k][i]) || !finite(m.magnetic[k][i])) return false;
  return true;
}

// Whether the model computes finite normalisations and currents for the patch.
bool computable(const coupling::ElementModelSteps& steps, const coupling::PatchElement& patch, float f_file, float f) {
  // The normalisation is tested first, and the current model is computed only if gnorm and q are
  // finite.
  const coupling::Normalisation n = steps.normalisation(patch, f_file, f);
  return std::isfinite(n.gnorm) && std::isfinite(n.q) && finite_model(steps.current_model(patch, f));
}

}  // namespace

// The base class is initialised before the members, so the message is put together while key and
// refusal still hold their text; only then are they moved into the fields that let a caller word
// its own message.
ElementParameterError::ElementParameterError(std::string key, double value, std::string refusal)
    : std::invalid_argument(key + " " + files::value_text(value) + ": " + refusal),
      key_(std::move(key)),
      value_(value),
      refusal_(std::move(refusal)) {}

// Finds out whether a patch can be computed by running the model's own steps on it, before any
// matrix is filled. A patch that fails is reported under the one parameter to blame, in the unit
// the caller gave, with its size in wavelengths.
void check_element_parameters(const coupling::ElementModelSteps& steps, const array::ElementParameters& element,
                              float metres_per_unit, float f_file_ghz, float fnorm) {
  // Tested before the model is run: currents that overflow because of the ratio would otherwise be
  // blamed on the patch's length or width.
  if (const Refusal why = bounds::edge_ratio_db(element.ratio_db))
    throw ElementParameterError("ratio_db", element.ratio_db, *why);
  const coupling::PatchElement patch = array::patch_in_metres(element, metres_per_unit);
  // fnorm scales the array file's frequency: 10 GHz with fnorm 1.1 is computed at 11 GHz.
  const float f = f_file_ghz * fnorm;
  if (computable(steps, patch, f_file_ghz, f)) return;
  // A rectangular patch whose square of the same length is computable fails by its width.
  coupling::PatchElement square = patch;
  square.width_m = patch.length_m;
  // The width is blamed only if the model takes one and the square of side length_m is computable.
  // If that square fails too, the length alone is already too much and is the one named.
  const bool width = !steps.square && computable(steps, square, f_file_ghz, f);
  // Size over wavelength: at 10 GHz the wavelength is about 0.03 m, so a patch of 0.06 m is said
  // to be 2 wavelengths.
  const double wavelengths = (width ? patch.width_m : patch.length_m) / (numeric::kLightSpeed / f);
  throw ElementParameterError(width ? "width" : "length", width ? element.width : element.length,
                              "gives an element current model that is not finite at " + files::value_text(f) +
                                  " GHz: the patch is " + files::value_text(wavelengths) + " wavelengths " +
                                  (width ? "wide" : "long"));
}

// take_array comes first because it sets n_, by which the matrices and the pivot record are sized.
// The matrices start without values; load() copies them in.
CouplingStudy::CouplingStudy(files::ArrayFile array) {
  take_array(std::move(array));
  ymut_ = std::make_shared<numeric::ComplexMatrix>(n_);
  ylu_ = std::make_shared<numeric::ComplexMatrix>(n_);
  pivrec_.assign(static_cast<std::size_t>(n_), 0);
}

// The form without an array: array_ stays empty, and the capacity may be larger than the element
// count of the array taken later. The nullopt argument only tells this constructor apart from the
// other.
CouplingStudy::CouplingStudy(int capacity, std::nullopt_t)
    : ymut_(std::make_shared<numeric::ComplexMatrix>(capacity)),
      ylu_(std::make_shared<numeric::ComplexMatrix>(capacity)),
      pivrec_(static_cast<std::size_t>(capacity), 0) {
  fnorm_ = 0.0f;
}

// Sets everything that follows from the array: its element count and the coordinates the pattern
// methods read. The array is moved into place before it is read, and the matrices are left alone,
// so the caller must see to it that they fit.
void CouplingStudy::take_array(files::ArrayFile array) {
  array_ = std::move(array);
  n_ = array_->element_count();
  const auto n = static_cast<std::size_t>(n_);
  x_.assign(n, 0.0f);
  y_.assign(n, 0.0f);
  z_.assign(n, 0.0f);
  array::element_positions(*array_, x_, y_, z_);
}

// The parameters are checked before the array file is opened, so a bad value is refused without
// reading it.
CouplingStudy CouplingStudy::fill(const std::string& array_path, coupling::ElementModelId model_id,
                                  const array::ElementParameters& element, float metres_per_unit, float fnorm,
                                  const std::string& scratch_file, int threads, ProgressReport* progress) {
  check_fill_parameters(element, fnorm);
  return fill_checked(files::ArrayFile::open(array_path), model_id, element, metres_per_unit, fnorm, scratch_file,
                      threads, progress);
}

void CouplingStudy::check_fill_parameters(const array::ElementParameters& element, float fnorm) {
  if (element.npts < 1 || element.npts > capacity::kMaxPointsPerEdge) {
    throw std::invalid_argument("Points in edge integrals must be 1 to " + number(capacity::kMaxPointsPerEdge));
  }
  // The negated comparison also catches NaN, which `fnorm <= 0` would let through.
  if (!(fnorm > 0.0f) || !std::isfinite(fnorm)) throw std::invalid_argument("The normalized frequency must be positive");
}

// Everything that can be refused from the array and the patch alone is refused before the matrices
// are allocated. The study returned has its matrix but no factors yet.
CouplingStudy CouplingStudy::fill_checked(files::ArrayFile file, coupling::ElementModelId model_id,
                                          const array::ElementParameters& element, float metres_per_unit, float fnorm,
                                          const std::string& scratch_file, int threads, ProgressReport* progress) {
  if (const auto pair = files::find_coincident_elements(file)) {
    throw std::invalid_argument("Elements " + number(pair->first) + " and " + number(pair->second) +
                                " of the array file are at the same position; their coupling is not defined.");
  }
  const array::ElementModel& model = coupling::element_model(model_id);
  check_element_parameters(model.steps(), element, metres_per_unit, file.frequency_ghz(), fnorm);
  CouplingStudy s(file.element_count(), std::nullopt);
  coupling::FillOptions options;
  options.threads = threads;
  const ProgressStage stage(progress, "fill");
  options.progress = stage.shares();
  // Worked out while `file` is still whole, since the next call moves it away. The text is kept so
  // that a matrix that turns out not finite can be reported together with the touching patches.
  s.overlap_warning_ = patch_overlap_warning(file, array::patch_in_metres(element, metres_per_unit), !model.has_width);
  s.fill_matrix(std::move(file), model, element, metres_per_unit, fnorm, scratch_file, options);
  // Only the computed entries can show this, so the check follows the fill and stands before any
  // factorisation.
  require_finite_matrix(*s.ymut_, s.n_, s.overlap_warning_);
  return s;
}

// The matrix file and the current file are read (and refused) before the array.
CouplingStudy CouplingStudy::load(const std::string& matrix_path, const std::string& current_path,
                                  const std::string& array_path) {
  return load(matrix_path, current_path, [&array_path] { return files::ArrayFile::open(array_path); });
}

CouplingStudy CouplingStudy::load(const std::string& matrix_path, const std::string& current_path,
                                  files::ArrayFile array) {
  // The lambda moves the array out and can therefore serve one call only; the shared load below
  // makes just one.
  return load(matrix_path, current_path, [&array] { return std::move(array); });
}

CouplingStudy CouplingStudy::load(const std::string& matrix_path, const std::string& current_path,
                                  const std::function<files::ArrayFile()>& array) {
  numeric::ComplexMatrix ymut, ylu;
  // Sized for the largest matrix, because the element count is known only once the header has been
  // read.
  std::vector<int> pivrec(capacity::kLdim);
  const files::MatrixFileHeader h = files::read_matrix_file(matrix_path, ymut, ylu, pivrec);
  files::CurrentModel model = files::CURCOM(current_path);
  files::ArrayFile file = array();
  // The matrix and the array are paired by element count alone; it is tested before the study is
  // built, as the copy below runs to the header's nel.
  if (file.element_count() != h.nel) {
    throw std::invalid_argument("Array elements " + number(file.element_count()) +
                                " do not match matrix: " + number(h.nel));
  }
  CouplingStudy s(std::move(file));
  s.fnorm_ = h.fnorm;
  s.gnorm_ = h.gnorm;
  // Only the leading nel by nel block is copied, as the study's own matrices are sized for just
  // these elements. Indices count from 1.
  for (int j = 1; j <= h.nel; ++j)
    for (int i = 1; i <= h.nel; ++i) {
      (*s.ymut_)(i, j) = ymut(i, j);
      (*s.ylu_)(i, j) = ylu(i, j);
    }
  std::copy_n(pivrec.begin(), h.nel, s.pivrec_.begin());
  // The file keeps PIVSGN only as a truncated integer: the sign of the row exchanges.
  int exchanges = 0;
  // Pivot j names the row exchanged with row j, so an entry equal to its own number is no
  // exchange. Pivots 2, 2, 3 hold one exchange and give the sign -1; 2, 3, 3 hold two and give +1.
  for (int j = 1; j <= h.nel; ++j) exchanges += s.pivrec_[static_cast<std::size_t>(j - 1)] != j;
  s.pivsgn_ = exchanges % 2 == 0 ? 1.0f : -1.0f;
  s.model_ = std::move(model);
  s.factorised_ = true;
  return s;
}

// May be called repeatedly and from several threads: the flag is read under the lock, so the first
// caller does the work while the others wait and then return at once.
void CouplingStudy::factorise(int threads, const std::function<void()>& on_singular_row, ProgressReport* progress) {
  const std::lock_guard<std::mutex> one_at_a_time(*factorise_lock_);
  if (factorised_) return;
  // LUDCMC works in place, so it gets a copy: the admittances themselves are still needed for
  // efficiencies, active admittances and the matrix file.
  for (int j = 1; j <= n_; ++j)
    for (int i = 1; i <= n_; ++i) (*ylu_)(i, j) = (*ymut_)(i, j);
  numeric::SolverOptions options;
  options.threads = threads;
  const ProgressStage stage(progress, "factorisation");
  options.progress = stage.shares();
  numeric::LUDCMC(*ylu_, n_, pivrec_, pivsgn_, on_singular_row, options);
  // Set only after LUDCMC has returned. If it throws, the study stays unfactorised and the next
  // call starts again from a new copy.
  factorised_ = true;
}

// The matrix file holds the factors too, hence the demand for them. The current file is made from
// the model in memory, not copied from an earlier file, and is written only after the matrix file
// succeeded.
void CouplingStudy::save(const std::string& matrix_path, const std::string& current_path) {
  require_factors();
  files::write_matrix_file(matrix_path, n_, gnorm_, fnorm_, pivsgn_, *ymut_, *ylu_, pivrec_);
  files::replace_file_atomically(current_path, files::current_file_bytes(model_));
}

void CouplingStudy::write_adjusted_array(const std::vector<numeric::Complex>& coefficients,
                                         const std::string& path) const {
  check_currents(coefficients);
  files::write_adjusted_copy(*array_, coefficients, path);
}

std::vector<std::uint8_t> CouplingStudy::adjusted_array_bytes(const std::vector<numeric::Complex>& coefficients) const {
  check_currents(coefficients);
  return files::adjusted_copy(*array_, coefficients);
}

// A logic_error, unlike the invalid_argument of bad data: the calling program left out a step.
void CouplingStudy::require_factors() const {
  if (!factorised_) throw std::logic_error("the matrix is not factorised: call factorise() first");
}

void CouplingStudy::check_currents(std::span<const numeric::Complex> currents) const {
  if (currents.size() != static_cast<std::size_t>(n_)) {
    throw std::invalid_argument("expected " + number(n_) + " element currents, not " + number(
                                    static_cast<long long>(currents.size())));
  }
}

// Does not test that the factors exist: coupled callers call require_factors() first, and an
// uncoupled sweep passes this on with `coupled` false.
array::FactorisedMatrix CouplingStudy::factorised_matrix() const { return {*ymut_, *ylu_, pivrec_, n_}; }

// Solves one direction. Without coupling the element currents are the excitation itself, so an
// unfactorised study can answer too.
ScanSolution CouplingStudy::scan(float theta, float phi, int bits, bool coupled, int effmode) const {
  check_phase_bits(bits);
  if (coupled) require_factors();
  const auto n = static_cast<std::size_t>(n_);
  ScanSolution s;
  s.excitation.resize(n);
  s.currents.resize(n);
  s.power.resize(n);
  array::form_excitation(*array_, fnorm_, theta, phi, bits, s.excitation);
  if (coupled) array::solve_coupled(factorised_matrix(), s.excitation, s.currents);
  else s.currents = s.excitation;
  s.normalised = array::normalise_currents(s.currents, s.power);
  // Taken from the admittance matrix, not its factors, so it is available for uncoupled scans as
  // well.
  s.efficiency = array::coupled_efficiency(effmode, *ymut_, s.currents);
  return s;
}

// Solves many directions in batches that share one solve call each. The outputs are replaced:
// direction d has its n currents from currents[d * n] on and its efficiency in efficiency[d].
void CouplingStudy::scan_many(const std::vector<float>& theta, const std::vector<float>& phi, int bits, bool coupled,
                              int effmode, std::vector<numeric::Complex>& currents, std::vector<float>& efficiency,
                              ProgressReport* progress, int threads) const {
  check_phase_bits(bits);
  if (theta.size() != phi.size()) throw std::invalid_argument("theta and phi must have one entry per direction");
  if (coupled) require_factors();
  const auto n = static_cast<std::size_t>(n_);
  const std::size_t count = theta.size();
  currents.assign(count * n, {});
  efficiency.assign(count, 0.0f);
  numeric::SolverOptions options;
  options.threads = threads;
  // Stays empty for an uncoupled scan, and solve_scan_batch is handed it either way.
  BatchSolve solve;
  if (coupled)
    solve = [&](std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int group) {
      array::solve_coupled(factorised_matrix(), b, x, group, options);
    };
  const ProgressStage stage(progress, "scan directions");
  std::vector<ScanDirection> directions;
  std::vector<numeric::Complex> x;
  for (std::size_t first = 0; first < count; first += kDirectionsPerBatch) {
    // The last batch takes what is left: if a batch were 64, 100 directions would go as 64 and 36.
    const std::size_t group = std::min(kDirectionsPerBatch, count - first);
    directions.clear();
    for (std::size_t d = first; d < first + group; ++d) directions.push_back({theta[d], phi[d]});
    solve_scan_batch(*array_, fnorm_, bits, directions, solve, x);
    // x holds this batch alone, one direction after another, so it lands at first * n: with 10
    // elements, the batch that starts at direction 64 goes to entry 640.
    std::copy(x.begin(), x.end(), currents.begin() + static_cast<std::ptrdiff_t>(first * n));
    const std::vector<std::optional<float>> eff =
        array::coupled_efficiencies(effmode, *ymut_, x, static_cast<int>(group));
    // A direction without an efficiency becomes NaN, since the plain float array has no other way
    // to say so.
    for (std::size_t d = 0; d < group; ++d)
      efficiency[first + d] = eff[d].value_or(std::numeric_limits<float>::quiet_NaN());
    stage.step(static_cast<long long>(first + group), static_cast<long long>(count));
  }
}

// Element m counts from 1. The matrix and the given currents are enough, so no factors are needed;
// an empty result is passed on as it comes.
std::optional<numeric::Complex> CouplingStudy::active_admittance(const std::vector<numeric::Complex>& currents,
                                                                 int m) const {
  check_currents(currents);
  check_element_number(m, n_);
  return array::active_admittance(*ymut_, currents, m);
}

// Sweeps theta at a fixed phi for element m. Only a coupled sweep with a progress report goes
// through the shared network below; an uncoupled or unreported one takes the plain call at the end
// and reports nothing.
std::vector<array::SweepPoint> CouplingStudy::admittance_sweep(int m, float phi, const pattern::SurveyRange& theta,
                                                               bool coupled, ProgressReport* progress) const {
  check_element_number(m, n_);
  check_cut_points(theta, "sweep");
  if (coupled) require_factors();
  if (coupled && progress) {
    // The factors shared, as network() shares them (which is kept apart with the analyses,
    // so that the programs link no eigenvalue routines).
    const ProgressStage stage(progress, "admittance sweep");
    return array::admittance_sweep(*array_, fnorm_, array::CoupledNetwork::share(ymut_, ylu_, pivrec_, n_), coupled, m,
                                   phi, theta, 0, stage.shares());
  }
  return array::admittance_sweep(*array_, fnorm_, factorised_matrix(), coupled, m, phi, theta);
}

// cut(), directions(), survey() and field() all get their excitation here, so a current list of
// the wrong length is refused in this one place.
pattern::ArrayExcitation CouplingStudy::excitation_of(std::span<const numeric::Complex> currents) const {
  check_currents(currents);
  return {fnorm_, n_, currents, x_, y_, z_};
}

PatternValues CouplingStudy::cut(const std::vector<numeric::Complex>& currents, int code, bool conical, float fixed,
                                 const pattern::SurveyRange& range, int threads) const {
  // Before the count sizes any array, so a huge range is refused rather than allocated.
  check_cut_points(range, "cut");
  const auto npt = static_cast<std::size_t>(pattern::range_count(range));
  PatternValues v;
  v.inner.resize(npt);
  std::vector<float> theta(npt), phi(npt);
  for (std::size_t i = 0; i < npt; ++i) {
    v.inner[i] = pattern::range_value(range, static_cast<std::int64_t>(i + 1));
    // A conical cut holds theta and runs phi, any other holds phi and runs theta: with fixed = 30
    // and a range of 0 to 360, a conical cut goes once round the cone theta = 30.
    theta[i] = conical ? fixed : v.inner[i];
    phi[i] = conical ? v.inner[i] : fixed;
  }
  directions(currents, code, theta, phi, v.db, v.degrees, threads);
  return v;
}

// Gives level and phase for an arbitrary list of directions in degrees, theta[i] paired with
// phi[i]. db and degrees are resized to the list and their old contents are lost.
void CouplingStudy::directions(const std::vector<numeric::Complex>& currents, int code, const std::vector<float>& theta,
                               const std::vector<float>& phi, std::vector<float>& db, std::vector<float>& degrees,
                               int threads) const {
  if (theta.size() != phi.size()) throw std::invalid_argument("theta and phi must have one entry per direction");
  std::vector<pattern::Direction> d(theta.size());
  // The angles of a cut become radians with the cut's own degree factor.
  for (std::size_t i = 0; i < d.size(); ++i)
    d[i] = pattern::direction_from_angles(theta[i] * numeric::kDegree, phi[i] * numeric::kDegree);
  db.assign(d.size(), 0.0f);
  degrees.assign(d.size(), 0.0f);
  pattern::evaluate_directions(model_, excitation_of(currents), code, d, db, degrees, threads);
}

// Evaluates a grid of two coordinates, whose meaning `kind` decides, in batches so that progress
// can be reported between them. The values come as one flat list with the inner coordinate running
// fastest.
PatternValues CouplingStudy::survey(const std::vector<numeric::Complex>& currents, int code, pattern::SurveyKind kind,
                                    const pattern::SurveyRange& inner, const pattern::SurveyRange& outer,
                                    ProgressReport* progress, int threads) const {
  const pattern::ArrayExcitation excitation = excitation_of(currents);
  // The programs' most points of one survey coordinate, refused in their words.
  for (const pattern::SurveyRange* r : {&inner, &outer})
    if (pattern::range_count(*r) > capacity::kCutPoints)
      throw std::invalid_argument("A survey of more than " + number(capacity::kCutPoints) +
                                  " points along a coordinate is not computed");
  const std::int64_t n_inner = pattern::range_count(inner);
  const std::int64_t n_outer = pattern::range_count(outer);
  // Cannot exceed the square of kCutPoints, as both counts have passed the limit above.
  const std::int64_t total = n_inner * n_outer;
  PatternValues v;
  for (std::int64_t i = 1; i <= n_inner; ++i) v.inner.push_back(pattern::range_value(inner, i));
  for (std::int64_t i = 1; i <= n_outer; ++i) v.outer.push_back(pattern::range_value(outer, i));
  v.db.resize(static_cast<std::size_t>(total));
  v.degrees.resize(static_cast<std::size_t>(total));
  std::vector<pattern::Direction> d;
  const ProgressStage stage(progress, "survey");
  for (std::int64_t first = 0; first < total; first += kSurveyBatch) {
    const std::int64_t count = std::min(kSurveyBatch, total - first);
    d.resize(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
      const std::int64_t p = first + k;
      // The flat index splits into remainder and quotient: with 5 inner points, p = 12 is inner[2]
      // at outer[2]. Readers of db and degrees must use the same order.
      d[static_cast<std::size_t>(k)] = pattern::survey_direction(kind, v.inner[static_cast<std::size_t>(p % n_inner)],
                                                                 v.outer[static_cast<std::size_t>(p / n_inner)]);
    }
    const auto at = static_cast<std::size_t>(first);
    // Each batch writes only its own stretch of the results. The length is d.size(), which is
    // shorter for the last batch.
    pattern::evaluate_directions(model_, excitation, code, d, std::span(v.db).subspan(at, d.size()),
                                 std::span(v.degrees).subspan(at, d.size()), threads);
    stage.step(first + count, total);
  }
  return v;
}

// The field itself in a single direction, where directions() gives decibels and degrees.
pattern::FarField CouplingStudy::field(const std::vector<numeric::Complex>& currents, float theta, float phi) const {
  const pattern::Direction d = pattern::direction_from_angles(theta * numeric::kDegree, phi * numeric::kDegree);
  return pattern::array_field(model_, excitation_of(currents), d.u, d.v, d.w, d.theta, d.phi);
}

// A study with room but no contents: fill_matrix(), or load_matrix() followed by
// load_current_model() and set_array(), must give it some before it is asked anything.
CouplingStudy CouplingStudy::reserve(int capacity) { return CouplingStudy(capacity, std::nullopt); }

files::MatrixFileHeader CouplingStudy::load_matrix(const std::string& matrix_path) {
  // A matrix file holds up to LDIM elements, read straight into the study's matrices.
  if (ymut_->ldim() < capacity::kLdim) throw std::logic_error("load_matrix needs a study reserved for LDIM elements");
  const files::MatrixFileHeader h = files::read_matrix_file(matrix_path, *ymut_, *ylu_, pivrec_);
  // The former array belongs to the former matrix, so it is dropped; set_array() must supply a new
  // one before scans, sweeps or patterns. model_ is not touched here: load_current_model() brings
  // the one that goes with this matrix.
  array_.reset();
  n_ = h.nel;
  gnorm_ = h.gnorm;
  fnorm_ = h.fnorm;
  // The file brings the factors along, so factorise() has nothing left to do.
  factorised_ = true;
  return h;
}

void CouplingStudy::load_current_model(const std::string& path) {
  // The path is kept as well as the model, because save_current_file() works from the file.
  model_ = files::CURCOM(path);
  current_file_ = path;
}

// Completes load_matrix(): n_ is the matrix's element count here, and an array of another size is
// refused with the study unchanged.
void CouplingStudy::set_array(files::ArrayFile array) {
  if (array.element_count() != n_) {
    throw std::invalid_argument("Array elements " + number(array.element_count()) +
                                " do not match matrix: " + number(n_));
  }
  take_array(std::move(array));
}

// Fills the matrix in the storage already held, so one reserved study can serve several arrays in
// turn, each up to its capacity.
void CouplingStudy::fill_matrix(files::ArrayFile array, const array::ElementModel& model,
                                const array::ElementParameters& element, float metres_per_unit, float fnorm,
                                const std::string& scratch_file, const coupling::FillOptions& options) {
  if (array.element_count() > ymut_->ldim()) throw std::logic_error("the array has more elements than the study holds");
  take_array(std::move(array));
  // Cleared before the fill starts: should the fill throw, the factors of the previous matrix
  // cannot be taken for those of the new one.
  factorised_ = false;
  fnorm_ = fnorm;
  element_ = element;
  const coupling::PatchElement patch = array::patch_in_metres(element, metres_per_unit);
  // The fill writes the matrix and model_ and returns the normalisation that is later saved with
  // them. It reads the array from array_, which is why take_array ran first.
  gnorm_ = model.fill(*ymut_, *array_, fnorm, patch, scratch_file, model_, options);
  // The scratch file now stands for the current model and has to remain in place until
  // save_current_file() has used it.
  current_file_ = scratch_file;
}

// The matrix half of save(), with the caller deciding how links are treated; the current file is
// saved separately.
void CouplingStudy::save_matrix(const std::string& matrix_path, files::LinkPolicy links) const {
  require_factors();
  files::write_matrix_file(matrix_path, n_, gnorm_, fnorm_, pivsgn_, *ymut_, *ylu_, pivrec_, links);
}

// Works from the file named by the last fill_matrix() or load_current_model(), so one of them must
// have run; save() writes from the model in memory instead.
void CouplingStudy::save_current_file(const std::string& current_path) const {
  files::CUREQU(current_file_, current_path);
}

}  // namespace study
