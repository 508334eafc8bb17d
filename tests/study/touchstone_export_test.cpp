// arraystudy's Touchstone export solves with the run's own factors of YMUT and is a stage
// of the run's progress: its file is byte for byte the file the writer makes from a copy
// of YMUT factorised on its own (the second path), the stage reports rising steps to the
// whole, and a report that stops the export leaves no file and no temporary one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/touchstone.hpp"
#include "study/outputs.hpp"
#include "study/progress.hpp"
#include "study/run_study.hpp"
#include "test_support.hpp"

namespace {

// Every stage begun and every step heard, by stage.
struct Recorded final : study::ProgressReport {
  std::vector<std::string> stages;
  std::vector<std::pair<long long, long long>> export_steps;
  std::string stop_in;  // a stage whose first step throws, as Ctrl-C does in Python
  void begin(const std::string& stage) override { stages.push_back(stage); }
  void step(long long done, long long total) override {
    if (stages.back() != "Touchstone export") return;
    export_steps.emplace_back(done, total);
    if (stop_in == stages.back()) throw std::runtime_error("stopped");
  }
};

// The file sink, keeping a copy of the matrix it is given.
struct KeepingMatrix final : study::StudyOutputs {
  using StudyOutputs::StudyOutputs;
  numeric::ComplexMatrix ymut{1};
  int n = 0;
  void factorised_matrix(const array::FactorisedMatrix& m, float frequency_ghz, int threads,
                         const numeric::Progress& progress) override {
    n = m.n;
    ymut = numeric::ComplexMatrix(m.n);
    for (int j = 1; j <= m.n; ++j)
      for (int i = 1; i <= m.n; ++i) ymut(i, j) = m.y(i, j);
    StudyOutputs::factorised_matrix(m, frequency_ghz, threads, progress);
  }
};

// 130 elements: three blocks of 64 rows of S.
study::Study exported_study(const std::string& folder) {
  study::Study s;
  s.file = "export.toml";
  s.array.lattice.rows = 10;
  s.array.lattice.columns = 13;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.55;
  s.array.lattice.frequency_ghz = 10.0;
  s.element.length = 0.9f;
  s.element.points_per_edge = 2;
  s.scan.directions = {{30.0f, 0.0f}};
  s.outputs.folder = folder;
  s.outputs.csv = false;
  s.outputs.touchstone = true;
  return s;
}

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TouchstoneExport, SolvesWithTheRunsFactorsAsAStageOfTheRunWithTheBytesOfAnOwnFactorisation) {
  test_support::ScratchDir dir;
  const study::Study s = exported_study(dir.file("out"));
  Recorded report;
  study::RunOptions options;
  options.network_check = false;
  options.listener = &report;
  KeepingMatrix sink(s);
  study::run(s, options, sink);
  ASSERT_EQ(sink.n, 130);

  // After the factorisation, before the scan directions.
  const auto at = [&](const std::string& stage) {
    return std::find(report.stages.begin(), report.stages.end(), stage) - report.stages.begin();
  };
  EXPECT_LT(at("factorisation"), at("Touchstone export"));
  EXPECT_LT(at("Touchstone export"), at("scan directions"));
  ASSERT_FALSE(report.export_steps.empty());
  for (std::size_t k = 1; k < report.export_steps.size(); ++k)
    EXPECT_LE(report.export_steps[k - 1].first, report.export_steps[k].first) << "step " << k;
  EXPECT_EQ(report.export_steps.back(), std::make_pair(1000LL, 1000LL));

  // The second path: the writer factorises a copy of the same YMUT itself.
  files::touchstone::Description own;
  own.source = s.file;
  own.fnorm = s.element.fnorm;
  own.frequency_ghz = 10.0f * s.element.fnorm;
  const std::string expected = files::touchstone::text(sink.ymut, sink.n, own);
  EXPECT_EQ(read_all(std::filesystem::path(s.outputs.folder) / "network.s130p"), expected);
}

TEST(TouchstoneExport, AReportThatStopsTheExportLeavesNoFileAndNoTemporaryOne) {
  test_support::ScratchDir dir;
  const study::Study s = exported_study(dir.file("out"));
  Recorded report;
  report.stop_in = "Touchstone export";
  study::RunOptions options;
  options.network_check = false;
  options.listener = &report;
  EXPECT_THROW(study::run_study(s, options), std::runtime_error);
  ASSERT_FALSE(report.export_steps.empty());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(s.outputs.folder, ec)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("network"), std::string::npos) << name;
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }
}

}  // namespace
