// The path a study's coupled solve takes: the rule with its reasons and refusals, and the
// same study through the dense and the structured path, whose currents and efficiencies
// agree within what the structured path's residual allows (the dense path stays the
// reference).

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "array/passivity.hpp"
#include "array/port_power.hpp"
#include "study/run_study.hpp"
#include "study/structured_solver.hpp"
#include "study/study_array.hpp"
#include "common/diagnostics.hpp"
#include "test_support.hpp"

namespace {

using Path = study::SolverKeys::Path;

study::Study lattice_study(int side, const std::string& folder) {
  study::Study s;
  s.file = "lattice.toml";
  s.array.lattice.rows = side;
  s.array.lattice.columns = side;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.5;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.lattice.max_elements = 1 << 20;
  s.array.lattice.taper_x = {layout::taper::Kind::taylor, -1000.0, 30.0, 5};
  s.array.lattice.taper_y = s.array.lattice.taper_x;
  s.element.length = 0.04f;
  s.element.points_per_edge = 3;
  s.element.fnorm = 1.0f;
  s.scan.directions = {{0.0f, 0.0f}, {30.0f, 45.0f}};
  s.analyses.currents = true;
  s.analyses.efficiency_mode = 2;
  study::Cut cut;
  cut.conical = false;
  cut.fixed = 45.0f;
  cut.range = {-90.0f, 90.0f, 1.0f};
  cut.code = 9;
  s.analyses.cuts.push_back(cut);
  s.outputs.folder = folder;
  s.outputs.report = false;
  return s;
}

TEST(StructuredPath, ChosenByTheRuleWithItsReason) {
  struct Case {
    const char* name;
    int side;
    Path path;
    double jitter;
    bool analyses;  // every array analysis, which the structured path answers by products and solves
    bool touchstone;
    bool structured;
    const char* why;  // part of the reason given
  };
  const Case cases[] = {
      {"small lattice", 8, Path::automatic, 0.0, false, false, false, "at most 4096"},
      {"large lattice", 65, Path::automatic, 0.0, false, false, true, "4225 elements on a lattice of 65 x 65 sites"},
      {"large, jittered", 65, Path::automatic, 0.1, false, false, false, "not on a lattice"},
      {"large, every analysis", 65, Path::automatic, 0.0, true, false, true, "4225 elements on a lattice"},
      {"large, Touchstone export", 65, Path::automatic, 0.0, false, true, false, "\"touchstone\" needs the whole matrix"},
      {"small lattice, asked for", 8, Path::structured, 0.0, false, false, true, "(asked for)"},
      {"large lattice, dense asked for", 65, Path::dense, 0.0, false, false, false, "asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    study::Study s = lattice_study(c.side, "unused");
    s.solver.path = c.path;
    s.array.jitter = c.jitter;
    if (c.analyses) {
      s.analyses.active_reflection = study::ActiveReflection{};
      s.analyses.admittance_sweep = study::AdmittanceSweep{};
      s.analyses.embedded_patterns = study::EmbeddedPatterns{};
      s.analyses.monte_carlo = study::MonteCarlo{};
      s.analyses.beam_figures = study::BeamFigures{};
      s.scan.coupled = false;
    }
    s.outputs.touchstone = c.touchstone;
    const study::PathChoice choice = study::choose_path(s, study::build_array(s.array, s.file));
    EXPECT_EQ(choice.structured, c.structured) << choice.why;
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
  }
}

TEST(StructuredPath, AskedForWhereItCannotRunIsRefusedNamingTheKey) {
  study::Study jittered = lattice_study(8, "unused");
  jittered.solver.path = Path::structured;
  jittered.array.jitter = 0.1;
  study::Study touchstone = lattice_study(8, "unused");
  touchstone.solver.path = Path::structured;
  touchstone.outputs.touchstone = true;
  study::Study saved = lattice_study(8, "unused");
  saved.solver.path = Path::structured;
  saved.matrix.save = "saved.yfac";
  for (const study::Study* s : {&jittered, &touchstone, &saved}) {
    try {
      study::choose_path(*s, study::build_array(s->array, s->file));
      ADD_FAILURE() << "not refused";
    } catch (const study::StudyError& e) {
      EXPECT_NE(std::string(e.what()).find("lattice.toml: [solver] path = \"structured\": "), std::string::npos) << e.what();
    }
  }
}

// The numbers of a direction-by-direction CSV file after its direction columns.
std::vector<double> csv_numbers(const std::string& file) {
  std::ifstream in(file);
  std::vector<double> v;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("direction", 0) == 0) continue;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    double x;
    while (fields >> x) v.push_back(x);
  }
  return v;
}

TEST(StructuredPath, SameStudyByBothPathsAgreesWithinTheResidual) {
  test_support::ScratchDir dir;
  study::RunOptions quiet;
  study::Study dense = lattice_study(24, dir.file("dense"));
  dense.solver.path = Path::dense;
  study::Study fast = lattice_study(24, dir.file("fast"));
  fast.solver.path = Path::structured;
  const study::StageTimes td = study::run_study(dense, quiet), tf = study::run_study(fast, quiet);
  EXPECT_EQ(td.solver_path.rfind("dense", 0), 0u) << td.solver_path;
  EXPECT_EQ(tf.solver_path.rfind("structured", 0), 0u) << tf.solver_path;
  // Currents, normalised to unit total power: the residual 1e-6 times the condition of Y
  // (about 10) bounds the difference by 1e-5 of the norm, so each real and imaginary part
  // within 1e-5; in dB and degrees that is 8.7e-5 dB and 5.7e-4 degrees over the current's
  // modulus, which the taper makes as small as 0.01: 0.01 dB and 0.1 degrees.
  const auto cd = csv_numbers(dir.file("dense/currents.csv")), cf = csv_numbers(dir.file("fast/currents.csv"));
  ASSERT_EQ(cd.size(), cf.size());
  ASSERT_EQ(cd.size(), 2u * 576u * 8u);  // direction, theta, phi, element, re, im, dB, degrees
  const double tolerance[8] = {0.0, 0.0, 0.0, 0.0, 1e-5, 1e-5, 0.01, 0.1};
  for (std::size_t i = 0; i < cd.size(); ++i) EXPECT_NEAR(cf[i], cd[i], tolerance[i % 8]) << "value " << i;
  // Efficiency and its dB: the dense path's float sum over N^2 pairs is itself good to
  // about 1e-4 (structured_analyses_test).
  const auto ed = csv_numbers(dir.file("dense/efficiency.csv")), ef = csv_numbers(dir.file("fast/efficiency.csv"));
  ASSERT_EQ(ed.size(), ef.size());
  for (std::size_t i = 0; i < ed.size(); ++i) EXPECT_NEAR(ef[i], ed[i], 2e-4 * std::max(1.0, std::fabs(ed[i]))) << i;
  // The cut (the structured path's through the FFT of the lattice currents): where it
  // stands less than 50 dB below its peak, the currents' 1e-5 and the gridding's 2e-6 of
  // the peak field move it by under 0.01 dB.
  const auto pd = csv_numbers(dir.file("dense/cut1.csv")), pf = csv_numbers(dir.file("fast/cut1.csv"));
  ASSERT_EQ(pd.size(), pf.size());
  ASSERT_EQ(pd.size(), 2u * 181u * 6u);  // direction, theta, phi, angle, dB, degrees
  double peak = -300.0;
  for (std::size_t i = 4; i < pd.size(); i += 6) peak = std::max(peak, pd[i]);
  for (std::size_t i = 4; i < pd.size(); i += 6) {
    if (pd[i] > peak - 50.0) {
      EXPECT_NEAR(pf[i], pd[i], 0.01) << "cut value " << i;
    }
  }
}

// Every array analysis of a study, through the structured path's products and GMRES
// solves, against the dense path's exact solve of the same study.
void add_every_analysis(study::Study& s) {
  s.scan.directions = {{0.0f, 0.0f}, {30.0f, 45.0f}, {45.0f, 0.0f}};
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
  s.analyses.cuts.clear();
}

// The numbers of every row of a CSV output (comments left out), row by row, and the
// column names of its header.
std::vector<std::vector<double>> csv_rows(const std::string& file, std::vector<std::string>* names = nullptr) {
  std::ifstream in(file);
  std::vector<std::vector<double>> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (std::exchange(header, false)) {
      std::istringstream cells(line);
      for (std::string cell; names && std::getline(cells, cell, ',');) names->push_back(cell);
      continue;
    }
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(cell.empty() ? NAN : std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// How far the structured path may lie from the dense path, per output. The currents differ
// by up to the residual 1e-6 times the condition of Y (about 10), 1e-5 of their norm
// (SameStudyByBothPathsAgreesWithinTheResidual). An active admittance is (Y x)(m) / x(m):
// the rows of Y weigh the difference by under 2 (the diagonal 2 and couplings of a few
// tenths) and the taper leaves the smallest of these 256 currents above 0.01 of the norm:
// 2e-3 of admittances near 1, and of Gamma (below 1). The powers the ports accept and the
// efficiency are quadratic sums of the currents: 1e-4 of themselves, 1e-3 dB. Patterns,
// directivity and gains within 0.01 dB where they stand within 40 dB of their peak (a
// relative field error of 1e-5 grows 100-fold 40 dB down); beamwidths and sidelobe angles
// move with the levels by under 0.01 degrees. Where the peak sidelobe lies is left out: at
// broadside the lattice's symmetry makes mirror-image sidelobes equal but for rounding,
// and either path may name the other one of the pair.
struct Tolerance {
  const char* file;
  double absolute, relative;
  bool db_floor;  // compare only values above -40 (dB columns relative to the peak)
};
constexpr Tolerance kTolerances[] = {
    {"efficiency.csv", 1e-3, 1e-4, false},
    {"admittance.csv", 2e-3, 0.0, false},
    {"active_reflection.csv", 2e-3, 2e-3, false},
    {"embedded_patterns.csv", 1e-2, 0.0, true},
    {"beam_figures.csv", 1e-2, 1e-4, false},
    {"monte_carlo.csv", 1e-2, 1e-4, false},
    {"monte_carlo_trials.csv", 1e-2, 1e-4, false},
};

void expect_close(const std::string& dense, const std::string& fast, const Tolerance& t) {
  std::vector<std::string> names;
  const auto a = csv_rows(dense, &names), b = csv_rows(fast);
  ASSERT_EQ(a.size(), b.size()) << t.file;
  ASSERT_FALSE(a.empty()) << t.file;
  for (std::size_t r = 0; r < a.size(); ++r) {
    ASSERT_EQ(a[r].size(), b[r].size()) << t.file;
    for (std::size_t c = 0; c < a[r].size(); ++c) {
      if (c < names.size() && (names[c] == "sidelobe_theta_deg" || names[c] == "sidelobe_phi_deg")) continue;
      const double x = a[r][c], y = b[r][c];
      if (!std::isfinite(x)) {
        EXPECT_EQ(std::isnan(x), std::isnan(y)) << t.file << ", row " << r << ", column " << c;
        continue;
      }
      if (t.db_floor && x <= -40.0) continue;
      EXPECT_NEAR(y, x, t.absolute + t.relative * std::fabs(x)) << t.file << ", row " << r << ", column " << c;
    }
  }
}

TEST(StructuredPath, EveryAnalysisByBothPathsAgreesWithinTheResidual) {
  for (const bool coupled : {true, false}) {
    SCOPED_TRACE(coupled ? "coupled" : "uncoupled");
    test_support::ScratchDir dir;
    study::RunOptions quiet;
    study::Study dense = lattice_study(16, dir.file("dense")), fast = lattice_study(16, dir.file("fast"));
    for (study::Study* s : {&dense, &fast}) {
      add_every_analysis(*s);
      s->scan.coupled = coupled;
    }
    dense.solver.path = Path::dense;
    fast.solver.path = Path::structured;
    EXPECT_EQ(study::run_study(dense, quiet).solver_path.rfind("dense", 0), 0u);
    EXPECT_EQ(study::run_study(fast, quiet).solver_path.rfind("structured", 0), 0u);
    for (const Tolerance& t : kTolerances) {
      const std::string a = dir.file("dense/" + std::string(t.file)), b = dir.file("fast/" + std::string(t.file));
      ASSERT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b)) << t.file;
      expect_close(a, b, t);
    }
    if (coupled) continue;
    // Elements without coupling, each matched to its source: every Gamma is zero and every
    // port accepts all it is sent (hand calculation: Yact = Yref = 1).
    // The rows end in re_gamma, im_gamma, abs_gamma, vswr.
    for (const auto& row : csv_rows(dir.file("fast/active_reflection.csv"))) {
      for (std::size_t c = row.size() - 4; c < row.size() - 1; ++c) EXPECT_EQ(row[c], 0.0);
      EXPECT_EQ(row.back(), 1.0);
    }
  }
}

// The network's products on a lattice of a few thousand elements: the structured path's
// FFT products against the dense matrix of the ordinary fill, for the figures that read
// them: the passivity figure and the power balance at the ports.
TEST(StructuredPath, PassivityAndPortPowerFromTheLatticeProductsAreTheDenseMatrixs) {
  study::Study s = lattice_study(45, "unused");  // 2025 elements
  s.solver.path = Path::structured;
  const files::ArrayFile array = study::build_array(s.array, s.file);
  const coupling::FillPreparation fill = study::prepare_study_fill(s, array);
  const int n = array.element_count();
  study::LocalSolver dense(n, 0);
  dense.fill(fill, {});
  study::StructuredSolver fast(study::choose_path(s, array).lattice, s.solver, 0);
  fast.fill(fill, {});
  const auto dense_network = dense.network(), fast_network = fast.network();
  const numeric::ComplexMatrix& y = dense.local_network()->ymut();

  // The model is reciprocal and the displacements of a full lattice exact: the dense fill
  // is symmetric entry for entry, as the structured path says of its table.
  EXPECT_TRUE(dense_network->symmetric());
  EXPECT_TRUE(fast_network->symmetric());

  // The extremes of the Hermitian part by Lanczos on both (every eigenvalue would take
  // LAPACK minutes at this order): each within its residual 1e-6 of the largest, the
  // products within 3e-7 and the entries within the rounding of the positions, 1e-6: both
  // within 1e-5 of the largest, a tenth of the passivity verdict's own tolerance.
  const array::NetworkPassivity pd = array::network_passivity(*dense_network, 0, 0, 300);
  const array::NetworkPassivity pf = array::network_passivity(*fast_network, 0, 0, 300);
  EXPECT_NEAR(pf.largest, pd.largest, 1e-5 * pd.largest);
  EXPECT_NEAR(pf.smallest, pd.smallest, 1e-5 * pd.largest);
  EXPECT_EQ(pf.passive(), pd.passive());

  // Tapered, scanned currents: the power the network accepts lies between the extremes
  // times |x|^2 (the Rayleigh quotient of H, summed here over the dense entries in
  // double), and the ports' balance |a|^2 - |b|^2 is that power.
  std::vector<numeric::Complex> x(static_cast<std::size_t>(n));
  double norm2 = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double a = 0.4 + 0.6 * std::cos(0.013 * static_cast<double>(i)), psi = 0.7 * static_cast<double>(i % 45);
    x[i] = {static_cast<float>(a * std::cos(psi)), static_cast<float>(a * std::sin(psi))};
    norm2 += double{x[i].re} * x[i].re + double{x[i].im} * x[i].im;
  }
  double accepted = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const std::complex<double> yij = i == j ? std::complex<double>(y(i, i).re, y(i, i).im) / 2.0
                                              : std::complex<double>(y(i, j).re, y(i, j).im);
      const std::complex<double> xi(x[static_cast<std::size_t>(i - 1)].re, x[static_cast<std::size_t>(i - 1)].im),
          xj(x[static_cast<std::size_t>(j - 1)].re, x[static_cast<std::size_t>(j - 1)].im);
      accepted += (std::conj(xi) * yij * xj).real();
    }
  EXPECT_GE(accepted, (pd.smallest - 1e-5 * pd.largest) * norm2);
  EXPECT_LE(accepted, (pd.largest + 1e-5 * pd.largest) * norm2);
  const array::PortPowerBalance bd = array::port_power_balance(*dense_network, x, {});
  const array::PortPowerBalance bf = array::port_power_balance(*fast_network, x, {});
  // The dense balance is the matrix's sums, bit for bit; the product's, within its
  // rounding 3e-7 and the entries' 1e-6 of the power sent.
  const array::PortPowerBalance bm = array::port_power_balance(y, x, {});
  EXPECT_EQ(bd.incident, bm.incident);
  EXPECT_EQ(bd.reflected, bm.reflected);
  EXPECT_NEAR(bd.incident - bd.reflected, accepted, 1e-9 * bd.incident);
  EXPECT_NEAR(bf.incident - bf.reflected, accepted, 1e-5 * bd.incident);
  EXPECT_NEAR(bf.incident, bd.incident, 1e-5 * bd.incident);
  EXPECT_NEAR(*bf.accepted_share(), *bd.accepted_share(), 1e-5);
}

// A residual the iterations cannot reach: every scan direction and every solve of the
// analyses says so, even in a quiet run, and the study still writes its outputs.
TEST(StructuredPath, SolvesShortOfTheirResidualAreSaid) {
  test_support::ScratchDir dir;
  study::Study s = lattice_study(8, dir.file("out"));
  s.solver.path = Path::structured;
  s.solver.residual = 1e-12;
  s.solver.max_iterations = 1;
  study::EmbeddedPatterns embedded;
  embedded.elements = {1, 20};
  s.analyses.embedded_patterns = embedded;
  study::RunOptions quiet;
  // Said even in a quiet run, as arraystudy says its warnings; the engine itself prints nothing.
  quiet.on_diagnostic = tools::print_diagnostics("arraystudy", true);
  testing::internal::CaptureStderr();
  const study::RunSummary summary = study::run_study(s, quiet);
  const std::string err = testing::internal::GetCapturedStderr();
  const auto warned = [&summary](const std::string& start) {
    return std::any_of(summary.diagnostics.begin(), summary.diagnostics.end(), [&](const study::Diagnostic& d) {
      return d.kind == study::Diagnostic::Kind::warning && d.topic == study::Diagnostic::Topic::convergence &&
             d.text.rfind(start, 0) == 0;
    });
  };
  EXPECT_TRUE(warned("direction 2 did not reach the residual 1.0e-12"));
  EXPECT_TRUE(warned("a solve of the array analyses did not reach the residual 1.0e-12"));
  EXPECT_NE(err.find("arraystudy: direction 2 did not reach the residual 1.0e-12 ([solver] residual) in 1 iterations"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("arraystudy: a solve of the array analyses did not reach the residual 1.0e-12"), std::string::npos)
      << err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/embedded_patterns.csv")));
}

}  // namespace
