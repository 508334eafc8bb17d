/*
 * Splits a process count into its two closest factors: 12 gives 3 x 4.
 */
#include "study/distributed_layout.hpp"

namespace study::distributed {

void grid_shape(int processes, int& nprow, int& npcol) {
  nprow = 1;
  for (int r = 1; r * r <= processes; ++r)
    if (processes % r == 0) nprow = r;
  npcol = processes / nprow;
}

}  // namespace study::distributed
