// CouplingStudy's analysis methods (the Python package's) and the study runner's modules
// are one computation: for one array, one element and the same settings, a study run
// and the methods give the same values, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "study/coupling_study.hpp"
#include "study/run_study.hpp"
#include "study/study_array.hpp"
#include "test_support.hpp"

namespace {

// What the runner hands over of the analyses, kept whole.
class AnalysesSink final : public study::OutputSink {
 public:
  // Entry k of currents_of, efficiency_of and figures belongs to the k-th direction handed over,
  // so the three can be read together only while the runner makes each call once per direction, in
  // order.
  std::vector<std::vector<numeric::Complex>> currents_of;
  std::vector<float> efficiency_of;
  std::vector<array::BeamFigures> figures;
  // The maps are keyed by the runner's own direction index, from 0. A study that analyses only
  // some directions leaves gaps here, which a vector filled by push_back would close up and hide.
  std::map<std::size_t, std::vector<numeric::Complex>> gamma;
  std::map<std::size_t, array::ReflectionSummary> summary;
  int centre = 0;
  array::EmbeddedPatterns embedded;
  std::map<std::size_t, array::MonteCarloResult> trials;

  void start(int) override {}
  void finish() override {}
  void currents(std::span<const numeric::Complex> x, std::span<const float>, std::span<const float>) override {
    currents_of.emplace_back(x.begin(), x.end());
  }
  // A direction without an efficiency is kept as 1 rather than skipped, so later entries stay in
  // step with currents_of.
  void efficiency(std::optional<float> e) override { efficiency_of.push_back(e.value_or(1.0f)); }
  void beam_figures(const array::BeamFigures& f) override { figures.push_back(f); }
  void begin_reflection(int c, std::span<const int>, const std::string&) override { centre = c; }
  void reflection(std::size_t k, std::span<const numeric::Complex> g, const array::ReflectionSummary& s) override {
    // A span owns nothing, so the values are copied to outlast the call.
    gamma[k].assign(g.begin(), g.end());
    summary[k] = s;
  }
  void embedded_patterns(const array::PatternCut&, const array::EmbeddedPatterns& p) override { embedded = p; }
  void monte_carlo(std::size_t k, const array::MonteCarloResult& r) override { trials[k] = r; }
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return true; }
};

// The same bits (NaN alike).
template <class T>
bool same(T a, T b) {
  // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while two NaNs of the same bits
  // agree. It suits plain numbers; a struct needs its own overload, since padding bytes would be
  // compared too.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
// For Complex arguments a non-template overload is preferred to the template above, so each part
// is compared as a number of its own.
bool same(numeric::Complex a, numeric::Complex b) { return same(a.re, b.re) && same(a.im, b.im); }
bool same(const array::TrialFigures& a, const array::TrialFigures& b) {
  return same(a.sidelobe_db, b.sidelobe_db) && same(a.directivity_db, b.directivity_db) &&
         same(a.efficiency, b.efficiency) && same(a.realized_gain_db, b.realized_gain_db);
}
// Elements go through whichever overload fits their type, so one template serves floats, Complex
// values and trial figures. The size test comes first because b is indexed by a's length; two
// empty vectors are the same.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// A 2 x 3 lattice of veskan's 0.9 cm patches at 0.6 wavelength, 10 GHz, written as an
// array file, and the study of it that the methods' settings mirror.
struct Fixture {
  // Members are built in the order declared, and coupling's initialiser writes files into dir and
  // changes study. Moving coupling above either would use a member before its construction.
  test_support::ScratchDir dir;
  study::Study study;
  study::CouplingStudy coupling;

  static study::Study lattice_study() {
    study::Study s;
    s.file = "same-values";
    s.array.lattice.rows = 2;
    s.array.lattice.columns = 3;
    s.array.lattice.dx = 0.6;
    s.array.lattice.dy = 0.6;
    s.array.lattice.frequency_ghz = 10.0;
    s.element.length = 0.009f;
    s.element.points_per_edge = 3;
    s.element.conductance = coupling::SelfConductance::closed_form;  // as CouplingStudy::fill takes it
    s.scan.directions = {{0.0f, 0.0f}, {30.0f, 45.0f}, {50.0f, 90.0f}};
    s.scan.phase_bits = 3;
    // The path is named rather than left to the runner's choice: another solver could round
    // differently, and the tests compare bits.
    s.solver.path = study::SolverKeys::Path::dense;
    return s;
  }

  Fixture() : study(lattice_study()), coupling(fill(dir, study)) {}

  static study::CouplingStudy fill(test_support::ScratchDir& dir, study::Study& s) {
    // The lattice must be built before s.array is cleared below, as it is made from those keys.
    const files::ArrayFile lattice = study::build_array(s.array, s.file);
    std::vector<files::ArrayElement> elements;
    // Elements are numbered from 1, so the loop includes element_count() itself: 1 to 6 here.
    for (int i = 1; i <= lattice.element_count(); ++i) elements.push_back(lattice.element(i));
    const std::string array_file = dir.file("a.znt");
    files::write_array_file(array_file, lattice.frequency_ghz(), elements);
    // The study is turned from the lattice to the file just written, so the runner and
    // CouplingStudy both read their positions from the same file and any rounding in writing it is
    // common to both.
    s.array = {};
    s.array.file = array_file;
    // Length and points per edge are taken from the study, so a change in lattice_study reaches
    // both sides. The remaining numbers are written out here and must keep matching the study's
    // defaults.
    study::CouplingStudy c = study::CouplingStudy::fill(
        array_file, coupling::ElementModelId::edge_pair, {s.element.length, 0.0f, 0.0f, s.element.points_per_edge, 0.0f},
        1.0f, 1.0f, dir.file("scratch.cur"), 0);
    c.factorise(0, [] {});
    return c;
  }

  // Takes the study as an argument so that a test can add analyses to a copy and leave the
  // fixture's own study as it was.
  AnalysesSink run(const study::Study& s) const {
    AnalysesSink sink;
    study::RunOptions options;
    study::run(s, options, sink);
    return sink;
  }

  // Keeps the study's order, so index k here is the runner's direction k.
  std::vector<array::ScanAngle> scans() const {
    std::vector<array::ScanAngle> a;
    for (const study::ScanDirection& d : study.scan.directions) a.push_back({d.theta, d.phi});
    return a;
  }
};

TEST(CouplingStudyAnalyses, TheActiveReflectionIsTheRunners) {
  // Each element's Gamma against a given reference, then the summary against each
  // element's isolated self admittance.
  Fixture f;
  const numeric::Complex reference{0.8f, -0.3f};
  for (const bool summary : {false, true}) {
    study::Study s = f.study;
    study::ActiveReflection a;
    a.summary = summary;
    // Only the first pass gives a reference. The summary pass leaves the study's default, which
    // the method is asked for with std::nullopt.
    if (!summary) a.reference = {study::ReflectionReference::Kind::given, reference};
    s.analyses.active_reflection = a;
    const AnalysesSink runner = f.run(s);
    if (!summary) {
      const array::ReflectionSweep sweep =
          f.coupling.active_reflection(f.scans(), s.scan.phase_bits, reference, s.threads);
      ASSERT_EQ(runner.gamma.size(), 3u);
      for (std::size_t k = 0; k < 3; ++k) {
        // The sweep's gamma is one flat array, six elements to a direction: direction 1 is entries
        // 6 to 11.
        const std::vector<numeric::Complex> row(sweep.gamma.begin() + static_cast<std::ptrdiff_t>(6 * k),
                                                sweep.gamma.begin() + static_cast<std::ptrdiff_t>(6 * k + 6));
        EXPECT_TRUE(same(row, runner.gamma.at(k))) << "direction " << k;
      }
    } else {
      // Filled in by the method through its last argument.
      int centre = 0;
      const std::vector<array::ReflectionSummary> by_method =
          f.coupling.active_reflection_summary(f.scans(), s.scan.phase_bits, std::nullopt, s.threads, centre);
      EXPECT_EQ(centre, runner.centre);
      for (std::size_t k = 0; k < 3; ++k) {
        const array::ReflectionSummary& r = runner.summary.at(k);
        EXPECT_TRUE(same(by_method[k].worst, r.worst) && by_method[k].worst_element == r.worst_element &&
                    same(by_method[k].centre, r.centre) && same(by_method[k].average, r.average))
            << "direction " << k;
      }
    }
  }
}

TEST(CouplingStudyAnalyses, TheEmbeddedPatternsAreTheRunners) {
  Fixture f;
  study::Study s = f.study;
  study::EmbeddedPatterns e;
  e.elements = {1, 5};
  e.phi = 45.0f;
  e.theta = {-60.0f, 60.0f, 20.0f};
  s.analyses.embedded_patterns = e;
  const AnalysesSink runner = f.run(s);
  const array::PatternCut cut = array::great_circle_cut(e.phi, e.theta.start, e.theta.stop, e.theta.step);
  const array::EmbeddedPatterns p = f.coupling.embedded_patterns(cut, e.elements, e.code, "model", s.threads);
  // Stops the test before the loop indexes entries that may not exist; there is one per element
  // asked for, not one per element of the array.
  ASSERT_EQ(p.element_db.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(same(p.element_db[k], runner.embedded.element_db[k])) << k;
    EXPECT_TRUE(same(p.element_realized_dbi[k], runner.embedded.element_realized_dbi[k])) << k;
  }
  EXPECT_TRUE(same(p.average_db, runner.embedded.average_db));
  EXPECT_TRUE(same(p.isolated_dbi, runner.embedded.isolated_dbi));
}

TEST(CouplingStudyAnalyses, TheBeamFiguresOfTheRunnersCurrentsAreTheRunners) {
  Fixture f;
  study::Study s = f.study;
  study::BeamFigures b;
  b.sidelobe_map = false;
  b.reference = numeric::Complex{1.1f, 0.2f};
  s.analyses.beam_figures = b;
  const AnalysesSink runner = f.run(s);
  ASSERT_EQ(runner.figures.size(), 3u);
  array::FigureOptions options;
  // Must agree with b.sidelobe_map above, or the two sides would be asked for different work.
  options.sidelobe_map = false;
  for (std::size_t k = 0; k < 3; ++k) {
    // The currents and efficiency are the runner's own, so this compares the figures stage alone
    // and not the solve before it.
    const array::BeamFigures m = f.coupling.beam_figures(runner.currents_of[k], f.scans()[k], runner.efficiency_of[k],
                                                         "model", options, true, b.reference);
    const array::BeamFigures& r = runner.figures[k];
    // The accepted share is optional; -1 takes the place of a missing one, so absent on both sides
    // counts as equal.
    EXPECT_TRUE(same(m.directivity, r.directivity) && same(m.realized_gain_db, r.realized_gain_db) &&
                same(m.accepted_share.value_or(-1.0), r.accepted_share.value_or(-1.0)) &&
                same(m.beamwidth_deg[0], r.beamwidth_deg[0]) && same(m.beamwidth_deg[1], r.beamwidth_deg[1]) &&
                same(m.plane_sidelobe[0].level_db, r.plane_sidelobe[0].level_db))
        << "direction " << k;
  }
}

TEST(CouplingStudyAnalyses, TheMonteCarloTrialsAndThePerturbedCoefficientsAreTheRunners) {
  Fixture f;
  study::Study s = f.study;
  study::MonteCarlo m;
  m.trials = 4;
  m.failed = {2};
  m.failed_share = 0.2;
  m.amplitude_sd_db = 0.5;
  m.phase_sd_deg = 6.0;
  m.seed = 7;
  m.sidelobe_map = false;
  // Directions in the study count from 1, while the sink's keys count from 0: {2, 3} arrives as
  // keys 1 and 2, which the loop below visits.
  m.directions = {2, 3};
  s.analyses.monte_carlo = m;
  const AnalysesSink runner = f.run(s);
  ASSERT_EQ(runner.trials.size(), 2u);
  for (const std::size_t k : {1u, 2u}) {
    // The method gets the same m, seed included, so both sides draw the same errors.
    const array::MonteCarloResult r = f.coupling.monte_carlo(f.scans()[k], s.scan.phase_bits, m,
                                                             s.analyses.efficiency_mode, s.threads);
    EXPECT_TRUE(same(r.nominal, runner.trials.at(k).nominal)) << "direction " << k;
    EXPECT_TRUE(same(r.trials, runner.trials.at(k).trials)) << "direction " << k;
  }
  // Trial 0's coefficients: element 2 failed (zero) in every trial, the others moved.
  const std::vector<numeric::Complex> c = f.coupling.perturbed_coefficients(m, 0);
  // Failed element 2 counts from 1 and so is c[1]. EXPECT_EQ also accepts a zero of negative sign,
  // which same() would not.
  EXPECT_EQ(c[1].re, 0.0f);
  EXPECT_EQ(c[1].im, 0.0f);
}

}  // namespace
