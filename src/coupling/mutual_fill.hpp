#pragma once
// The fill of the mutual admittance matrix shared by both element models: every mutual
// entry is the reaction of one element's field on the other element's edge currents,
//   Y(I, J) = -(sum over the receiving edge points p of CCDOT(H(p + d), m) w) / Q,
// with d the position of element J relative to element I, H the field of the element
// current model (centred at the origin), m the unscaled edge current of point p, w its
// segment length and Q the element's normalisation. The diagonal is (2.0, 0.0) and the
// lower triangle a copy of the upper one.
//
// The entries are independent: they are computed on all cores, each observation point
// in its own vector lane, and every entry comes out bit for bit as the element model's
// one-entry routine (SCUTAL, RCUTAL) computes it, whatever the number of threads.
//
// An entry depends on the displacement of its two elements alone: entry (I, J) and its
// mirror (J, I) are both the value at the displacement of the later element from the
// earlier one, d = pos(max(I, J)) - pos(min(I, J)). So any block of the matrix can be
// filled on its own with exactly the bits of the full fill, and the full fill is made of
// such blocks (tiles that stay in the caches, no table of N^2 entries beside the matrix).
// Within a block, entries whose displacements agree bit for bit (regular lattices) are
// computed once.

#include <functional>
#include <span>
#include <vector>

#include "coupling/edge_currents.hpp"
#include "files/current_model.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/progress.hpp"
#include "numeric/vec3.hpp"

namespace coupling {

// How the element models fill the matrix.
struct FillOptions {
  int threads = 0;            // 0: the default count (numeric/thread_count.hpp)
  bool plain_scalar = false;  // the plain one-entry-at-a-time routines on one thread (for checks and timings)
  numeric::Progress progress{};  // told the share of the fast fill done (the plain fill tells nothing)
};

// A block of the matrix: rows row_begin..row_end, columns col_begin..col_end (from 1,
// both ends included).
struct MatrixBlock {
  int row_begin = 1;
  int row_end = 0;
  int col_begin = 1;
  int col_end = 0;
  std::size_t rows() const { return row_end < row_begin ? 0 : static_cast<std::size_t>(row_end - row_begin + 1); }
  std::size_t cols() const { return col_end < col_begin ? 0 : static_cast<std::size_t>(col_end - col_begin + 1); }
};

// Where a block goes: entry (I, J) of the block is written to
// out[(J - col_begin) * leading + (I - row_begin)] (column-major, leading >= rows).
// A distributed solver passes its local storage; the full fill passes the matrix itself.
struct BlockTarget {
  std::span<numeric::Complex> out;
  std::size_t leading = 0;
};

// Fills `block` of the mutual admittance matrix of the elements at x, y_pos (metres;
// every row and column number must be an element, 1..x.size()), each entry bit for bit
// what fill_mutual_matrix puts there: (2.0, 0.0) on the diagonal, elsewhere the entry of
// the displacement of the later element from the earlier one. Throws
// std::invalid_argument for a block outside the array or a target too small.
void fill_mutual_block(const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                       std::span<const float> y_pos, const files::CurrentModel& model, const SampledEdges& edges,
                       float q, const FillOptions& options);

// The tile edge of the full fill: blocks of kFillTile x kFillTile entries, so that the
// programs' arrays (up to 1024 elements) are one tile and keep their whole-array reuse.
inline constexpr int kFillTile = 1024;

// Fills the leading N x N block of `y` (N = x.size() = y_pos.size(), element positions in
// metres) from the element current model `model`, the receiving edges and Q.
void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const SampledEdges& edges, float q,
                        const FillOptions& options);

// The leading N x N block in tiles of kFillTile x kFillTile: those on and above the diagonal
// by fill_mutual_block, mirrored below it. `progress`, when given, is called after each
// tile row with the rows done so far and N.
void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const SampledEdges& edges, float q,
                        const FillOptions& options, const std::function<void(int rows_done, int n)>& progress);

// The same fill entry by entry with an element model's one-entry routine `entry`(dx, dy),
// on one thread: the reference the fast fill is checked against.
void fill_entry_by_entry(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                         const std::function<numeric::Complex(float dx, float dy)>& entry);

}  // namespace coupling
