// When a study's average embedded pattern is taken over a sample of the elements: by
// [analyses.embedded_patterns] average_sample, and by itself beyond 4096 elements (where
// each element is a GMRES solve of the structured path); a sample of every element is
// the exact average, the same bits as without the key.
#include <gtest/gtest.h>

#include <optional>

#include "study/embedded_chart.hpp"
#include "study/run_study.hpp"
#include "svg/canvas_check.hpp"
#include "test_support.hpp"

namespace {

class EmbeddedSink final : public study::OutputSink {
 public:
  std::optional<array::EmbeddedPatterns> patterns;
  void embedded_patterns(const array::PatternCut&, const array::EmbeddedPatterns& p) override { patterns = p; }
  void start(int) override {}
  void finish() override {}
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return true; }
  bool wants_directions() const override { return false; }
};

study::Study lattice(int side) {
  study::Study s;
  s.file = "sampled.toml";
  s.array.lattice.rows = side;
  s.array.lattice.columns = side;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.5;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.lattice.max_elements = 1 << 20;
  s.element.length = 0.04f;
  s.element.points_per_edge = 2;
  s.element.fnorm = 1.0f;
  s.scan.directions = {{0.0f, 0.0f}};
  study::EmbeddedPatterns e;
  e.theta = {-60.0f, 60.0f, 30.0f};
  s.analyses.embedded_patterns = e;
  s.outputs.csv = s.outputs.report = false;
  return s;
}

array::EmbeddedPatterns run(const study::Study& s) {
  EmbeddedSink sink;
  study::RunOptions options;
  study::run(s, options, sink);
  return *sink.patterns;
}

TEST(SampledAverage, TheKeyAsksForASampleAndASampleOfEveryElementIsTheExactAverage) {
  study::Study s = lattice(12);
  const array::EmbeddedPatterns exact = run(s);
  EXPECT_FALSE(exact.sampled);
  s.analyses.embedded_patterns->average_sample = 40;
  const array::EmbeddedPatterns sampled = run(s);
  ASSERT_TRUE(sampled.sampled);
  EXPECT_EQ(sampled.sampled->drawn, 40);
  EXPECT_EQ(sampled.sampled->population, 144);
  for (int every : {0, 144, 1000}) {
    s.analyses.embedded_patterns->average_sample = every;
    const array::EmbeddedPatterns again = run(s);
    EXPECT_FALSE(again.sampled) << every;
    EXPECT_EQ(again.average_db, exact.average_db) << every;
    EXPECT_EQ(again.average_dbi, exact.average_dbi) << every;
  }
}

TEST(SampledAverage, TheChartDrawsTheIntervalAndKeepsItsTextOnTheCanvas) {
  study::Study s = lattice(12);
  s.analyses.embedded_patterns->average_sample = 40;
  s.analyses.embedded_patterns->theta = {-90.0f, 90.0f, 3.0f};
  const array::EmbeddedPatterns p = run(s);
  const array::PatternCut cut = array::great_circle_cut(0.0f, -90.0f, 90.0f, 3.0f);
  const std::string svg = study::embedded_patterns_svg("0", cut, p, "power-consistent element");
  EXPECT_NE(svg.find("average of 40 of 144 elements"), std::string::npos);
  EXPECT_NE(svg.find("95% interval, low"), std::string::npos);
  EXPECT_NE(svg.find("95% interval, high"), std::string::npos);
  test_support::ScratchDir dir;
  const svg_check::Rendered page = svg_check::render_with_margin(svg, dir.path().string());
  ASSERT_TRUE(page.ok);
  EXPECT_EQ(svg_check::ink_outside_canvas(page), 0);
}

TEST(SampledAverage, BeyondTheExactAveragesSizeTheStudySamplesByItself) {
  // 65 x 65 = 4225 elements, more than kExactAverageUpTo: the structured path, and the
  // average over kSampledAverageSize elements unless the study says otherwise.
  const study::Study s = lattice(65);
  const array::EmbeddedPatterns p = run(s);
  ASSERT_TRUE(p.sampled);
  EXPECT_EQ(p.sampled->drawn, study::kSampledAverageSize);
  EXPECT_EQ(p.sampled->population, 4225);
  // The edge makes the elements differ: the error is above zero, and at broadside, where
  // the embedded patterns of a half-wavelength lattice differ little, within a few per cent.
  for (float r : p.sampled->relative_error) EXPECT_GT(r, 0.0f);
  EXPECT_LT(p.sampled->relative_error[2], 0.05f);
}

}  // namespace
