// The path a study's coupled solve takes: the rule with its reasons and refusals, and the
// same study through the dense and the structured path, whose currents and efficiencies
// agree within what the structured path's residual allows (the dense path stays the
// reference).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "study/run_study.hpp"
#include "study/structured_solver.hpp"
#include "study/study_array.hpp"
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
  s.array.lattice.taper_x = {tools::taper::Kind::taylor, -1000.0, 30.0, 5};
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
    bool reflection;
    bool structured;
    const char* why;  // part of the reason given
  };
  const Case cases[] = {
      {"small lattice", 8, Path::automatic, 0.0, false, false, "at most 4096"},
      {"large lattice", 65, Path::automatic, 0.0, false, true, "4225 elements on a lattice of 65 x 65 sites"},
      {"large, jittered", 65, Path::automatic, 0.1, false, false, "not on a lattice"},
      {"large, whole-matrix analysis", 65, Path::automatic, 0.0, true, false, "active_reflection need the whole matrix"},
      {"small lattice, asked for", 8, Path::structured, 0.0, false, true, "(asked for)"},
      {"large lattice, dense asked for", 65, Path::dense, 0.0, false, false, "asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    study::Study s = lattice_study(c.side, "unused");
    s.solver.path = c.path;
    s.array.jitter = c.jitter;
    if (c.reflection) s.analyses.active_reflection = study::ActiveReflection{};
    const study::PathChoice choice = study::choose_path(s, study::build_array(s.array, s.file));
    EXPECT_EQ(choice.structured, c.structured) << choice.why;
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
  }
}

TEST(StructuredPath, AskedForWhereItCannotRunIsRefusedNamingTheKey) {
  study::Study jittered = lattice_study(8, "unused");
  jittered.solver.path = Path::structured;
  jittered.array.jitter = 0.1;
  study::Study reflection = lattice_study(8, "unused");
  reflection.solver.path = Path::structured;
  reflection.analyses.active_reflection = study::ActiveReflection{};
  for (const study::Study* s : {&jittered, &reflection}) {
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
  quiet.quiet = true;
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

}  // namespace
