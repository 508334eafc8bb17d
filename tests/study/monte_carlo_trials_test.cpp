// The Monte-Carlo's trials side by side on the structured path's workers (one thread
// each, array::kTrialsAtOnce at a time) give the figures of the trials one at a time, bit
// for bit, and the same distribution.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "study/run_study.hpp"

namespace {

class TrialsSink final : public study::OutputSink {
 public:
  std::vector<array::MonteCarloResult> results;
  void monte_carlo(std::size_t, const array::MonteCarloResult& r) override { results.push_back(r); }
  void start(int) override {}
  void finish() override {}
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return true; }
  bool wants_directions() const override { return false; }
};

std::vector<array::MonteCarloResult> trials_on(int threads) {
  study::Study s;
  s.file = "trials.toml";
  s.threads = threads;
  s.array.lattice.rows = 65;  // 4225 elements: the structured path
  s.array.lattice.columns = 65;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.5;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.lattice.max_elements = 1 << 20;
  s.array.lattice.taper_x = {layout::taper::Kind::taylor, -1000.0, 30.0, 5};
  s.array.lattice.taper_y = s.array.lattice.taper_x;
  s.element.length = 0.04f;
  s.element.points_per_edge = 2;
  s.element.fnorm = 1.0f;
  s.scan.directions = {{25.0f, 40.0f}};
  study::MonteCarlo m;
  m.trials = 11;  // two rounds and a part
  m.failed_share = 0.02;
  m.amplitude_sd_db = 0.4;
  m.phase_sd_deg = 4.0;
  s.analyses.monte_carlo = m;
  s.outputs.csv = s.outputs.report = false;
  TrialsSink sink;
  study::RunOptions options;
  study::run(s, options, sink);
  return sink.results;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MonteCarloTrials, SideBySideTheyAreTheTrialsOneAtATimeBitForBit) {
  const auto alone = trials_on(1), side_by_side = trials_on(4);
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(side_by_side.size(), 1u);
  const array::MonteCarloResult &a = alone[0], &b = side_by_side[0];
  ASSERT_EQ(a.trials.size(), 11u);
  ASSERT_EQ(b.trials.size(), 11u);
  for (std::size_t k = 0; k < a.trials.size(); ++k) {
    EXPECT_TRUE(same_bits(a.trials[k].directivity_db, b.trials[k].directivity_db)) << k;
    EXPECT_TRUE(same_bits(a.trials[k].sidelobe_db, b.trials[k].sidelobe_db)) << k;
    EXPECT_TRUE(same_bits(a.trials[k].realized_gain_db, b.trials[k].realized_gain_db)) << k;
    EXPECT_EQ(a.trials[k].efficiency, b.trials[k].efficiency) << k;
  }
  EXPECT_TRUE(same_bits(a.realized_gain_db.mean, b.realized_gain_db.mean));
  // The trials differ from each other and from the nominal beam: each drew its own errors.
  EXPECT_NE(a.trials[0].directivity_db, a.trials[1].directivity_db);
  EXPECT_LT(a.realized_gain_db.mean, a.nominal.realized_gain_db);
}

}  // namespace
