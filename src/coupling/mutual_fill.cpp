/*
 * Fills mutual admittance entries from the displacement between two elements. A block is first
 * reduced to its distinct displacements, the reaction for each is computed in parallel shares, and
 * the results are then spread over the block's entries. The whole-matrix fill runs this block by
 * block over tiles on and above the diagonal and mirrors the rest. A separate plain route calls a
 * given function once per pair. Both routes put 2 on the diagonal and measure the later element
 * from the earlier one.
 */
#include "coupling/mutual_fill.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "coupling/field_batch.hpp"
#include "numeric/parallel.hpp"

namespace coupling {
namespace {

// One relative position of a receiving element (DX, DY in metres). An entry is a
// function of its displacement alone, so entries whose displacements agree bit for bit
// (common in regular grids) are one computation.
struct Displacement {
  float dx = 0.0f;
  float dy = 0.0f;
};

// Open addressing on the bit patterns of (DX, DY), kept at most half full.
class DisplacementIds {
 public:
  // A free slot is recognised by its id, not its key, because key 0 is a real displacement (+0,
  // +0). Recorded ids must therefore stay below this value.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  // The id of `key`, or `fresh` after recording it when it is new.
  std::uint32_t find_or_add(std::uint64_t key, std::uint32_t fresh) {
    // Growing before the probe leaves free slots, so the search loop ends. With 1024 slots the
    // table grows once 512 are used, and the very first call allocates it.
    if (2 * (used_ + 1) > ids_.size()) grow();
    std::size_t slot = home(key);
    while (ids_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (ids_.size() - 1);
    if (ids_[slot] == kEmpty) {
      keys_[slot] = key;
      ids_[slot] = fresh;
      ++used_;
    }
    return ids_[slot];
  }

 private:
  std::size_t home(std::uint64_t key) const {
    // The top bits_ bits of the product give a slot from 0 to 2^bits_ - 1. bits_ must not be 0, as
    // a shift by 64 is undefined; find_or_add ensures this by growing an empty table first.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }
  void grow() {
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::uint32_t> ids = std::move(ids_);
    // Starts at 2^10 = 1024 slots and doubles from then on. bits_ has to change before the keys
    // are placed again, since home() depends on it.
    bits_ = ids.empty() ? 10 : bits_ + 1;
    keys_.assign(std::size_t{1} << bits_, 0);
    ids_.assign(std::size_t{1} << bits_, kEmpty);
    for (std::size_t s = 0; s < ids.size(); ++s) {
      if (ids[s] == kEmpty) continue;
      // The old keys are all different, so looking for a free slot is enough and no key comparison
      // is needed. used_ stays as it was.
      std::size_t slot = home(keys[s]);
      while (ids_[slot] != kEmpty) slot = (slot + 1) & (ids_.size() - 1);
      keys_[slot] = keys[s];
      ids_[slot] = ids[s];
    }
  }

  int bits_ = 0;
  std::size_t used_ = 0;
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> ids_;
};

// Marks entries that have no displacement value; it must be tested before an entry is used as an
// index into the values.
constexpr std::uint32_t kDiagonal = 0xFFFFFFFFu;

// The distinct displacements of a block and, for every entry of the block in column-major
// order, the index of its displacement (kDiagonal on the diagonal).
struct BlockDisplacements {
  std::vector<Displacement> distinct;
  std::vector<std::uint32_t> entry;
};

// Displacements are numbered in order of first appearance: a run A, B, A gives distinct {A, B} and
// entries 0, 1, 0. The column-major order of the loops must match the one in which
// fill_mutual_block reads the entries back.
BlockDisplacements block_displacements(const MatrixBlock& block, std::span<const float> x, std::span<const float> y) {
  BlockDisplacements table;
  table.entry.reserve(block.rows() * block.cols());
  DisplacementIds ids;
  for (int j = block.col_begin; j <= block.col_end; ++j) {
    for (int i = block.row_begin; i <= block.row_end; ++i) {
      if (i == j) {
        table.entry.push_back(kDiagonal);
        continue;
      }
      // The later element seen from the earlier one, as in the upper triangle.
      const auto a = static_cast<std::size_t>(std::min(i, j) - 1);
      const auto b = static_cast<std::size_t>(std::max(i, j) - 1);
      // Entries (2, 5) and (5, 2) both give element 5 minus element 2, so a block on either side
      // of the diagonal gets the same value bit for bit.
      const Displacement d{x[b] - x[a], y[b] - y[a]};
      // DX fills the high 32 bits and DY the low ones: (1.0, 0.0) gives 0x3F80000000000000. Values
      // that differ only in rounding, or in the sign of zero, count as different and merely cost
      // another computation.
      const std::uint64_t key =
          (std::uint64_t{std::bit_cast<std::uint32_t>(d.dx)} << 32) | std::bit_cast<std::uint32_t>(d.dy);
      const auto fresh = static_cast<std::uint32_t>(table.distinct.size());
      const std::uint32_t id = ids.find_or_add(key, fresh);
      // Earlier ids are all smaller than the current size, so getting `fresh` back means the key
      // was new. Appending now keeps each id equal to its index in `distinct`.
      if (id == fresh) table.distinct.push_back(d);
      table.entry.push_back(id);
    }
  }
  return table;
}

// The entry of every displacement, on all cores.
std::vector<numeric::Complex> displacement_values(std::span<const Displacement> distinct,
                                                  const files::CurrentModel& model, const SampledEdges& edges,
                                                  float q, const FillOptions& options) {
  // The source element stays at the origin and the receiving edges move instead, so all shares can
  // read this one set of sources.
  const FieldSources sources = prepare_field_sources(model, {0.0f, 0.0f, 0.0f});
  const std::size_t points = edges.point.size();

  // Shares of work: runs of displacements of about 512 observation points, enough to fill
  // the vector lanes even for few points per edge.
  constexpr std::size_t kLanesPerShare = 512;
  // With 40 edge points a share takes 512 / 40 = 12 displacements, or 480 lanes; with more than
  // 512 points it takes one. The inner maximum avoids a division by zero when there are no points.
  const std::size_t per_share = std::max<std::size_t>(1, kLanesPerShare / std::max<std::size_t>(1, points));
  const std::size_t count = distinct.size();
  // Rounds up so that a partial last share is kept: 25 displacements at 12 per share make 3
  // shares.
  const std::size_t shares = (count + per_share - 1) / per_share;
  std::vector<numeric::Complex> value(count);

  numeric::run_parts(shares, options.threads, [&](std::size_t s) {
    thread_local ObservationBatch batch;  // storage kept from share to share
    batch.clear();
    const std::size_t begin = s * per_share;
    const std::size_t end = std::min(count, begin + per_share);
    for (std::size_t d = begin; d < end; ++d) {
      const Displacement& at = distinct[d];
      // The receiving element's edge points moved to the displacement.
      for (const numeric::Vec3& p : edges.point) batch.add(p[0] + at.dx, p[1] + at.dy, p[2] + 0.0f);
    }
    magnetic_field_batch(sources, batch);
    // Lanes are read back in the order they were added, displacement by displacement and point by
    // point; both loops must keep the same order.
    std::size_t lane = 0;
    for (std::size_t d = begin; d < end; ++d) {
      numeric::Complex sum{0.0f, 0.0f};
      for (std::size_t p = 0; p < points; ++p, ++lane)
        sum = sum + numeric::CCDOT(batch.field(lane), edges.current[p]) * edges.weight[p];
      // Each share writes only its own range of `value`, so no lock is needed.
      value[d] = -sum / q;
    }
  });
  return value;
}

void require_block_inside(const MatrixBlock& block, const BlockTarget& target, std::size_t n) {
  const auto inside = [n](int k) { return k >= 1 && static_cast<std::size_t>(k) <= n; };
  // An empty block passes whatever its indices and storage; returning here also keeps cols() - 1
  // below from wrapping around.
  if (block.rows() == 0 || block.cols() == 0) return;
  if (!inside(block.row_begin) || !inside(block.row_end) || !inside(block.col_begin) || !inside(block.col_end)) {
    throw std::invalid_argument("Matrix block rows " + std::to_string(block.row_begin) + ".." +
                                std::to_string(block.row_end) + ", columns " + std::to_string(block.col_begin) + ".." +
                                std::to_string(block.col_end) + " lies outside an array of " + std::to_string(n) +
                                " elements");
  }
  // The last column needs only its rows, not a full leading length: 3 x 4 entries with leading 10
  // need 3 * 10 + 3 = 33 places. Blocks that end at the matrix edge rely on this.
  if (target.leading < block.rows() || (block.cols() - 1) * target.leading + block.rows() > target.out.size()) {
    throw std::invalid_argument("The storage given for a matrix block of " + std::to_string(block.rows()) + " x " +
                                std::to_string(block.cols()) + " entries is too small");
  }
}

}  // namespace

// x gives the element count, and y_pos must be as long. Repeated displacements are shared within
// one call only, so a displacement found in two blocks is computed in each.
void fill_mutual_block(const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                       std::span<const float> y_pos, const files::CurrentModel& model, const SampledEdges& edges,
                       float q, const FillOptions& options) {
  require_block_inside(block, target, x.size());
  if (block.rows() == 0 || block.cols() == 0) return;
  const BlockDisplacements table = block_displacements(block, x, y_pos);
  const std::vector<numeric::Complex> value = displacement_values(table.distinct, model, edges, q, options);
  std::size_t e = 0;
  for (std::size_t c = 0; c < block.cols(); ++c) {
    // `e` runs through the packed table without gaps, while the target columns lie `leading`
    // entries apart.
    numeric::Complex* column = target.out.data() + c * target.leading;
    for (std::size_t r = 0; r < block.rows(); ++r, ++e)
      column[r] = table.entry[e] == kDiagonal ? numeric::Complex{2.0f, 0.0f} : value[table.entry[e]];
  }
}

void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const SampledEdges& edges, float q,
                        const FillOptions& options) {
  fill_mutual_matrix(y, x, y_pos, model, edges, q, options, {});
}

void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const SampledEdges& edges, float q,
                        const FillOptions& options, const std::function<void(int rows_done, int n)>& progress) {
  const int n = static_cast<int>(x.size());
  if (n > y.ldim()) {
    throw std::invalid_argument("The admittance matrix holds " + std::to_string(y.ldim()) + " elements; the array has " +
                                std::to_string(n));
  }
  const auto ld = static_cast<std::size_t>(y.ldim());
  for (int i0 = 1; i0 <= n; i0 += kFillTile) {
    const int i1 = std::min(n, i0 + kFillTile - 1);
    for (int j0 = i0; j0 <= n; j0 += kFillTile) {
      const MatrixBlock tile{i0, i1, j0, std::min(n, j0 + kFillTile - 1)};
      // The zero-based place of the tile's first entry in column-major storage; the tile keeps the
      // matrix's own leading length.
      const std::size_t offset = static_cast<std::size_t>(j0 - 1) * ld + static_cast<std::size_t>(i0 - 1);
      fill_mutual_block(tile, {y.data().subspan(offset), ld}, x, y_pos, model, edges, q, options);
      // A tile on the diagonal is computed whole, both triangles included, so it needs no
      // mirroring.
      if (j0 == i0) continue;
      // The tile's mirror below the diagonal.
      for (int j = tile.col_begin; j <= tile.col_end; ++j)
        for (int i = tile.row_begin; i <= tile.row_end; ++i) y(j, i) = y(i, j);
    }
    // Rows 1 to i1 are complete across all columns here: the parts left of the diagonal came from
    // the mirrors of earlier tile rows.
    if (progress) progress(i1, n);
  }
}

// Calls `entry` once per pair, so 4 elements take 6 calls, and copies the value to both triangles.
// It does not check the size of `y`; the caller must make sure that N fits, as
// fill_admittance_matrix does.
void fill_entry_by_entry(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                         const std::function<numeric::Complex(float dx, float dy)>& entry) {
  const int n = static_cast<int>(x.size());
  for (int i = 1; i <= n; ++i) {
    const float xi = x[static_cast<std::size_t>(i - 1)];
    const float yi = y_pos[static_cast<std::size_t>(i - 1)];
    y(i, i) = numeric::Complex{2.0f, 0.0f};
    for (int j = i + 1; j <= n; ++j) {
      const numeric::Complex value =
          entry(x[static_cast<std::size_t>(j - 1)] - xi, y_pos[static_cast<std::size_t>(j - 1)] - yi);
      y(i, j) = value;
      y(j, i) = value;
    }
  }
}

}  // namespace coupling
