// The block-cyclic layout against ScaLAPACK's own count of a process's rows (NUMROC) and
// against its definition: every global index lives on exactly one process, at one local
// place, and the maps there and back agree.

#include <gtest/gtest.h>

#include <vector>

#include "study/distributed_layout.hpp"
#include "study/scalapack.hpp"

namespace {

using study::distributed::BlockCyclic;

struct Case {
  int n, nb, procs;
};

TEST(BlockCyclicLayout, EveryIndexLivesOnExactlyOneProcessAsScalapackCountsThem) {
  // Fewer entries than one block, exact multiples, ragged last blocks, more processes than blocks.
  const Case cases[] = {{1, 64, 1}, {5, 64, 3}, {128, 64, 2}, {300, 64, 2}, {300, 64, 4},
                        {301, 7, 3}, {1000, 64, 5}, {64, 64, 4}, {130, 64, 3}};
  for (const Case& c : cases) {
    std::vector<int> seen(static_cast<std::size_t>(c.n), 0);
    int total = 0;
    for (int p = 0; p < c.procs; ++p) {
      const int zero = 0;
      const int held = BlockCyclic::held(c.n, c.nb, p, c.procs);
      EXPECT_EQ(held, numroc_(&c.n, &c.nb, &p, &zero, &c.procs)) << c.n << " " << c.nb << " " << c.procs << " " << p;
      total += held;
      for (int l = 0; l < held; ++l) {
        const int g = BlockCyclic::to_global(l, c.nb, p, c.procs);
        ASSERT_GE(g, 0);
        ASSERT_LT(g, c.n);
        ++seen[static_cast<std::size_t>(g)];
        EXPECT_EQ(BlockCyclic::owner(g, c.nb, c.procs), p);
        EXPECT_EQ(BlockCyclic::to_local(g, c.nb, c.procs), l);
      }
    }
    EXPECT_EQ(total, c.n);
    for (int g = 0; g < c.n; ++g) EXPECT_EQ(seen[static_cast<std::size_t>(g)], 1) << "index " << g;
  }
}

TEST(BlockCyclicLayout, TheGridIsAsSquareAsTheProcessCountAllows) {
  const struct {
    int processes, nprow, npcol;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 2, 2}, {6, 2, 3}, {12, 3, 4}, {16, 4, 4}, {7, 1, 7}};
  for (const auto& c : cases) {
    int nprow = 0, npcol = 0;
    study::distributed::grid_shape(c.processes, nprow, npcol);
    EXPECT_EQ(nprow, c.nprow) << c.processes;
    EXPECT_EQ(npcol, c.npcol) << c.processes;
  }
}

}  // namespace
