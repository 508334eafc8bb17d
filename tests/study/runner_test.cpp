// The study runner seen from its sink: what it hands over and in which order, what it
// says (nothing on standard error: its notes and warnings come in the run's summary), and
// the matrix sources a front end may give it (a fill, the programs' files, or none),
// checked against a closed form and against a second path to the same matrix.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "study/analyses/beam_figures.hpp"
#include "study/coupling_study.hpp"
#include "study/run_study.hpp"
#include "study/study_array.hpp"
#include "test_support.hpp"

namespace {

// Every call of the runner, as a line, and every direction's currents.
class RecordingSink final : public study::OutputSink {
 public:
  explicit RecordingSink(bool directions = true) : directions_(directions) {}
  std::vector<std::string> calls;
  std::vector<std::vector<numeric::Complex>> currents_of;

  void start(int n) override { calls.push_back("start " + std::to_string(n)); }
  void begin_direction(std::size_t k) override { calls.push_back("direction " + std::to_string(k)); }
  void currents(std::span<const numeric::Complex> x, std::span<const float>, std::span<const float>) override {
    calls.push_back("currents");
    currents_of.emplace_back(x.begin(), x.end());
  }
  void efficiency(std::optional<float>) override { calls.push_back("efficiency"); }
  void cut(std::size_t c, std::span<const float>, std::span<const float>, std::span<const float>) override {
    calls.push_back("cut " + std::to_string(c));
  }
  void survey(std::size_t s, const std::string&, std::span<const float>, std::span<const float>,
              std::span<const float>, std::span<const float>) override {
    calls.push_back("survey " + std::to_string(s));
  }
  void admittance_sweep(std::span<const array::SweepPoint>) override { calls.push_back("admittance sweep"); }
  void admittance_matrix(const numeric::ComplexMatrix&, float) override { calls.push_back("matrix"); }
  void beam_figures(const array::BeamFigures&) override { calls.push_back("beam figures"); }
  void begin_reflection(int, std::span<const int>, const std::string&) override { calls.push_back("reflection"); }
  void reflection(std::size_t k, std::span<const numeric::Complex>, const array::ReflectionSummary&) override {
    calls.push_back("reflection " + std::to_string(k));
  }
  void embedded_patterns(const array::PatternCut&, const array::EmbeddedPatterns&) override {
    calls.push_back("embedded patterns");
  }
  void monte_carlo(std::size_t k, const array::MonteCarloResult&) override {
    calls.push_back("monte carlo " + std::to_string(k));
  }
  void infinite_array(const array::InfiniteArray&, const array::InfiniteArrayScan&, const array::UvGrid*) override {
    calls.push_back("infinite array");
  }
  void finish() override { calls.push_back("finish"); }
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return true; }
  bool wants_directions() const override { return directions_; }

 private:
  bool directions_;
};

// A 2 x 3 lattice of veskan's 0.9 cm patches at 0.6 wavelength, 10 GHz, two scan directions.
study::Study small_study() {
  study::Study s;
  s.file = "runner";
  s.array.lattice.rows = 2;
  s.array.lattice.columns = 3;
  s.array.lattice.dx = 0.6;
  s.array.lattice.dy = 0.6;
  s.array.lattice.frequency_ghz = 10.0;
  s.element.length = 0.009f;
  s.element.points_per_edge = 3;
  s.scan.directions = {{0.0f, 0.0f}, {30.0f, 45.0f}};
  s.solver.path = study::SolverKeys::Path::dense;
  return s;
}

study::RunOptions quiet() {
  study::RunOptions o;
  return o;
}

TEST(Runner, TheSinkHearsEachDirectionInTheProgramsOrderThenTheAnalysesInTheRegistrysOrder) {
  // Per direction: its currents, its efficiency, its beam figures, then its cuts (radiated
  // by the currents scaled by the efficiency, as the programs' pattern stage); after all
  // the directions the sweep, the active reflection, the Monte-Carlo. The matrix comes
  // before any direction, finish last.
  study::Study s = small_study();
  s.analyses.efficiency_mode = 2;
  s.analyses.cuts.push_back({false, 0.0f, {-90.0f, 90.0f, 30.0f}, 1, {}});
  s.analyses.beam_figures = study::BeamFigures{};
  s.analyses.admittance_sweep = study::AdmittanceSweep{1, 0.0f, {0.0f, 60.0f, 30.0f}};
  s.analyses.active_reflection = study::ActiveReflection{};
  study::MonteCarlo m;
  m.trials = 2;
  m.phase_sd_deg = 5.0;
  m.sidelobe_map = false;
  s.analyses.monte_carlo = m;
  RecordingSink sink;
  study::run(s, quiet(), sink);
  const std::vector<std::string> expected = {
      "start 6",      "matrix",       "direction 0",  "currents",     "efficiency",   "beam figures",
      "cut 0",        "direction 1",  "currents",     "efficiency",   "beam figures", "cut 0",
      "admittance sweep", "reflection", "reflection 0", "reflection 1", "monte carlo 0", "monte carlo 1",
      "finish"};
  EXPECT_EQ(sink.calls, expected);
}

TEST(Runner, ASinkOfTheAnalysesAloneIsSparedTheDirectionByDirectionSolves) {
  study::Study s = small_study();
  s.analyses.active_reflection = study::ActiveReflection{};
  RecordingSink sink(false);
  study::run(s, quiet(), sink);
  const std::vector<std::string> expected = {"start 6", "matrix", "reflection", "reflection 0", "reflection 1",
                                             "finish"};
  EXPECT_EQ(sink.calls, expected);
}

TEST(Runner, TheEngineWritesNothingOnStandardErrorAndSaysItAllInTheSummary) {
  // A 4 x 4 lattice at half a wavelength with the programs' closed-form self conductance:
  // the network creates power (as arrayscan's figures find of the same array), which the
  // run warns of (a warning of the passivity topic) beside its note of the network's
  // figures; the front end hears each as it comes, in the summary's order.
  study::Study s = small_study();
  s.array.lattice.rows = s.array.lattice.columns = 4;
  s.array.lattice.dx = s.array.lattice.dy = 0.5;
  s.element.points_per_edge = 10;
  s.element.conductance = coupling::SelfConductance::closed_form;  // the programs'
  study::RunOptions options = quiet();
  std::vector<study::Diagnostic> heard;
  options.on_diagnostic = [&heard](const study::Diagnostic& d) { heard.push_back(d); };
  RecordingSink sink;
  testing::internal::CaptureStderr();
  const study::RunSummary summary = study::run(s, options, sink);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(heard.size(), summary.diagnostics.size());
  for (std::size_t k = 0; k < heard.size(); ++k) EXPECT_EQ(heard[k].text, summary.diagnostics[k].text);
  bool warned = false, noted = false;
  for (const study::Diagnostic& d : summary.diagnostics) {
    if (d.topic != study::Diagnostic::Topic::passivity) continue;
    if (d.kind == study::Diagnostic::Kind::warning) warned = d.text.find("not passive") != std::string::npos;
    else noted = d.text.rfind("network: ", 0) == 0;
  }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(noted);
}

TEST(Runner, WithoutAMatrixEachElementCarriesItsShareOfTheExcitation) {
  // No coupling: the currents are the excitation normalised to unit total power; the
  // lattice's elements are fed alike, so each carries 1/sqrt(6) (closed form), whatever the
  // steering phase. Nothing is filled: no element parameters are needed, no matrix handed on.
  study::Study s = small_study();
  s.element = {};
  s.source.kind = study::MatrixSource::Kind::none;
  RecordingSink sink;
  const study::RunSummary summary = study::run(s, quiet(), sink);
  ASSERT_EQ(sink.currents_of.size(), 2u);
  for (const auto& x : sink.currents_of)
    for (const numeric::Complex& c : x) EXPECT_NEAR(numeric::modulus(c), 1.0 / std::sqrt(6.0), 1e-6);
  EXPECT_EQ(sink.calls.at(1), "direction 0");  // no "matrix"
  EXPECT_EQ(summary.fill, 0.0);
}

TEST(Runner, ABeamOfNoCurrentsHasNoFiguresAndIsRefused) {
  // Every feed zero: nothing radiates, so no directivity, beamwidth or grating-lobe onset
  // exists. The run refuses the beam figures naming the direction, rather than write
  // figures of a beam that is not there.
  test_support::ScratchDir dir;
  std::vector<files::ArrayElement> elements(4);
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = {3.0f * static_cast<float>(i), 0.0f, 0.0f, {}};
  files::write_array_file(dir.file("zero.znt"), 10.0f, elements);
  study::Study s = small_study();
  s.array = {};
  s.array.file = dir.file("zero.znt");
  s.source.kind = study::MatrixSource::Kind::none;
  s.analyses.beam_figures = study::BeamFigures{};
  RecordingSink sink;
  try {
    study::run(s, quiet(), sink);
    ADD_FAILURE() << "figures of no beam";
  } catch (const study::NothingRadiates& e) {
    EXPECT_EQ(std::string(e.what()), "runner: [analyses.beam_figures]: scan direction 1: every element current is zero: "
                                     "nothing radiates");
  }
  for (const std::string& call : sink.calls) EXPECT_NE(call, "beam figures");
}

TEST(Runner, TheProgramsMatrixFileGivesTheCurrentsOfTheFill) {
  // Second path to one matrix: the coupling-matrix and element-current files that
  // CouplingStudy saves (the programs' bytes) against the runner's own fill of the same
  // array file. The currents agree bit for bit. A matrix saved at another normalised
  // frequency than the study's is warned of, under the front end's name of it.
  test_support::ScratchDir dir;
  study::Study filled = small_study();
  filled.element.conductance = coupling::SelfConductance::closed_form;  // as the programs save it
  const files::ArrayFile lattice = study::build_array(filled.array, filled.file);
  std::vector<files::ArrayElement> elements;
  for (int i = 1; i <= lattice.element_count(); ++i) elements.push_back(lattice.element(i));
  const std::string array_file = dir.file("a.znt");
  files::write_array_file(array_file, lattice.frequency_ghz(), elements);
  filled.array = {};
  filled.array.file = array_file;

  study::CouplingStudy saved = study::CouplingStudy::fill(
      array_file, coupling::ElementModelId::edge_pair, {filled.element.length, 0.0f, 0.0f, filled.element.points_per_edge, 0.0f}, 1.0f, 1.0f,
      dir.file("scratch.cur"), 0);
  saved.factorise(0, [] {});
  saved.save(dir.file("m.mat"), dir.file("m.cur"));

  RecordingSink from_fill;
  study::run(filled, quiet(), from_fill);
  study::Study loaded = filled;
  loaded.source.kind = study::MatrixSource::Kind::programs_files;
  loaded.source.matrix_file = dir.file("m.mat");
  loaded.source.current_file = dir.file("m.cur");
  RecordingSink from_files;
  const study::RunSummary same = study::run(loaded, quiet(), from_files);
  ASSERT_EQ(from_files.currents_of.size(), from_fill.currents_of.size());
  for (std::size_t d = 0; d < from_fill.currents_of.size(); ++d)
    for (std::size_t i = 0; i < from_fill.currents_of[d].size(); ++i) {
      EXPECT_EQ(from_files.currents_of[d][i].re, from_fill.currents_of[d][i].re) << d << " " << i;
      EXPECT_EQ(from_files.currents_of[d][i].im, from_fill.currents_of[d][i].im) << d << " " << i;
    }
  for (const study::Diagnostic& d : same.diagnostics) EXPECT_NE(d.topic, study::Diagnostic::Topic::frequency);

  loaded.element.fnorm = 1.1f;
  study::RunOptions options = quiet();
  options.fnorm_name = "--fnorm";
  const study::RunSummary other = study::run(loaded, options, from_files);
  bool warned = false;
  for (const study::Diagnostic& d : other.diagnostics)
    warned = warned || (d.topic == study::Diagnostic::Topic::frequency &&
                        d.text.find("saved at normalised frequency 1, not --fnorm 1.1") != std::string::npos);
  EXPECT_TRUE(warned);
}

}  // namespace
