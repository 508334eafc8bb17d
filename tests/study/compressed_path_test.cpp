// The compressed path of a study: the rule that chooses it with its reasons and refusals,
// the memory check that refuses a study too large for it, and every analysis of the same
// jittered array through the dense and the compressed path, whose outputs agree within
// what the compression tolerance and the residual allow (the dense path the reference).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "array/array_layout.hpp"
#include "array/passivity.hpp"
#include "study/compressed_solver.hpp"
#include "study/memory_check.hpp"
#include "study/run_study.hpp"
#include "study/structured_solver.hpp"
#include "study/study_array.hpp"
#include "test_support.hpp"

namespace {

using Path = study::SolverKeys::Path;

// A side x side array of half-wavelength steps with every element moved at random by up
// to `jitter` of a step: off any lattice.
study::Study jittered_study(int side, double jitter, const std::string& folder) {
  study::Study s;
  s.file = "jittered.toml";
  s.array.lattice.rows = side;
  s.array.lattice.columns = side;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.5;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.lattice.max_elements = 1 << 20;
  s.array.lattice.taper_x = {layout::taper::Kind::taylor, -1000.0, 30.0, 5};
  s.array.lattice.taper_y = s.array.lattice.taper_x;
  s.array.jitter = jitter;
  s.element.length = 0.035f;  // metres: at least 5 mm between neighbouring patches at jitter 0.1
  s.element.points_per_edge = 3;
  s.element.fnorm = 1.0f;
  s.scan.directions = {{0.0f, 0.0f}, {30.0f, 45.0f}, {45.0f, 0.0f}};
  s.analyses.currents = true;
  s.analyses.efficiency_mode = 2;
  s.outputs.folder = folder;
  s.outputs.report = false;
  return s;
}

TEST(CompressedPath, ChosenByTheRuleWithItsReason) {
  struct Case {
    const char* name;
    int side;
    Path path;
    double jitter;
    bool touchstone;
    bool compressed;
    const char* why;  // part of the reason given
  };
  const Case cases[] = {
      {"small, jittered", 20, Path::automatic, 0.1, false, false, "dense: 400 elements, at most 4096"},
      {"large, jittered", 65, Path::automatic, 0.1, false, true, "compressed: 4225 elements"},
      {"large, jittered: the reason", 65, Path::automatic, 0.1, false, true, "not on a lattice"},
      {"large lattice: structured", 65, Path::automatic, 0.0, false, false, "structured: 4225 elements"},
      {"large, jittered, Touchstone export", 65, Path::automatic, 0.1, true, false, "\"touchstone\" needs the whole matrix"},
      {"small, asked for", 20, Path::compressed, 0.1, false, true, "(asked for)"},
      {"small lattice, asked for", 20, Path::compressed, 0.0, false, true, "(asked for)"},
      {"large, dense asked for", 65, Path::dense, 0.1, false, false, "asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    study::Study s = jittered_study(c.side, c.jitter, "unused");
    s.solver.path = c.path;
    s.outputs.touchstone = c.touchstone;
    const study::PathChoice choice = study::choose_path(s, study::build_array(s.array, s.file));
    EXPECT_EQ(choice.compressed, c.compressed) << choice.why;
    EXPECT_FALSE(choice.compressed && choice.structured);
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
    // Neither structured nor compressed waits for the dense path's memory check.
    if (c.compressed) {
      EXPECT_TRUE(study::may_be_structured(s, c.side * c.side));
    }
  }
}

TEST(CompressedPath, AskedForWhereItCannotRunIsRefusedNamingTheKey) {
  study::Study touchstone = jittered_study(8, 0.1, "unused");
  touchstone.solver.path = Path::compressed;
  touchstone.outputs.touchstone = true;
  study::Study saved = jittered_study(8, 0.1, "unused");
  saved.solver.path = Path::compressed;
  saved.matrix.save = "saved.yfac";
  for (const study::Study* s : {&touchstone, &saved}) {
    try {
      study::choose_path(*s, study::build_array(s->array, s->file));
      ADD_FAILURE() << "not refused";
    } catch (const study::StudyError& e) {
      EXPECT_NE(std::string(e.what()).find("jittered.toml: [solver] path = \"compressed\": "), std::string::npos) << e.what();
    }
  }
}

// A study the memory does not hold is refused before the fill with what it needs; the
// need is the compressed path's, not the 8 N^2 of the whole matrix.
TEST(CompressedPath, AStudyThatDoesNotFitIsRefusedWithTheFigureItNeeds) {
  test_support::ScratchDir dir;
  study::Study s = jittered_study(70, 0.1, dir.file("out"));  // 4900 elements: the whole matrix 0.19 GB
  study::RunOptions options;
  options.memory_limit = 20'000'000;
  const study::MemoryNeed need = study::compressed_memory_need(s, 4900);
  EXPECT_LT(need.matrices, 8ull * 4900 * 4900 / 2);  // under half the whole matrix, even with its margin
  EXPECT_GT(need.total(), *options.memory_limit);
  try {
    study::run_study(s, options);
    ADD_FAILURE() << "not refused";
  } catch (const study::MemoryRefusal& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("An array of 4900 elements needs " + study::bytes_text(need.total()) + " on the compressed path"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("20.0 MB is available. Nothing was computed."), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/currents.csv")));
}

void add_every_analysis(study::Study& s) {
  study::AdmittanceSweep sweep;
  sweep.element = 136;
  sweep.theta = {0.0f, 60.0f, 10.0f};
  s.analyses.admittance_sweep = sweep;
  study::ActiveReflection reflection;
  reflection.elements = {1, 8, 136, 256};
  s.analyses.active_reflection = reflection;
  study::EmbeddedPatterns embedded;
  embedded.elements = {1, 136};
  embedded.theta = {-90.0f, 90.0f, 5.0f};
  s.analyses.embedded_patterns = embedded;
  s.analyses.beam_figures = study::BeamFigures{};
  s.analyses.beam_figures->sidelobe_map = false;
  study::MonteCarlo trials;
  trials.trials = 3;
  trials.failed = {8};
  trials.failed_share = 0.05;
  trials.amplitude_sd_db = 0.5;
  trials.phase_sd_deg = 5.0;
  trials.sidelobe_map = false;
  trials.directions = {2};
  s.analyses.monte_carlo = trials;
  study::Cut cut;
  cut.conical = false;
  cut.fixed = 45.0f;
  cut.range = {-90.0f, 90.0f, 1.0f};
  cut.code = 9;
  s.analyses.cuts.push_back(cut);
}

// The numbers of every row of a CSV output (comments left out) and its column names.
std::vector<std::vector<double>> csv_rows(const std::string& file, std::vector<std::string>* names) {
  std::ifstream in(file);
  std::vector<std::vector<double>> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (std::exchange(header, false)) {
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, ',');) names->push_back(cell);
      continue;
    }
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(cell.empty() ? NAN : std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// How far the compressed path may lie from the dense path, per output. The currents
// differ by the compression (each far block to 1e-5 of its norm: about 5e-6 of |Y|,
// compressed_admittance_test) and the residual 1e-6, times the condition of Y (about
// 10): 1e-4 of their norm, each real and imaginary part to 1e-5 at these 256 elements
// (the norm is 1). An active admittance is (Y x)(m) / x(m): the rows of Y (under 2) over
// currents the taper keeps above 0.01 of the norm: 2e-3, and of Gamma (below 1). Powers
// and the efficiency are quadratic sums: 1e-4 of themselves. Patterns, directivity and the
// realized gain within 0.01 dB where they stand within 40 dB of their peak (a relative
// field error of 1e-5 grows 100-fold 40 dB down); beamwidths by under 0.01 degrees.
struct Tolerance {
  const char* file;
  double absolute, relative;
  bool db_floor;  // compare only values above -40 (dB relative to the peak)
};
constexpr Tolerance kTolerances[] = {
    {"currents.csv", 1e-5, 0.0, true},
    {"efficiency.csv", 1e-3, 1e-4, false},
    {"admittance.csv", 2e-3, 0.0, false},
    {"active_reflection.csv", 2e-3, 2e-3, false},
    {"embedded_patterns.csv", 1e-2, 0.0, true},
    {"beam_figures.csv", 1e-2, 1e-4, false},
    {"monte_carlo.csv", 1e-2, 1e-4, false},
    {"monte_carlo_trials.csv", 1e-2, 1e-4, false},
    {"cut1.csv", 1e-2, 0.0, true},
};

void expect_close(const std::string& dense, const std::string& fast, const Tolerance& t) {
  std::vector<std::string> names, unused;
  const auto a = csv_rows(dense, &names), b = csv_rows(fast, &unused);
  ASSERT_EQ(a.size(), b.size()) << t.file;
  ASSERT_FALSE(a.empty()) << t.file;
  for (std::size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size()) << t.file;
    for (std::size_t c = 0; c < a[r].size(); ++c) {
      const std::string name = c < names.size() ? names[c] : "";
      // Where the peak sidelobe lies moves between near-equal lobes; a current's phase
      // is only as good as its modulus.
      if (name == "sidelobe_theta_deg" || name == "sidelobe_phi_deg") continue;
      const double x = a[r][c], y = b[r][c];
      if (!std::isfinite(x)) {
        EXPECT_EQ(std::isnan(x), std::isnan(y)) << t.file << ", row " << r << ", column " << name;
        continue;
      }
      if (t.db_floor && x <= -40.0) continue;
      // A current's 1e-5 in dB and degrees over its modulus, which the taper keeps above
      // 0.01: 0.01 dB and 0.1 degrees (as on the structured path).
      const double allowed = name == "db"          ? 0.01
                             : name == "phase_deg" ? 0.1
                                                   : t.absolute + t.relative * std::fabs(x);
      EXPECT_NEAR(y, x, allowed) << t.file << ", row " << r << ", column " << name;
    }
  }
}

TEST(CompressedPath, EveryAnalysisByBothPathsAgreesWithinTheTolerance) {
  for (const bool coupled : {true, false}) {
    SCOPED_TRACE(coupled ? "coupled" : "uncoupled");
    test_support::ScratchDir dir;
    study::RunOptions quiet;
    study::Study dense = jittered_study(16, 0.1, dir.file("dense")), fast = jittered_study(16, 0.1, dir.file("fast"));
    for (study::Study* s : {&dense, &fast}) {
      add_every_analysis(*s);
      s->scan.coupled = coupled;
    }
    dense.solver.path = Path::dense;
    fast.solver.path = Path::compressed;
    EXPECT_EQ(study::run_study(dense, quiet).solver_path.rfind("dense", 0), 0u);
    EXPECT_EQ(study::run_study(fast, quiet).solver_path.rfind("compressed", 0), 0u);
    for (const Tolerance& t : kTolerances) {
      const std::string a = dir.file("dense/" + std::string(t.file)), b = dir.file("fast/" + std::string(t.file));
      ASSERT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b)) << t.file;
      expect_close(a, b, t);
    }
  }
}

}  // namespace

namespace {

// The network's questions that the passivity figure and the power balance read, asked of
// the compressed path and of the dense matrix of the same jittered array: the Hermitian
// part's extremes (every eigenvalue from the columns, and Lanczos from the products) and
// the power the ports accept.
TEST(CompressedPath, PassivityAndPortPowerAgreeWithTheDenseMatrixs) {
  study::Study s = jittered_study(20, 0.1, "unused");  // 400 elements
  s.solver.path = Path::compressed;
  const files::ArrayFile array = study::build_array(s.array, s.file);
  const coupling::FillPreparation fill = study::prepare_study_fill(s, array);
  study::LocalSolver dense(array.element_count(), 0);
  dense.fill(fill, {});
  study::CompressedSolver fast(s.solver, 0);
  fast.fill(fill, {});
  const auto dn = dense.network(), fn = fast.network();
  EXPECT_TRUE(fn->symmetric());
  // Every eigenvalue from the columns, which the compressed path takes from the fill: the
  // dense matrix's own, to LAPACK's rounding (1e-6 of the largest).
  const array::NetworkPassivity ed = array::network_passivity(*dn, 0, 1000), ef = array::network_passivity(*fn, 0, 1000);
  EXPECT_NEAR(ef.largest, ed.largest, 1e-6 * ed.largest);
  EXPECT_NEAR(ef.smallest, ed.smallest, 1e-6 * ed.largest);
  // By Lanczos over the compressed products: the compression's 1e-5 of |Y| and the
  // iteration's own 1e-6 of the largest, so 2e-5 of the largest.
  const array::NetworkPassivity ld = array::network_passivity(*dn, 0, 0), lf = array::network_passivity(*fn, 0, 0);
  EXPECT_NEAR(lf.largest, ld.largest, 2e-5 * ld.largest);
  EXPECT_NEAR(lf.smallest, ld.smallest, 2e-5 * ld.largest);
  // Ya x of the tapered excitation scanned to (30, 45) degrees: the compressed product
  // within 1e-5 of the dense one.
  const std::vector<numeric::Complex> x = array::ArrayLayout::from_file(array, 1.0f, 0).excitation({30.0f, 45.0f});
  std::vector<std::complex<double>> a(x.size()), b(x.size());
  dn->network_currents(x, a, 1, 0);
  fn->network_currents(x, b, 1, 0);
  double d = 0.0, n = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k) d += std::norm(a[k] - b[k]), n += std::norm(a[k]);
  EXPECT_LT(std::sqrt(d / n), 1e-5);
}

}  // namespace
