// The fill in pieces: any block of the matrix filled on its own, and the full fill in
// tiles beyond one tile, agree bit for bit with the plain one-entry routine; a block
// outside the array is refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "coupling/edge_pair_model.hpp"
#include "coupling/element_model.hpp"
#include "coupling/rect_patch_model.hpp"
#include "coupling_fixtures.hpp"
#include "test_support.hpp"

namespace {

using coupling::MatrixBlock;
using coupling_fixtures::Place;

// Every fill here uses a frequency factor of 1, so this is also the operating frequency and can be
// passed straight to the reference routine.
constexpr float kFileGHz = 3.0f;

// The plain entry-by-entry fill of the whole matrix: the reference.
numeric::ComplexMatrix plain_matrix(const coupling::ElementModelSteps& steps, const coupling::FillPreparation& fill,
                                    const coupling::PatchElement& e, float f) {
  // The order is the number of prepared positions. Entries are computed from fill.model, the
  // current model the block fill works with too, so both sides start from the same currents.
  numeric::ComplexMatrix y(static_cast<int>(fill.x.size()));
  coupling::fill_entry_by_entry(y, fill.x, fill.y,
                                [&](float dx, float dy) { return steps.entry(fill.model, e, f, dx, dy); });
  return y;
}

TEST(MatrixBlock, EveryBlockAgreesBitForBitWithThePlainFill) {
  test_support::ScratchDir dir;
  std::vector<Place> grid;
  // Six columns by five rows: i = 7 gives column 1, row 1, that is (0.06, 0.07).
  for (int i = 0; i < 30; ++i) grid.push_back({0.06f * static_cast<float>(i % 6), 0.07f * static_cast<float>(i / 6)});
  const files::ArrayFile arrays[] = {
      coupling_fixtures::make_array(dir.file("scattered.arr"), kFileGHz, coupling_fixtures::scattered(23)),
      coupling_fixtures::make_array(dir.file("grid.arr"), kFileGHz, grid),
  };
  // Pairs the routines of an element model with an element to run them on. The steps are held by
  // reference, so the object returned by model_steps() has to outlive the table.
  struct Model {
    const coupling::ElementModelSteps& steps;
    coupling::PatchElement element;
  };
  const Model models[] = {{coupling::edge_pair::model_steps(), {0.04f, 0.0f, 0.0f, 3, 1.0f}},
                          {coupling::rect_patch::model_steps(), {0.03f, 0.045f, -1.0f, 2, 0.8f}}};
  // Blocks on, above, below and across the diagonal, a single entry, a row and a column.
  const MatrixBlock blocks[] = {{1, 23, 1, 23}, {1, 5, 7, 19}, {12, 23, 2, 9}, {4, 17, 6, 11},
                                {9, 9, 9, 9},   {3, 3, 1, 23}, {1, 23, 20, 20}, {22, 23, 1, 2}};
  for (const files::ArrayFile& array : arrays) {
    for (const Model& m : models) {
      const coupling::FillPreparation fill = coupling::prepare_fill(m.steps, array, 1.0f, m.element, dir.file("b.cur"));
      const numeric::ComplexMatrix reference = plain_matrix(m.steps, fill, m.element, kFileGHz);
      // Block bounds count from 1 and include both ends, so {1, 5, 7, 19} is 5 rows by 13 columns.
      for (const MatrixBlock& b : blocks) {
        if (static_cast<std::size_t>(b.row_end) > fill.x.size() || static_cast<std::size_t>(b.col_end) > fill.x.size())
          continue;
        // Three spare rows per column show up any code that takes the row count for the column
        // stride. A block of 5 rows by 13 columns gets a leading dimension of 8 and storage for
        // 104 entries.
        const std::size_t leading = b.rows() + 3;  // a leading dimension larger than the block
        std::vector<numeric::Complex> out(leading * b.cols());
        coupling::fill_prepared_block(fill, b, {out, leading}, {.threads = 2});
        for (int j = b.col_begin; j <= b.col_end; ++j) {
          for (int i = b.row_begin; i <= b.row_end; ++i) {
            // Storage runs down the columns and starts at the block's own corner, not the
            // matrix's. In block {1, 5, 7, 19} entry (3, 9) is at 2 * 8 + 2 = 18.
            const numeric::Complex got =
                out[static_cast<std::size_t>(j - b.col_begin) * leading + static_cast<std::size_t>(i - b.row_begin)];
            ASSERT_EQ(coupling_fixtures::bits(got), coupling_fixtures::bits(reference(i, j)))
                << array.element_count() << " elements, block rows " << b.row_begin << ".." << b.row_end
                << " cols " << b.col_begin << ".." << b.col_end << ", entry (" << i << ", " << j << ")";
          }
        }
      }
    }
  }
}

TEST(MatrixBlock, TiledFillOfMoreThanOneTileAgreesBitForBitWithThePlainFill) {
  // 1100 scattered elements: two tile rows, an off-diagonal tile and its mirror.
  test_support::ScratchDir dir;
  std::vector<files::ArrayElement> elements;
  for (const Place& p : coupling_fixtures::scattered(1100))
    elements.push_back({p.x_m * 62.8f, p.y_m * 62.8f, 0.0f, {1.0f, 0.0f}});
  const files::ArrayFile array = files::ArrayFile::in_memory("scattered", kFileGHz, elements);
  // One point per edge keeps the work per entry small; 1100 elements already make 604450 distinct
  // pairs.
  const coupling::PatchElement e{0.04f, 0.0f, 0.0f, 1, 1.0f};
  const auto& steps = coupling::edge_pair::model_steps();
  const coupling::FillPreparation fill = coupling::prepare_fill(steps, array, 1.0f, e, dir.file("t.cur"));
  numeric::ComplexMatrix tiled(1100);
  std::vector<int> rows_done;
  // The callback reports matrix rows finished so far, once per tile row and in rising order: the
  // first tile row ends at 1024, the second holds the remaining 76. A change of tile size changes
  // the list expected below.
  coupling::fill_prepared_matrix(fill, tiled, {}, [&](int done, int) { rows_done.push_back(done); });
  EXPECT_EQ(rows_done, (std::vector<int>{1024, 1100}));
  // The comparison covers both triangles, so the mirrored tile is checked as well as the one it
  // was copied from.
  EXPECT_TRUE(coupling_fixtures::same_bits(tiled, plain_matrix(steps, fill, e, kFileGHz), 1100));
}

// Blocks of more than 65 536 entries find their distinct displacements on all threads
// (stripes of columns, then their keys merged): on a regular grid, where most entries
// share a displacement with others, and on a grid jittered in every other row, blocks on,
// across and off the diagonal agree bit for bit with the plain fill on 2, 3 and 7 threads.
TEST(MatrixBlock, LargeBlocksOnAnyThreadsAgreeBitForBitWithThePlainFill) {
  std::vector<files::ArrayElement> regular, mixed;
  std::uint32_t seed = 99u;
  for (int i = 0; i < 400; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float jitter = (i / 20) % 2 == 1 ? 0.3f * static_cast<float>(seed >> 8) / 16777216.0f : 0.0f;
    const float x = 4.0f * static_cast<float>(i % 20), y = 4.4f * static_cast<float>(i / 20);
    regular.push_back({x, y, 0.0f, {1.0f, 0.0f}});
    mixed.push_back({x + jitter, y - jitter, 0.0f, {1.0f, 0.0f}});
  }
  test_support::ScratchDir dir;
  const coupling::PatchElement e{0.04f, 0.0f, 0.0f, 1, 1.0f};
  const auto& steps = coupling::edge_pair::model_steps();
  const MatrixBlock blocks[] = {{1, 400, 1, 400}, {30, 400, 1, 350}, {1, 260, 141, 400}};
  for (const bool jittered : {false, true}) {
    const files::ArrayFile array = files::ArrayFile::in_memory("grid", kFileGHz, jittered ? mixed : regular);
    const coupling::FillPreparation fill = coupling::prepare_fill(steps, array, 1.0f, e, dir.file("l.cur"));
    const numeric::ComplexMatrix reference = plain_matrix(steps, fill, e, kFileGHz);
    for (const MatrixBlock& b : blocks) {
      for (const int threads : {2, 3, 7}) {
        std::vector<numeric::Complex> out(b.rows() * b.cols());
        coupling::fill_prepared_block(fill, b, {out, b.rows()}, {.threads = threads});
        for (int j = b.col_begin; j <= b.col_end; ++j)
          for (int i = b.row_begin; i <= b.row_end; ++i)
            ASSERT_EQ(coupling_fixtures::bits(out[static_cast<std::size_t>(j - b.col_begin) * b.rows() +
                                                  static_cast<std::size_t>(i - b.row_begin)]),
                      coupling_fixtures::bits(reference(i, j)))
                << (jittered ? "jittered" : "regular") << " grid, " << threads << " threads, block rows "
                << b.row_begin << ".." << b.row_end << " cols " << b.col_begin << ".." << b.col_end << ", entry ("
                << i << ", " << j << ")";
      }
    }
  }
}

TEST(MatrixBlock, BlockOutsideTheArrayOrTooSmallAStorageIsRefused) {
  test_support::ScratchDir dir;
  const files::ArrayFile array =
      coupling_fixtures::make_array(dir.file("a.arr"), kFileGHz, coupling_fixtures::scattered(6));
  const coupling::FillPreparation fill = coupling::prepare_fill(
      coupling::edge_pair::model_steps(), array, 1.0f, {0.04f, 0.0f, 0.0f, 2, 1.0f}, dir.file("r.cur"));
  // Room for 8 columns of leading dimension 8, so the first two refusals below come from the row
  // range and not from lack of storage.
  std::vector<numeric::Complex> out(64);
  // Row 7 is past the 6 elements, and in the next call row 0 lies before the first, as rows count
  // from 1.
  EXPECT_THROW(coupling::fill_prepared_block(fill, {1, 7, 1, 2}, {out, 8}, {}), std::invalid_argument);
  EXPECT_THROW(coupling::fill_prepared_block(fill, {0, 2, 1, 2}, {out, 8}, {}), std::invalid_argument);
  // A leading dimension of 5 cannot hold the block's 6 rows, even though the 64 entries would be
  // enough in total.
  EXPECT_THROW(coupling::fill_prepared_block(fill, {1, 6, 1, 6}, {out, 5}, {}), std::invalid_argument);
  // Here the leading dimension fits, but 6 columns of 6 need 36 entries and the span offers 30.
  EXPECT_THROW(coupling::fill_prepared_block(fill, {1, 6, 1, 6}, {std::span(out).first(30), 6}, {}),
               std::invalid_argument);
}

}  // namespace
