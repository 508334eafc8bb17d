// The factorisation of the one-machine solver tells a progress report how far it is:
// the steps never go back and end at the whole, and the factors are the same bits with a
// report or without one (the report only watches between pieces of the arithmetic).

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/progress.hpp"
#include "study/run_study.hpp"
#include "study/solver.hpp"
#include "study/study_array.hpp"
#include "test_support.hpp"

namespace {

// Every stage begun and every step heard.
struct Recorded final : study::ProgressReport {
  std::vector<std::string> stages;
  std::vector<std::pair<long long, long long>> steps;
  void begin(const std::string& stage) override { stages.push_back(stage); }
  void step(long long done, long long total) override { steps.emplace_back(done, total); }
};

study::Study lattice_study(const std::string& folder) {
  study::Study s;
  s.file = "progress";
  s.array.lattice.rows = 28;
  s.array.lattice.columns = 25;  // 700 elements: several pieces of the factorisation
  s.array.lattice.dx = 0.6;
  s.array.lattice.dy = 0.6;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.jitter = 0.1;
  s.element.length = 0.04f;
  s.element.points_per_edge = 1;
  s.element.fnorm = 1.0f;
  s.outputs.folder = folder;
  return s;
}

bool same_bits(const numeric::ComplexMatrix& a, const numeric::ComplexMatrix& b) {
  return a.data().size() == b.data().size() &&
         std::memcmp(a.data().data(), b.data().data(), a.data().size() * sizeof(numeric::Complex)) == 0;
}

TEST(SolverProgress, FactorisationReportsRisingStepsToTheWholeAndTheSameFactors) {
  test_support::ScratchDir dir;
  const study::Study s = lattice_study(dir.file("out"));
  const files::ArrayFile array = study::build_array(s.array, s.file);
  const int n = array.element_count();
  const coupling::FillPreparation fill = study::prepare_study_fill(s, array);

  for (int threads : {1, 2}) {
    study::LocalSolver quiet(n, threads);
    quiet.fill(fill, {});
    quiet.factorise([](int) { FAIL() << "a row of zeros"; }, {});

    study::LocalSolver watched(n, threads);
    watched.fill(fill, {});
    Recorded report;
    {
      const study::ProgressStage stage(&report, "factorisation");
      watched.factorise([](int) { FAIL() << "a row of zeros"; }, stage.shares());
    }
    EXPECT_EQ(report.stages, std::vector<std::string>{"factorisation"});
    ASSERT_FALSE(report.steps.empty());
    for (std::size_t k = 1; k < report.steps.size(); ++k)
      EXPECT_LE(report.steps[k - 1].first, report.steps[k].first) << "step " << k << ", " << threads << " thread(s)";
    EXPECT_EQ(report.steps.back(), std::make_pair(1000LL, 1000LL)) << threads << " thread(s)";

    // The networks are kept: the factorised matrices are views into them.
    const std::optional<array::CoupledNetwork> quiet_network = quiet.local_network();
    const std::optional<array::CoupledNetwork> watched_network = watched.local_network();
    const array::FactorisedMatrix a = quiet_network->matrix();
    const array::FactorisedMatrix b = watched_network->matrix();
    EXPECT_TRUE(same_bits(a.lu, b.lu)) << threads << " thread(s)";
    EXPECT_EQ(std::vector<int>(a.pivots.begin(), a.pivots.end()), std::vector<int>(b.pivots.begin(), b.pivots.end()));
  }
}

// A report that throws stops the factorisation with its own exception.
TEST(SolverProgress, ThrowingReportStopsTheFactorisation) {
  struct Stop {};
  test_support::ScratchDir dir;
  const study::Study s = lattice_study(dir.file("out"));
  const files::ArrayFile array = study::build_array(s.array, s.file);
  const int n = array.element_count();
  study::LocalSolver solver(n, 1);
  solver.fill(study::prepare_study_fill(s, array), {});
  double last = -1.0;
  const numeric::Progress stop_early = [&last](double share) {
    last = share;
    if (share > 0.0) throw Stop{};
  };
  EXPECT_THROW(solver.factorise([](int) {}, stop_early), Stop);
  EXPECT_LT(last, 1.0);
}

}  // namespace
