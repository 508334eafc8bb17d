// The array analyses of a CouplingStudy that a caller may stop (the Python package's
// Ctrl-C) give the same bits with a report as without one: the active reflection and its
// summary in blocks of directions, the embedded patterns, the Monte-Carlo, the coupled
// admittance sweep on the network (against the programs' sweep on the factors), the
// network's power, and the factorised copy of an unfactorised study. A report that throws
// stops the work and leaves the study as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/coupling_study.hpp"
#include "study/study.hpp"
#include "test_support.hpp"

namespace {

struct Counting final : study::ProgressReport {
  std::vector<std::string> stages;
  long long steps = 0;
  bool stop = false;
  void begin(const std::string& stage) override { stages.push_back(stage); }
  void step(long long, long long) override {
    ++steps;
    if (stop) throw std::runtime_error("stopped");
  }
};

// 12 x 12 elements 0.55 x 0.6 wavelengths apart at 10 GHz (positions in radians).
files::ArrayFile grid() {
  std::vector<files::ArrayElement> e;
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c)
      e.push_back({static_cast<float>(2 * numeric::kPi * 0.55 * (c - 5.5)),
                   static_cast<float>(2 * numeric::kPi * 0.6 * (r - 5.5)), 0.0f, {1.0f, 0.0f}});
  return files::ArrayFile::in_memory("grid", 10.0f, e);
}

study::CouplingStudy filled(const test_support::ScratchDir& dir, bool factorised) {
  study::CouplingStudy s = study::CouplingStudy::fill(grid(), coupling::ElementModelId::edge_pair,
                                                      {0.9f, 0.0f, 0.0f, 3, 1.0f}, 0.01f, 1.0f, dir.file("s.cur"), 2,
                                                      nullptr, std::nullopt);
  if (factorised) s.factorise(2, [] {});
  return s;
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

TEST(AnalysesProgress, EachAnalysisGivesTheSameBitsWithAReport) {
  test_support::ScratchDir dir;
  for (const bool factorised : {true, false}) {
    const study::CouplingStudy s = filled(dir, factorised);
    // 600 directions: three blocks of 256.
    std::vector<array::ScanAngle> scans;
    for (int k = 0; k < 600; ++k) scans.push_back({0.1f * k, 0.7f * k});
    Counting report;
    EXPECT_TRUE(same_bits(s.active_reflection(scans, 3, std::nullopt, 2).gamma,
                          s.active_reflection(scans, 3, std::nullopt, 2, true, &report).gamma));
    int centre = 0;
    const auto plain = s.active_reflection_summary(scans, 3, std::nullopt, 2, centre);
    const auto watched = s.active_reflection_summary(scans, 3, std::nullopt, 2, centre, true, &report);
    ASSERT_EQ(plain.size(), watched.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
      EXPECT_EQ(plain[k].worst, watched[k].worst) << k;
      EXPECT_EQ(plain[k].average, watched[k].average) << k;
    }
    const array::PatternCut cut = array::great_circle_cut(0.0f, -90.0f, 90.0f, 2.0f);
    EXPECT_TRUE(same_bits(s.embedded_patterns(cut, {1, 70}, 9, "model", 2).average_db,
                          s.embedded_patterns(cut, {1, 70}, 9, "model", 2, true, &report).average_db));
    study::MonteCarlo mc;
    mc.trials = 3;
    mc.failed_share = 0.1;
    mc.amplitude_sd_db = 0.5;
    mc.phase_sd_deg = 5.0;
    mc.seed = 7;
    const auto trials = [](const array::MonteCarloResult& r) {
      std::vector<double> v;
      for (const array::TrialFigures& t : r.trials)
        v.insert(v.end(), {double(t.sidelobe_db), double(t.directivity_db), double(t.efficiency)});
      return v;
    };
    EXPECT_TRUE(same_bits(trials(s.monte_carlo({20.0f, 0.0f}, 3, mc, 0, 2)),
                          trials(s.monte_carlo({20.0f, 0.0f}, 3, mc, 0, 2, true, &report))));
    const auto plain_power = s.network_power("model", 2);
    const auto watched_power = s.network_power("model", 2, &report);
    EXPECT_EQ(plain_power.first.smallest, watched_power.first.smallest);
    EXPECT_EQ(plain_power.second.ratio_db(), watched_power.second.ratio_db());
    if (factorised) {
      const pattern::SurveyRange theta{-60.0f, 60.0f, 0.5f};
      const auto a = s.admittance_sweep(5, 0.0f, theta, true), b = s.admittance_sweep(5, 0.0f, theta, true, &report);
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_EQ(a[k].admittance.has_value(), b[k].admittance.has_value()) << k;
        if (a[k].admittance) {
          EXPECT_EQ(std::memcmp(&*a[k].admittance, &*b[k].admittance, sizeof(numeric::Complex)), 0) << k;
        }
      }
    }
    EXPECT_GT(report.steps, 10) << factorised;
    // The unfactorised study factorises a copy for each analysis, reported as a stage.
    const bool copied = std::count(report.stages.begin(), report.stages.end(), "factorisation of a copy of YMUT") > 0;
    EXPECT_EQ(copied, !factorised);
    EXPECT_EQ(s.factorised(), factorised);
  }
}

TEST(AnalysesProgress, AReportThatThrowsStopsTheAnalysisAndLeavesTheStudyAsItWas) {
  test_support::ScratchDir dir;
  for (const bool factorised : {true, false}) {
    const study::CouplingStudy s = filled(dir, factorised);
    const std::vector<array::ScanAngle> scans(300, array::ScanAngle{10.0f, 20.0f});
    const auto before = s.active_reflection(scans, 0, std::nullopt, 2).gamma;
    Counting stopping;
    stopping.stop = true;
    EXPECT_THROW(s.active_reflection(scans, 0, std::nullopt, 2, true, &stopping), std::runtime_error);
    EXPECT_THROW(s.network_power("model", 2, &stopping), std::runtime_error);
    EXPECT_EQ(stopping.steps, 2);
    EXPECT_EQ(s.factorised(), factorised);
    EXPECT_TRUE(same_bits(before, s.active_reflection(scans, 0, std::nullopt, 2).gamma));
  }
}

}  // namespace
