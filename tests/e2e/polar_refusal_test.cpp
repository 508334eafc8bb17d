// A cut that cannot be drawn as a polar plot asks nothing more: no reference level, no
// labels, and the next polar plot is still the first of the run.
#include <gtest/gtest.h>

#include "e2e/scenario.hpp"
#include "plot/plot_fixtures.hpp"

namespace {

TEST(PolarPlot, ARefusedCutAsksNoLabelAndLeavesTheFirstPlotToCome) {
  test_support::ScratchDir dir;
  files::write_array_file(dir.file("quad.znt"), 10.0f, e2e::quad_array());
  const e2e::RunResult r = e2e::run_with_answers(
      dir, "veskan",
      {"3", "0", "0", "quad.znt", "no", "0.9", "0", "1", "0", "1", "no", "q.mat", "q.cur", "0 0 0", "yes",
       "yes", "1", "2", "0", "0 0 1", "no", "1",                                // one angle: not plotted
       "yes", "1", "2", "0", "-90 90 10", "no", "1", "p.plt", "1 0", "1", "no",  // the first polar plot
       "no", "no", "no", "no"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(" Plot 0 none, 1 polar, 2 rectangular \n"
                           " A polar plot needs at least 3 points: not plotted\n"
                           " Pattern? yes"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Normalize to last maximum?"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Plot 0 none, 1 polar, 2 rectangular  Enter Plot File Name p.plt"), std::string::npos);
  EXPECT_EQ(plot_test::hp2xx_problems(dir.file("p.plt")), "");
}

}  // namespace
