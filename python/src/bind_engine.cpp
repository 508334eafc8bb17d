// The coupling study for Python: the matrix fill, the factorisation, the scan solves, the
// active admittance and the far field. The long calls run without the interpreter lock
// and report progress between pieces of work (progress.hpp); those without a callback
// of their own (the array analyses) still look at the signals there, so that Ctrl-C
// raises KeyboardInterrupt at the next piece and leaves the study as it was.

#include "bindings.hpp"

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "files/fatal_error.hpp"
#include "files/output_file.hpp"
#include "study/array_analyses.hpp"
#include "study/bounds.hpp"
#include "study/coupling_study.hpp"
#include "study/names.hpp"
#include "numpy_bridge.hpp"
#include "progress.hpp"

namespace patcharray {

using study::check_cut_points;
using study::check_element_number;
using study::check_phase_bits;
using study::CouplingStudy;
using study::PatternValues;
using study::ScanSolution;

namespace {

using Range = std::tuple<float, float, float>;

// The refusals of the angles and ranges the package takes, as the study file and the
// programs refuse them (study/bounds.hpp), naming the argument and its value.
void require_finite(const std::string& name, float v, const std::string& where = "") {
  // Catches NaN as well as both infinities. py::value_error arrives in Python as ValueError, and
  // `where` is empty for a single angle.
  if (!std::isfinite(v)) throw py::value_error(name + " " + files::value_text(v) + " must be a finite angle" + where);
}

// A scan direction: finite angles, theta within the hemisphere. `where` names the entry
// of an array of directions.
void check_scan(float theta, float phi, const std::string& where = "") {
  // Finiteness is tested before the hemisphere, so a NaN theta is reported as not finite and does
  // not reach the bound. Phi has no range of its own: any finite value passes.
  require_finite("theta", theta, where);
  require_finite("phi", phi, where);
  // A Refusal reads as true when there is something to refuse, and then holds the text of the
  // message.
  if (const study::Refusal why = study::bounds::scan_theta(theta)) throw py::value_error(*why + where);
}

// Every angle of `angles` finite, naming the entry of one that is not.
void require_finite_each(const std::string& name, const std::vector<float>& angles) {
  // Entries are numbered from 0, as Python indexes them.
  for (std::size_t i = 0; i < angles.size(); ++i) require_finite(name, angles[i], " (entry " + std::to_string(i) + ")");
}

// Stops at the end of the shorter list, so a difference in length is not reported here; scans_of
// refuses that before it calls this.
void check_scans(const std::vector<float>& theta, const std::vector<float>& phi) {
  for (std::size_t k = 0; k < theta.size() && k < phi.size(); ++k)
    check_scan(theta[k], phi[k], ", at direction [" + std::to_string(k) + "]");
}

// (start, stop, step) of finite numbers giving 1 to 2401 values, as a cut, a sweep or a
// survey coordinate of the programs.
pattern::SurveyRange range_of(const std::string& name, const Range& r) {
  // The tuple is taken as start, stop, step, in that order. The text `shown` is made up front
  // because three of the refusals below quote it.
  const pattern::SurveyRange range{std::get<0>(r), std::get<1>(r), std::get<2>(r)};
  const std::string shown = name + " (" + files::value_text(range.start) + ", " + files::value_text(range.stop) +
                            ", " + files::value_text(range.step) + ")";
  // Has to come before the count: with a NaN or an infinity in the range the number of values
  // would mean nothing.
  if (!std::isfinite(range.start) || !std::isfinite(range.stop) || !std::isfinite(range.step))
    throw py::value_error(shown + " must be (start, stop, step) of finite numbers");
  const std::int64_t count = pattern::range_count(range);
  // A range such as (0, 10, -1) ends here, since its step leads away from stop. The upper bound is
  // tested separately, so that its message can give its own reason.
  if (count < 1) throw py::value_error(shown + " gives no values (the step leads away from stop, or is 0)");
  if (const study::Refusal why = study::bounds::cut_points(count)) throw py::value_error(shown + " " + *why);
  return range;
}

// The table that resolves the name also writes the list in the message, so a kind added to it is
// both accepted and named.
pattern::SurveyKind survey_kind(const std::string& kind) {
  if (const auto named = study::find_name(study::kSurveyKinds, kind)) return *named;
  throw std::invalid_argument("survey kinds are " + study::names_text(study::kSurveyKinds) + ", not '" + kind + "'");
}

// Called first by the functions that take an output code, before currents are copied or the lock
// is released.
void check_code(int code) {
  if (const study::Refusal why = study::refusal(study::Quantity::output_code, code))
    throw std::invalid_argument("output " + std::to_string(code) + ": " + *why);
}

// The order inner, outer, dB, degrees is what Python unpacks, for a cut and for a survey alike.
py::tuple values_of(const PatternValues& v) {
  return py::make_tuple(to_numpy(std::span<const float>(v.inner)), to_numpy(std::span<const float>(v.outer)),
                        to_numpy(std::span<const float>(v.db)), to_numpy(std::span<const float>(v.degrees)));
}

CouplingStudy fill(const std::string& array_path, const std::string& model, float length, float width, float pol, int npts,
                   float ratio_db, float fnorm, float metres_per_unit, const std::string& scratch_file, int threads,
                   const py::object& callback, const std::string& self_conductance) {
  // An unknown name is refused before Progress exists, so the callback is not called for a fill
  // that cannot start.
  const auto conductance = study::find_name(study::kSelfConductances, self_conductance);
  if (!conductance)
    throw py::value_error("self_conductance must be " + study::names_text(study::kSelfConductances) + ", not '" +
                          self_conductance + "'");
  Progress progress(callback);
  // The steps (0, 1) and (1, 1) around the work mark its start and end with the interpreter lock
  // held. If the fill throws, the last one is not reached.
  progress.step(0, 1);
  const array::ElementParameters element{length, width, pol, npts, ratio_db, *conductance};
  // Declared outside the unlocked block and filled inside it by emplace, so the study outlives the
  // block without having to be default constructed first.
  std::optional<CouplingStudy> study;
  {
    // Nothing in this block may touch a Python object without taking the lock again, which goes
    // for the progress callback too. If the fill throws, or the model name is refused, the
    // destructor of this guard takes the lock back before pybind11 turns the exception into a
    // Python one.
    py::gil_scoped_release unlocked;
    study.emplace(
        CouplingStudy::fill(array_path, element_model_named(model).id, element, metres_per_unit, fnorm, scratch_file, threads,
                            &progress));
  }
  progress.step(1, 1);
  // *study is not a plain local variable, so a bare return would copy the study; the explicit move
  // hands over its contents.
  return std::move(*study);
}

// The array of an ArrayDefinition, in memory: one entry per element, every number finite.
files::ArrayFile array_in_memory(float frequency_ghz, const RealArray& x, const RealArray& y, const RealArray& z,
                                 const ComplexArray& coefficients) {
  // The length of x sets the number of elements, and the three other arrays are held to it. The
  // loop below reads all four with the same index, so unequal lengths must not get past this test.
  const auto n = static_cast<std::size_t>(x.size());
  if (static_cast<std::size_t>(y.size()) != n || static_cast<std::size_t>(z.size()) != n ||
      static_cast<std::size_t>(coefficients.size()) != n)
    throw py::value_error("x, y, z and the coefficients must have one entry per element");
  if (n < 1) throw py::value_error("an array has at least one element");
  // Written as !(f > 0) so that NaN is refused together with zero and negative values; positive
  // infinity is left for the second test.
  if (!(frequency_ghz > 0.0f) || !std::isfinite(frequency_ghz))
    throw py::value_error("the file frequency must be a number above 0 GHz");
  // Reads the numpy data in place, which relies on numeric::Complex being two floats, real part
  // first, like std::complex<float>. If that struct gains a member or changes order, this cast has
  // to go. The pointer belongs to the numpy array and is not kept after this function.
  const auto* c = reinterpret_cast<const numeric::Complex*>(coefficients.data());
  std::vector<files::ArrayElement> elements(n);
  for (std::size_t i = 0; i < n; ++i) {
    elements[i] = {x.data()[i], y.data()[i], z.data()[i], c[i]};
    const files::ArrayElement& e = elements[i];
    // One bad number in any of the five refuses the whole array. The message counts elements from
    // 1, so index 0 is reported as element 1.
    if (!std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.z) || !std::isfinite(e.coefficient.re) ||
        !std::isfinite(e.coefficient.im))
      throw py::value_error("element " + std::to_string(i + 1) + " has a position or coefficient that is not a number");
  }
  return files::ArrayFile::in_memory("<array>", frequency_ghz, elements);
}

// The fill of an array held in memory: no array file, no element limit but memory.
CouplingStudy fill_array(float frequency_ghz, const RealArray& x, const RealArray& y, const RealArray& z,
                         const ComplexArray& coefficients, const std::string& model, float length, float width, float pol,
                         int npts, float ratio_db, float fnorm, float metres_per_unit, const std::string& scratch_file,
                         int threads, const py::object& callback, const std::string& self_conductance,
                         std::optional<std::uint64_t> memory_limit) {
  const auto conductance = study::find_name(study::kSelfConductances, self_conductance);
  if (!conductance)
    throw py::value_error("self_conductance must be " + study::names_text(study::kSelfConductances) + ", not '" +
                          self_conductance + "'");
  // Built while the interpreter lock is still held, because it reads numpy data and may throw a
  // Python exception type. After this the fill no longer needs the numpy arrays.
  files::ArrayFile array = array_in_memory(frequency_ghz, x, y, z, coefficients);
  Progress progress(callback);
  progress.step(0, 1);
  const array::ElementParameters element{length, width, pol, npts, ratio_db, *conductance};
  std::optional<CouplingStudy> study;
  {
    py::gil_scoped_release unlocked;
    // The array is moved into the study, so `array` must not be used after this call. A
    // memory_limit of None arrives as an empty optional and is passed on as such.
    study.emplace(CouplingStudy::fill(std::move(array), element_model_named(model).id, element, metres_per_unit, fnorm, scratch_file,
                                      threads, &progress, memory_limit));
  }
  progress.step(1, 1);
  return std::move(*study);
}

// Returns whether a row of zeros was met (the programs say "singular matrix in ludcmp").
// Two threads factorising one study are taken one at a time by the study (the second
// finds the factors made and returns).
bool factorise(CouplingStudy& s, int threads, const py::object& callback) {
  Progress progress(callback);
  progress.step(0, 1);
  // Lives outside the unlocked block because the lambda writes to it by reference and it is read
  // after the block ends.
  bool singular = false;
  {
    py::gil_scoped_release unlocked;  // before the study's lock, so the thread holding it can end
    // The lambda only notes the event and does not throw, so a singular matrix comes back to
    // Python as True and not as an exception.
    s.factorise(threads, [&singular] { singular = true; }, &progress);
  }
  progress.step(1, 1);
  return singular;
}

py::dict scan(const CouplingStudy& s, float theta, float phi, int bits, bool coupled, int effmode) {
  // Refuses a bad direction before the solve. Unlike scan_many, this single solve keeps the
  // interpreter lock throughout.
  check_scan(theta, phi);
  const ScanSolution r = s.scan(theta, phi, bits, coupled, effmode);
  py::dict d;
  d["excitation"] = to_numpy(std::span<const numeric::Complex>(r.excitation));
  d["currents"] = to_numpy(std::span<const numeric::Complex>(r.currents));
  d["power"] = to_numpy(std::span<const float>(r.power));
  d["normalised"] = r.normalised;
  // An efficiency that the solution does not hold becomes None, so Python can tell it from an
  // efficiency of 0.
  d["efficiency"] = r.efficiency ? py::cast(*r.efficiency) : py::none();
  return d;
}

py::tuple scan_many(const CouplingStudy& s, const RealArray& theta, const RealArray& phi, int bits, bool coupled,
                    int effmode, int threads, const py::object& callback) {
  Progress progress(callback);
  // The angles are copied into C++ vectors while the lock is held. The unlocked block then works
  // on its own copies, which another Python thread cannot change in the middle of the solve.
  const std::vector<float> th = real_vector(theta), ph = real_vector(phi);
  // All directions are checked before the first solve, so a bad one at the end of a long list is
  // refused at once and not after the others have been worked out.
  check_scans(th, ph);
  std::vector<numeric::Complex> currents;
  std::vector<float> efficiency;
  {
    py::gil_scoped_release unlocked;
    s.scan_many(th, ph, bits, coupled, effmode, currents, efficiency, &progress, threads);
  }
  py::array_t<std::complex<float>> x = to_numpy(std::span<const numeric::Complex>(currents));
  // The currents come back as one flat run, direction after direction, and are given the shape
  // (directions, elements). For 3 directions and 100 elements the 300 values become 3 rows of 100,
  // row k belonging to direction k.
  x.resize({static_cast<py::ssize_t>(th.size()), static_cast<py::ssize_t>(s.size())});
  return py::make_tuple(x, to_numpy(std::span<const float>(efficiency)));
}

py::object active_admittance(const CouplingStudy& s, const ComplexArray& currents, int m) {
  // An empty result means that there is no admittance to give for this element, and it becomes
  // None.
  const auto y = s.active_admittance(complex_vector(currents), m);
  if (!y) return py::none();
  return py::cast(std::complex<float>(y->re, y->im));
}

py::tuple admittance_sweep(const CouplingStudy& s, int m, float phi, const Range& theta, bool coupled) {
  require_finite("phi", phi);
  // Both angle arguments are checked with the lock held; the sweep then runs on plain C++ values.
  const pattern::SurveyRange angles = range_of("theta", theta);
  std::vector<array::SweepPoint> points;
  // Made from None, so there is no Python callback to report to. The object is passed on for its
  // look at pending signals, as in the other analyses below.
  Progress signals{py::none()};
  {
    py::gil_scoped_release unlocked;
    points = s.admittance_sweep(m, phi, angles, coupled, &signals);
  }
  // A point without an admittance is kept as NaN + NaN j and not dropped, so that the angle and
  // admittance arrays stay the same length and index k means the same point in both.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> angle;
  std::vector<numeric::Complex> y;
  for (const array::SweepPoint& p : points) {
    angle.push_back(p.theta);
    y.push_back(p.admittance.value_or(numeric::Complex{nan, nan}));
  }
  return py::make_tuple(to_numpy(std::span<const float>(angle)), to_numpy(std::span<const numeric::Complex>(y)));
}

py::tuple cut(const CouplingStudy& s, const ComplexArray& currents, int code, bool conical, float fixed,
              const Range& range, int threads) {
  check_code(code);
  // The fixed angle has to be finite but is not held to the hemisphere, unlike the theta of a scan
  // direction.
  require_finite("fixed", fixed);
  const pattern::SurveyRange angles = range_of("angles", range);
  // The currents are copied before the lock goes, for the same reason as the angles in scan_many.
  const std::vector<numeric::Complex> x = complex_vector(currents);
  PatternValues v;
  {
    py::gil_scoped_release unlocked;
    v = s.cut(x, code, conical, fixed, angles, threads);
  }
  return values_of(v);
}

py::tuple survey(const CouplingStudy& s, const ComplexArray& currents, int code, const std::string& kind,
                 const Range& inner, const Range& outer, int threads, const py::object& callback) {
  check_code(code);
  Progress progress(callback);
  const pattern::SurveyKind k = survey_kind(kind);
  // Both coordinates pass the same limit of 2401 values, so the largest survey has 2401 x 2401 =
  // 5,764,801 directions, with four floats returned for each.
  const pattern::SurveyRange in = range_of("inner", inner), out = range_of("outer", outer);
  const std::vector<numeric::Complex> x = complex_vector(currents);
  PatternValues v;
  {
    py::gil_scoped_release unlocked;
    // The inner range goes before the outer one, which is also the order of the first two arrays
    // that values_of returns.
    v = s.survey(x, code, k, in, out, &progress, threads);
  }
  return values_of(v);
}

py::tuple directions(const CouplingStudy& s, const ComplexArray& currents, int code, const RealArray& theta,
                     const RealArray& phi, int threads) {
  check_code(code);
  const std::vector<numeric::Complex> x = complex_vector(currents);
  const std::vector<float> th = real_vector(theta), ph = real_vector(phi);
  // Observation angles need only be finite here; check_scan, with its hemisphere, is for the
  // directions a beam is steered to.
  require_finite_each("theta", th);
  require_finite_each("phi", ph);
  std::vector<float> db, degrees;
  {
    // A block of directions at a time, Ctrl-C looked at between: each direction's values
    // are its own, the same bits in blocks or at once.
    constexpr std::size_t kBlock = 1 << 16;
    py::gil_scoped_release unlocked;
    std::vector<float> part_db, part_degrees;
    // Unequal lists are handed over whole so that the study gives its own refusal. This must stay
    // ahead of the loop, which counts by the size of th and would read past the end of a shorter
    // ph.
    if (th.size() != ph.size()) s.directions(x, code, th, ph, db, degrees, threads);  // refused there
    // 150,000 directions are taken as blocks of 65,536, 65,536 and 18,928, the last cut short by
    // std::min. With no directions the loop does not run and two empty arrays are returned.
    for (std::size_t first = 0; first < th.size(); first += kBlock) {
      const std::size_t count = std::min(kBlock, th.size() - first);
      const auto at = static_cast<std::ptrdiff_t>(first), end = static_cast<std::ptrdiff_t>(first + count);
      // Copies of one block's angles, since directions() is given whole vectors and not a part of
      // one.
      const std::vector<float> block_th(th.begin() + at, th.begin() + end), block_ph(ph.begin() + at, ph.begin() + end);
      s.directions(x, code, block_th, block_ph, part_db, part_degrees, threads);
      // Blocks are appended in the order they were taken, so entry i of the result belongs to
      // direction i of the input. This relies on directions() refilling the two part vectors on
      // each call and not adding to them.
      db.insert(db.end(), part_db.begin(), part_db.end());
      degrees.insert(degrees.end(), part_degrees.begin(), part_degrees.end());
      // Runs with the interpreter lock released, so it must take the lock itself before it looks
      // at Python's signals. When it throws, the blocks gathered so far are dropped with the local
      // vectors.
      raise_pending_signal();
    }
  }
  return py::make_tuple(to_numpy(std::span<const float>(db)), to_numpy(std::span<const float>(degrees)));
}

py::tuple field(const CouplingStudy& s, const ComplexArray& currents, float theta, float phi) {
  require_finite("theta", theta);
  require_finite("phi", phi);
  // One direction at a time, with the lock held. The two components are returned as complex
  // numbers, eth first, without conversion to dB.
  const pattern::FarField f = s.field(complex_vector(currents), theta, phi);
  return py::make_tuple(std::complex<float>(f.eth.re, f.eth.im), std::complex<float>(f.eph.re, f.eph.im));
}

std::vector<array::ScanAngle> scans_of(const RealArray& theta, const RealArray& phi) {
  const std::vector<float> th = real_vector(theta), ph = real_vector(phi);
  // Must come before check_scans, which stops at the shorter list, and before the loop below,
  // which reads ph at the indices of th.
  if (th.size() != ph.size()) throw std::invalid_argument("theta and phi must have as many angles");
  check_scans(th, ph);
  std::vector<array::ScanAngle> scans(th.size());
  for (std::size_t k = 0; k < th.size(); ++k) scans[k] = {th[k], ph[k]};
  return scans;
}

// Keeps "no reference given" apart from a reference of 0: None from Python stays an empty
// optional, so what to use in its place is left to the study.
std::optional<numeric::Complex> reference_of(const std::optional<std::complex<float>>& r) {
  if (!r) return std::nullopt;
  return numeric::Complex{r->real(), r->imag()};
}

py::array_t<std::complex<float>> reflection(const CouplingStudy& s, const RealArray& theta, const RealArray& phi,
                                            int bits, const std::optional<std::complex<float>>& reference,
                                            int threads, bool coupled) {
  // Reads the numpy arrays and can raise, so it stays outside the unlocked block. reference_of
  // below can run inside, as it handles C++ values and no Python object.
  const std::vector<array::ScanAngle> scans = scans_of(theta, phi);
  array::ReflectionSweep r;
  Progress signals{py::none()};
  {
    py::gil_scoped_release unlocked;
    r = s.active_reflection(scans, bits, reference_of(reference), threads, coupled, &signals);
  }
  py::array_t<std::complex<float>> g = to_numpy(std::span<const numeric::Complex>(r.gamma));
  // Gives the flat run of values its shape: 5 scans of 64 elements, 320 values, become 5 rows of
  // 64. The number of columns is taken from the result itself.
  g.resize({static_cast<py::ssize_t>(scans.size()), static_cast<py::ssize_t>(r.elements)});
  return g;
}

py::dict reflection_summary(const CouplingStudy& s, const RealArray& theta, const RealArray& phi, int bits,
                            const std::optional<std::complex<float>>& reference, int threads, bool coupled) {
  const std::vector<array::ScanAngle> scans = scans_of(theta, phi);
  std::vector<array::ReflectionSummary> r;
  // An output of the call below, which takes it by reference: the number of the element that the
  // "centre" values belong to. It is returned once, as centre_element, since it is the same for
  // all the scans.
  int centre = 0;
  Progress signals{py::none()};
  {
    py::gil_scoped_release unlocked;
    r = s.active_reflection_summary(scans, bits, reference_of(reference), threads, centre, coupled, &signals);
  }
  // The summaries are turned into one column per figure. The centre values are gathered in `mid`
  // because `centre` already names the element number.
  std::vector<float> worst, mid, average;
  std::vector<int> worst_element;
  for (const array::ReflectionSummary& e : r) {
    worst.push_back(e.worst);
    worst_element.push_back(e.worst_element);
    mid.push_back(e.centre);
    average.push_back(e.average);
  }
  py::dict d;
  d["worst"] = to_numpy(std::span<const float>(worst));
  // Built directly from the int vector. With no owner object given, pybind11 copies the data, so
  // the array stays valid when the vector goes out of scope.
  d["worst_element"] = py::array_t<int>(static_cast<py::ssize_t>(worst_element.size()), worst_element.data());
  d["centre"] = to_numpy(std::span<const float>(mid));
  d["average"] = to_numpy(std::span<const float>(average));
  d["centre_element"] = centre;
  return d;
}

py::tuple embedded(const CouplingStudy& s, const std::vector<int>& elements, float phi,
                   const Range& theta, int code, const std::string& element, int threads, bool coupled) {
  check_code(code);
  require_finite("phi", phi);
  const pattern::SurveyRange angles = range_of("theta", theta);
  // The cut is made once and serves both the patterns and the returned angle column, so the two
  // cannot disagree on the number of points.
  const array::PatternCut c = array::great_circle_cut(phi, angles.start, angles.stop, angles.step);
  array::EmbeddedPatterns p;
  Progress signals{py::none()};
  {
    py::gil_scoped_release unlocked;
    p = s.embedded_patterns(c, elements, code, element, threads, coupled, &signals);
  }
  // Joins the rows of the elements end to end and shapes them as (elements, angles): 2 elements
  // over 181 angles give 362 values in 2 rows of 181. The width comes from the cut, so each row
  // must hold one value for each of its angles.
  const auto rows = [&c](const std::vector<std::vector<float>>& per_element) {
    std::vector<float> each;
    for (const auto& row : per_element) each.insert(each.end(), row.begin(), row.end());
    py::array_t<float> e = to_numpy(std::span<const float>(each));
    e.resize({static_cast<py::ssize_t>(per_element.size()), static_cast<py::ssize_t>(c.angle_deg.size())});
    return e;
  };
  const auto one = [](const std::vector<float>& v) { return to_numpy(std::span<const float>(v)); };
  // The dBi patterns go in a dictionary at the end of the tuple, beside the dB ones. Rows follow
  // the order of the "elements" entry, which is needed to read them when the caller named no
  // element.
  py::dict dbi;
  dbi["element_dbi"] = rows(p.element_dbi);
  dbi["element_realized_dbi"] = rows(p.element_realized_dbi);
  dbi["average_dbi"] = one(p.average_dbi);
  dbi["average_realized_dbi"] = one(p.average_realized_dbi);
  dbi["isolated_dbi"] = one(p.isolated_dbi);
  dbi["elements"] = p.elements;  // those driven: the centre element when none was named
  // Python unpacks this by position: angles, element patterns, their average, the isolated
  // element, then the dictionary.
  return py::make_tuple(one(c.angle_deg), rows(p.element_db), one(p.average_db), one(p.isolated_db), dbi);
}

// A beam without sidelobes (level -inf) has no sidelobe direction: None, as the CSV
// leaves it empty.
py::dict sidelobe_of(const array::SidelobePeak& p) {
  py::dict d;
  // The level is passed on as it is, -inf included, so a caller can test either entry for a
  // missing sidelobe.
  d["level_db"] = p.level_db;
  d["direction"] = std::isfinite(p.level_db) ? py::object(py::make_tuple(p.theta_deg, p.phi_deg)) : py::none();
  return d;
}

py::dict figures(const CouplingStudy& s, const ComplexArray& currents, float theta, float phi, float efficiency,
                 const std::string& element, int theta_nodes, int phi_nodes, bool sidelobe_map, int threads,
                 bool coupled, const std::optional<std::complex<float>>& reference) {
  check_scan(theta, phi);
  const std::vector<numeric::Complex> x = complex_vector(currents);
  // Four options are set from the arguments and any others keep their defaults. The node counts
  // are passed on unchanged, including the 0 that the binding uses when the caller gives none.
  array::FigureOptions options;
  options.threads = threads;
  options.theta_nodes = theta_nodes;
  options.phi_nodes = phi_nodes;
  options.sidelobe_map = sidelobe_map;
  array::BeamFigures f;
  Progress signals{py::none()};
  {
    py::gil_scoped_release unlocked;
    // The braces build the scan direction from theta and phi, checked above. The efficiency is the
    // caller's figure for these currents and is not worked out here.
    f = s.beam_figures(x, {theta, phi}, efficiency, element, options, coupled, reference_of(reference), &signals);
  }
  py::dict d;
  d["directivity"] = f.directivity;
  d["directivity_db"] = f.directivity_db;
  d["efficiency"] = f.efficiency;
  d["directivity_efficiency_db"] = f.directivity_efficiency_db;
  d["realized_gain_db"] = f.realized_gain_db;
  // None when the result holds no accepted share, so that it is not mistaken for a share of 0.
  d["accepted_share"] = f.accepted_share ? py::cast(*f.accepted_share) : py::none();
  d["sidelobe_besides_grating"] = sidelobe_of(f.sidelobe_besides_grating);
  // The beamwidths and the plane sidelobes are pairs over the same two planes, so position 0 of
  // one goes with position 0 of the other.
  d["beamwidth_deg"] = py::make_tuple(f.beamwidth_deg[0], f.beamwidth_deg[1]);
  d["plane_sidelobe"] = py::make_tuple(sidelobe_of(f.plane_sidelobe[0]), sidelobe_of(f.plane_sidelobe[1]));
  d["sidelobe"] = sidelobe_of(f.sidelobe);
  py::list lobes;
  // The list may be empty, which means that no grating lobe was found. The onset angle below is a
  // separate figure and has its own None.
  for (const array::GratingLobe& g : f.grating_lobes) lobes.append(py::make_tuple(g.theta_deg, g.phi_deg));
  d["grating_lobes"] = lobes;
  d["grating_onset_deg"] = f.grating_onset_deg ? py::cast(*f.grating_onset_deg) : py::none();
  // Taken from the result and not from the arguments, so the caller gets the counts reported by
  // the calculation.
  d["nodes"] = py::make_tuple(f.theta_nodes, f.phi_nodes);
  return d;
}

// The failures and errors of [analyses.monte_carlo], with the standard deviations' bound.
study::MonteCarlo error_settings(const std::vector<int>& failed, double failed_share, double amplitude_sd_db,
                                 double phase_sd_deg, std::uint64_t seed) {
  // Each deviation is paired with its Python argument name so that one test serves both and the
  // message still says which one was refused.
  for (const auto& [name, sd] : {std::pair{"amplitude_sd_db", amplitude_sd_db}, std::pair{"phase_sd_deg", phase_sd_deg}})
    if (const study::Refusal why = study::bounds::standard_deviation(sd))
      throw std::invalid_argument(std::string(name) + " " + *why + ", not " + files::value_text(sd));
  // Fills in what monte_carlo and perturbed have in common. The number of trials, the element kind
  // and the sidelobe map are left at their defaults here; monte_carlo sets them afterwards.
  study::MonteCarlo m;
  m.failed = failed;
  m.failed_share = failed_share;
  m.amplitude_sd_db = amplitude_sd_db;
  m.phase_sd_deg = phase_sd_deg;
  m.seed = seed;
  return m;
}

// One trial as single numbers. It serves the nominal array, while the random trials are returned
// as arrays under the same four keys.
py::dict trial_of(const array::TrialFigures& t) {
  py::dict d;
  d["sidelobe_db"] = t.sidelobe_db;
  d["directivity_db"] = t.directivity_db;
  d["efficiency"] = t.efficiency;
  d["realized_gain_db"] = t.realized_gain_db;
  return d;
}

py::dict monte_carlo(const CouplingStudy& s, float theta, float phi, int bits, int trials, const std::vector<int>& failed,
                     double failed_share, double amplitude_sd_db, double phase_sd_deg, std::uint64_t seed, int effmode,
                     const std::string& element, bool sidelobe_map, int threads, bool coupled) {
  if (trials < 1) throw std::invalid_argument("at least one trial is needed");
  check_scan(theta, phi);
  // Settings are checked and completed before the lock is released, so that a bad deviation or
  // element name is refused before any trial runs.
  study::MonteCarlo settings = error_settings(failed, failed_share, amplitude_sd_db, phase_sd_deg, seed);
  settings.trials = trials;
  // The name is turned into a kind here because the settings hold a kind; embedded, figures and
  // network_power pass the name itself to the study.
  settings.element = study::element_kind(element);
  settings.sidelobe_map = sidelobe_map;
  array::MonteCarloResult r;
  Progress signals{py::none()};
  {
    py::gil_scoped_release unlocked;
    r = s.monte_carlo({theta, phi}, bits, settings, effmode, threads, coupled, &signals);
  }
  // One column per figure, filled in a single loop, so that index i is the same trial in all four.
  // The figures stay in double precision, hence the array helper below in place of to_numpy.
  std::vector<double> sll, realized, dir, eff;
  for (const array::TrialFigures& t : r.trials) {
    sll.push_back(t.sidelobe_db);
    realized.push_back(t.realized_gain_db);
    dir.push_back(t.directivity_db);
    eff.push_back(t.efficiency);
  }
  auto arr = [](const std::vector<double>& v) { return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data()); };
  py::dict d;
  // The nominal figures stand in a dictionary of their own, apart from the trial arrays, so they
  // do not enter a mean or a percentile taken over those arrays.
  d["nominal"] = trial_of(r.nominal);
  d["sidelobe_db"] = arr(sll);
  d["realized_gain_db"] = arr(realized);
  d["directivity_db"] = arr(dir);
  d["efficiency"] = arr(eff);
  return d;
}

py::array_t<std::complex<float>> perturbed(const CouplingStudy& s, std::uint64_t trial, const std::vector<int>& failed,
                                           double failed_share, double amplitude_sd_db, double phase_sd_deg,
                                           std::uint64_t seed) {
  // The element numbers are checked against the size of this study before any coefficient is
  // worked out, so a number outside the array is refused by name.
  for (int m : failed) check_element_number(m, s.size());
  // Uses the same settings maker as monte_carlo, with the same limits on the deviations. The trial
  // number goes beside the settings, as they describe a whole run and not one draw.
  const std::vector<numeric::Complex> c =
      s.perturbed_coefficients(error_settings(failed, failed_share, amplitude_sd_db, phase_sd_deg, seed), trial);
  return to_numpy(std::span<const numeric::Complex>(c));
}

py::dict network_power(const CouplingStudy& s, const std::string& element, int threads) {
  // Two results in one pair: first the passivity of the network, second how the far-field power
  // compares with the network's.
  std::pair<array::NetworkPassivity, array::PowerAgreement> r;
  Progress signals{py::none()};
  {
    py::gil_scoped_release unlocked;
    r = s.network_power(element, threads, &signals);
  }
  py::dict d;
  d["smallest"] = r.first.smallest;
  d["largest"] = r.first.largest;
  // The figure, the passive flag and the warning are all derived from the same r.first, so they
  // describe one calculation.
  d["passivity"] = r.first.figure();
  d["exact"] = r.first.exact;
  d["passive"] = r.first.passive();
  const std::optional<std::string> warning = array::passivity_warning(r.first);
  // None when there is nothing to warn of, so Python can test the entry directly.
  d["warning"] = warning ? py::cast(*warning) : py::none();
  d["far_field_over_network_db"] = r.second.ratio_db();
  return d;
}

using StudyClass = py::class_<CouplingStudy>;

// The fill or load, the factorisation and the files of a study.
void bind_matrix(StudyClass& c) {
  // Defaults sit on the last arguments and must follow the order of the C++ parameters. The
  // default "radiated" is looked up in the same table as a name given by the caller, so renaming
  // it there would break calls that leave it out. fill_array also takes a memory limit, which fill
  // does not offer.
  c.def_static("fill", &fill, py::arg("array_path"), py::arg("model"), py::arg("length"), py::arg("width"),
               py::arg("pol"), py::arg("npts"), py::arg("ratio_db"), py::arg("fnorm"), py::arg("metres_per_unit"),
               py::arg("scratch_file"), py::arg("threads") = 0, py::arg("progress") = py::none(),
               py::arg("self_conductance") = "radiated")
    .def_static("fill_array", &fill_array, py::arg("frequency_ghz"), py::arg("x"), py::arg("y"), py::arg("z"),
                py::arg("coefficients"), py::arg("model"), py::arg("length"), py::arg("width"), py::arg("pol"),
                py::arg("npts"), py::arg("ratio_db"), py::arg("fnorm"), py::arg("metres_per_unit"),
                py::arg("scratch_file"), py::arg("threads") = 0, py::arg("progress") = py::none(),
                py::arg("self_conductance") = "radiated", py::arg("memory_limit") = py::none())
    .def_static("load",
                py::overload_cast<const std::string&, const std::string&, const std::string&>(&CouplingStudy::load),
                py::arg("matrix_path"), py::arg("current_path"), py::arg("array_path"))
    .def_static(
        "load_array",
        [](const std::string& matrix_path, const std::string& current_path, float frequency_ghz, const RealArray& x,
           const RealArray& y, const RealArray& z, const ComplexArray& coefficients) {
          // The array is checked and built as an argument, so bad positions or coefficients are
          // refused before load is entered.
          return CouplingStudy::load(matrix_path, current_path, array_in_memory(frequency_ghz, x, y, z, coefficients));
        },
        py::arg("matrix_path"), py::arg("current_path"), py::arg("frequency_ghz"), py::arg("x"), py::arg("y"),
        py::arg("z"), py::arg("coefficients"))
    .def("factorise", &factorise, py::arg("threads") = 0, py::arg("progress") = py::none())
    .def_property_readonly("factorised", &CouplingStudy::factorised)
    .def("save", &CouplingStudy::save, py::arg("matrix_path"), py::arg("current_path"))
    .def(
        "write_adjusted_array",
        [](const CouplingStudy& s, const ComplexArray& coefficients, const std::string& path) {
          // Whole or not at all: an earlier file of that name stays as it was on a failure.
          files::replace_file_atomically(path, s.adjusted_array_bytes(complex_vector(coefficients)));
        },
        py::arg("coefficients"), py::arg("path"));
}

// The scan solves, the active admittance and the far field of given currents.
void bind_solves(StudyClass& c) {
  // scan has no defaults at all: Python has to state the bits, the coupling and the efficiency
  // mode. The longer calls take 0 threads and no callback unless told otherwise.
  c.def("scan", &scan, py::arg("theta"), py::arg("phi"), py::arg("bits"), py::arg("coupled"), py::arg("effmode"))
    .def("scan_many", &scan_many, py::arg("theta"), py::arg("phi"), py::arg("bits"), py::arg("coupled"),
         py::arg("effmode"), py::arg("threads") = 0, py::arg("progress") = py::none())
    .def("active_admittance", &active_admittance, py::arg("currents"), py::arg("element"))
    .def("admittance_sweep", &admittance_sweep, py::arg("element"), py::arg("phi"), py::arg("theta"),
         py::arg("coupled"))
    .def("cut", &cut, py::arg("currents"), py::arg("code"), py::arg("conical"), py::arg("fixed"), py::arg("range"),
         py::arg("threads") = 0)
    .def("survey", &survey, py::arg("currents"), py::arg("code"), py::arg("kind"), py::arg("inner"),
         py::arg("outer"), py::arg("threads") = 0, py::arg("progress") = py::none())
    .def("directions", &directions, py::arg("currents"), py::arg("code"), py::arg("theta"), py::arg("phi"),
         py::arg("threads") = 0)
    .def("field", &field, py::arg("currents"), py::arg("theta"), py::arg("phi"));
}

// The array analyses.
void bind_analyses(StudyClass& c) {
  // The analyses default to the coupled array, whereas the solves in bind_solves ask for the
  // choice each time. Arguments are matched by position to functions that do not share one order,
  // so check the signature before adding one.
  c.def("active_reflection", &reflection, py::arg("theta"), py::arg("phi"), py::arg("bits") = 0,
        py::arg("reference") = py::none(), py::arg("threads") = 0, py::arg("coupled") = true)
    .def("active_reflection_summary", &reflection_summary, py::arg("theta"), py::arg("phi"), py::arg("bits") = 0,
         py::arg("reference") = py::none(), py::arg("threads") = 0, py::arg("coupled") = true)
    .def("embedded_patterns", &embedded, py::arg("elements"), py::arg("phi"), py::arg("theta"), py::arg("code"),
         py::arg("element") = "model", py::arg("threads") = 0, py::arg("coupled") = true)
    .def("network_power", &network_power, py::arg("element") = "model", py::arg("threads") = 0)
    .def("beam_figures", &figures, py::arg("currents"), py::arg("theta"), py::arg("phi"), py::arg("efficiency"),
         py::arg("element") = "model", py::arg("theta_nodes") = 0, py::arg("phi_nodes") = 0,
         py::arg("sidelobe_map") = true, py::arg("threads") = 0, py::arg("coupled") = true,
         py::arg("reference") = py::none())
    .def("monte_carlo", &monte_carlo, py::arg("theta"), py::arg("phi"), py::arg("bits"), py::arg("trials"),
         py::arg("failed"), py::arg("failed_share"), py::arg("amplitude_sd_db"), py::arg("phase_sd_deg"),
         py::arg("seed"), py::arg("effmode"), py::arg("element") = "model", py::arg("sidelobe_map") = true,
         py::arg("threads") = 0, py::arg("coupled") = true)
    .def("perturbed_coefficients", &perturbed, py::arg("trial"), py::arg("failed"), py::arg("failed_share"),
         py::arg("amplitude_sd_db"), py::arg("phase_sd_deg"), py::arg("seed"));
}

// What a study holds: its size, the normalisations, the matrix and its factors.
void bind_state(StudyClass& c) {
  c.def_property_readonly("overlap_warning",
                          [](const CouplingStudy& s) {
                            // An optional text: None when the study has no overlap to report.
                            return s.overlap_warning() ? py::cast(*s.overlap_warning()) : py::none();
                          })
    .def_property_readonly("size", &CouplingStudy::size)
    .def_property_readonly("fnorm", &CouplingStudy::fnorm)
    .def_property_readonly("gnorm", &CouplingStudy::gnorm)
    .def_property_readonly("pivsgn", &CouplingStudy::pivsgn)
    .def_property_readonly("frequency_ghz", [](const CouplingStudy& s) { return s.array().frequency_ghz(); })
    .def_property_readonly("ymut", [](const CouplingStudy& s) { return matrix_to_numpy(s.ymut(), s.size()); })
    .def_property_readonly("ylu", [](const CouplingStudy& s) { return matrix_to_numpy(s.ylu(), s.size()); })
    .def_property_readonly("pivrec", [](const CouplingStudy& s) {
      // Given a bare pointer and no owner, pybind11 copies the values, so the array stays valid
      // after the study is gone and writing to it does not change the factors. Like ymut and ylu,
      // it is converted again on each access, so a loop should keep the result in a variable.
      return py::array_t<int>(static_cast<py::ssize_t>(s.pivrec().size()), s.pivrec().data());
    });
}

}  // namespace

// The class object has to exist before the four bind functions, which add their methods to it. No
// constructor is bound, so Python gets a study from fill, fill_array, load or load_array.
void bind_engine(py::module_& m) {
  m.def(
      "pmagc",
      [](const ComplexArray& values) {
        const std::vector<numeric::Complex> v = complex_vector(values);
        // Both vectors are sized before the loop because PMAGC writes its two results through
        // references to their entries.
        std::vector<float> db(v.size()), degrees(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) pattern::PMAGC(v[i], db[i], degrees[i]);
        return py::make_tuple(to_numpy(std::span<const float>(db)), to_numpy(std::span<const float>(degrees)));
      },
      py::arg("values"), "PMAGC of each value: (dB, degrees); modulus 1e-12 or less gives -240 dB, 0 degrees.");
  StudyClass c(m, "CouplingStudy");
  bind_matrix(c);
  bind_solves(c);
  bind_analyses(c);
  bind_state(c);
}

}  // namespace patcharray
