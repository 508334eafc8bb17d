// Memory weighed before the work on the structured path as on the dense one: a study that
// does not fit is refused before the fill with the figure it needs, naming what holds
// the structured admittance; one that fits runs. The estimate is checked against a hand
// count of its largest parts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "study/memory_check.hpp"
#include "study/run_study.hpp"
#include "test_support.hpp"

namespace {

study::Study lattice_study(int side, const std::string& folder) {
  study::Study s;
  s.file = "lattice.toml";
  s.array.lattice.rows = side;
  s.array.lattice.columns = side;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.5;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.lattice.max_elements = 1 << 20;
  s.element.length = 0.04f;
  s.element.points_per_edge = 1;
  s.element.fnorm = 1.0f;
  s.scan.directions = {{0.0f, 0.0f}};
  s.analyses.currents = true;
  s.outputs.folder = folder;
  s.solver.path = study::SolverKeys::Path::structured;
  return s;
}

TEST(MemoryWeighed, TheStructuredPathIsRefusedBeforeTheFillWhenItDoesNotFit) {
  // 1000 x 1000 sites: GMRES's 34 vectors of 10^6 complex floats alone are 272 MB.
  const study::MemoryNeed big = study::structured_memory_need(lattice_study(1000, "unused"), 1000000, 1000, 1000);
  EXPECT_GE(big.total(), 272000000u);
  EXPECT_LE(big.total(), 2000000000u);  // and nothing like a dense matrix (16 TB)

  test_support::ScratchDir dir;
  const study::Study s = lattice_study(70, dir.file("out"));
  try {
    study::run_study(s, {.memory_limit = 20000000});
    ADD_FAILURE() << "a study that does not fit was run";
  } catch (const study::MemoryRefusal& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("An array of 4900 elements needs ", 0), 0u) << text;
    EXPECT_NE(text.find("for the structured admittance"), std::string::npos) << text;
    EXPECT_NE(text.find("20.0 MB is available. Nothing was computed."), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/currents.csv")));
  EXPECT_NO_THROW(study::run_study(s, {.memory_limit = 1000000000}));
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/currents.csv")));
}

}  // namespace
