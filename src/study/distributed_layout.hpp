#pragma once
// ScaLAPACK's two-dimensional block-cyclic layout of one matrix over a grid of
// nprow x npcol processes, as seen from one of them: rows are dealt out in blocks of `mb`
// to the process rows in turn, columns in blocks of `nb` to the process columns, starting
// with process (0, 0). Each process keeps its entries column-major with leading dimension
// local_rows() (at least 1). Indices here are from 0.

#include <cstddef>
#include <cstdint>

namespace study::distributed {

struct BlockCyclic {
  int rows = 0, cols = 0;    // global size
  int mb = 64, nb = 64;      // block size
  int nprow = 1, npcol = 1;  // the process grid
  int myrow = 0, mycol = 0;  // this process

  int local_rows() const { return held(rows, mb, myrow, nprow); }
  int local_cols() const { return held(cols, nb, mycol, npcol); }
  int leading() const { return local_rows() > 0 ? local_rows() : 1; }
  std::size_t local_size() const {
    return static_cast<std::size_t>(leading()) * static_cast<std::size_t>(local_cols());
  }

  // Global row (column) of local row (column) `l`.
  int global_row(int l) const { return to_global(l, mb, myrow, nprow); }
  int global_col(int l) const { return to_global(l, nb, mycol, npcol); }

  // Rows (columns) of a dimension of n in blocks of nb that process `p` of `procs` holds:
  // ScaLAPACK's NUMROC with the first block on process 0.
  static int held(int n, int nb, int p, int procs) {
    const int blocks = n / nb;
    int count = blocks / procs * nb;
    const int extra = blocks % procs;
    if (p < extra) count += nb;
    else if (p == extra) count += n % nb;
    return count;
  }
  static int to_global(int l, int nb, int p, int procs) { return (l / nb * procs + p) * nb + l % nb; }
  // The process holding global index g, and g's local index there.
  static int owner(int g, int nb, int procs) { return g / nb % procs; }
  static int to_local(int g, int nb, int procs) { return g / nb / procs * nb + g % nb; }
};

// The process grid for `processes`: as square as the count allows, nprow <= npcol.
void grid_shape(int processes, int& nprow, int& npcol);

}  // namespace study::distributed
