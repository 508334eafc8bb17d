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

  DisplacementIds() = default;
  // Sized at once for about `expected` keys.
  explicit DisplacementIds(std::size_t expected) {
    int bits = 10;
    while ((std::size_t{1} << bits) < 2 * expected) ++bits;
    bits_ = bits - 1;
    resize(bits);
  }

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

  // The mixed bits of a key: the table's slot is its top bits, a partition of the
  // parallel build (below) its low word's.
  static std::uint64_t mix(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

 private:
  std::size_t home(std::uint64_t key) const { return static_cast<std::size_t>(mix(key) >> (64 - bits_)); }
  void resize(int bits) {
    bits_ = bits;
    keys_.assign(std::size_t{1} << bits_, 0);
    ids_.assign(std::size_t{1} << bits_, kEmpty);
  }
  void grow() {
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::uint32_t> ids = std::move(ids_);
    resize(ids.empty() ? 10 : bits_ + 1);
    for (std::size_t s = 0; s < ids.size(); ++s) {
      if (ids[s] == kEmpty) continue;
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
// order, the index of its displacement (kDiagonal on the diagonal). Which of two equal
// displacements is listed, and in which order, changes no entry: each is a function of
// its displacement's bits alone.
struct BlockDisplacements {
  std::vector<Displacement> distinct;
  std::vector<std::uint32_t> entry;
};

// The key of entry (i, j), i != j: the bits of the later element seen from the earlier
// one, as in the upper triangle.
std::uint64_t displacement_key(int i, int j, std::span<const float> x, std::span<const float> y) {
  const auto a = static_cast<std::size_t>(std::min(i, j) - 1);
  const auto b = static_cast<std::size_t>(std::max(i, j) - 1);
  const float dx = x[b] - x[a], dy = y[b] - y[a];
  return (std::uint64_t{std::bit_cast<std::uint32_t>(dx)} << 32) | std::bit_cast<std::uint32_t>(dy);
}

Displacement displacement_of(std::uint64_t key) {
  return {std::bit_cast<float>(static_cast<std::uint32_t>(key >> 32)),
          std::bit_cast<float>(static_cast<std::uint32_t>(key))};
}

// One table for the whole block, on the calling thread: for small blocks.
BlockDisplacements serial_displacements(const MatrixBlock& block, std::span<const float> x, std::span<const float> y) {
  BlockDisplacements table;
  table.entry.reserve(block.rows() * block.cols());
  DisplacementIds ids;
  for (int j = block.col_begin; j <= block.col_end; ++j) {
    for (int i = block.row_begin; i <= block.row_end; ++i) {
      if (i == j) {
        table.entry.push_back(kDiagonal);
        continue;
      }
      const std::uint64_t key = displacement_key(i, j, x, y);
      const auto fresh = static_cast<std::uint32_t>(table.distinct.size());
      const std::uint32_t id = ids.find_or_add(key, fresh);
      if (id == fresh) table.distinct.push_back(displacement_of(key));
      table.entry.push_back(id);
    }
  }
  return table;
}

// Blocks of more entries than this find their displacements on all threads (when there
// are several: the parallel build does more work in all).
constexpr std::size_t kParallelTableEntries = std::size_t{1} << 16;
// The parallel build's stripes of columns and partitions of the keys (by their mixed bits).
constexpr std::size_t kKeyPartitions = 64;
constexpr std::size_t kColumnStripes = 64;

std::size_t partition_of(std::uint64_t key) {
  return static_cast<std::size_t>(DisplacementIds::mix(key) >> 20) & (kKeyPartitions - 1);
}

// The distinct keys of one stripe of columns, found on its own: its entries' ids in the
// stripe's list (entry ids of the block table, to be renumbered).
struct StripeKeys {
  int col_begin = 0, col_end = -1;
  std::vector<std::uint64_t> keys;    // in order of first appearance
  std::vector<std::uint32_t> global;  // the block's id of each
};

void find_stripe_keys(StripeKeys& stripe, const MatrixBlock& block, std::span<const float> x, std::span<const float> y,
                      std::uint32_t* entry) {
  DisplacementIds ids;  // grown as keys come: a regular lattice has few
  for (int j = stripe.col_begin; j <= stripe.col_end; ++j) {
    for (int i = block.row_begin; i <= block.row_end; ++i, ++entry) {
      if (i == j) {
        *entry = kDiagonal;
        continue;
      }
      const std::uint64_t key = displacement_key(i, j, x, y);
      const auto fresh = static_cast<std::uint32_t>(stripe.keys.size());
      *entry = ids.find_or_add(key, fresh);
      if (*entry == fresh) stripe.keys.push_back(key);
    }
  }
}

// The stripes' keys merged: sorted by the partition of their mixed bits (stripe after
// stripe within a partition, so the order is fixed), each partition's distinct keys found
// on its own and laid end to end in table.distinct; each stripe's `global` set.
void merge_stripe_keys(std::vector<StripeKeys>& stripes, BlockDisplacements& table, int threads) {
  const std::size_t n = stripes.size();
  std::vector<std::size_t> start(n * kKeyPartitions, 0);
  numeric::run_parts(n, threads, [&](std::size_t s) {
    for (std::uint64_t key : stripes[s].keys) ++start[s * kKeyPartitions + partition_of(key)];
    stripes[s].global.resize(stripes[s].keys.size());
  });
  std::vector<std::size_t> part_begin(kKeyPartitions + 1, 0);
  for (std::size_t p = 0, at = 0; p < kKeyPartitions; ++p) {
    part_begin[p] = at;
    for (std::size_t s = 0; s < n; ++s) {
      const std::size_t count = start[s * kKeyPartitions + p];
      start[s * kKeyPartitions + p] = at;
      at += count;
    }
    part_begin[p + 1] = at;
  }
  std::vector<std::uint64_t> sorted_key(part_begin[kKeyPartitions]);
  std::vector<std::uint32_t*> sorted_home(sorted_key.size());  // where its block id goes
  numeric::run_parts(n, threads, [&](std::size_t s) {
    std::size_t* next = &start[s * kKeyPartitions];
    for (std::size_t k = 0; k < stripes[s].keys.size(); ++k) {
      const std::size_t at = next[partition_of(stripes[s].keys[k])]++;
      sorted_key[at] = stripes[s].keys[k];
      sorted_home[at] = &stripes[s].global[k];
    }
  });
  std::vector<std::vector<std::uint64_t>> found(kKeyPartitions);
  numeric::run_parts(kKeyPartitions, threads, [&](std::size_t p) {
    DisplacementIds ids(part_begin[p + 1] - part_begin[p]);
    for (std::size_t at = part_begin[p]; at < part_begin[p + 1]; ++at) {
      const auto fresh = static_cast<std::uint32_t>(found[p].size());
      *sorted_home[at] = ids.find_or_add(sorted_key[at], fresh);
      if (*sorted_home[at] == fresh) found[p].push_back(sorted_key[at]);
    }
  });
  std::vector<std::size_t> base(kKeyPartitions + 1, 0);
  for (std::size_t p = 0; p < kKeyPartitions; ++p) base[p + 1] = base[p] + found[p].size();
  table.distinct.resize(base[kKeyPartitions]);
  numeric::run_parts(kKeyPartitions, threads, [&](std::size_t p) {
    for (std::size_t k = 0; k < found[p].size(); ++k) table.distinct[base[p] + k] = displacement_of(found[p][k]);
    for (std::size_t at = part_begin[p]; at < part_begin[p + 1]; ++at)
      *sorted_home[at] += static_cast<std::uint32_t>(base[p]);
  });
}

// The same table on all threads: each stripe of columns finds its own distinct keys (few
// on a regular lattice), the stripes' keys are merged, and every entry takes its key's
// index in the merged list.
BlockDisplacements parallel_displacements(const MatrixBlock& block, std::span<const float> x,
                                          std::span<const float> y, int threads) {
  const std::size_t rows = block.rows(), cols = block.cols();
  const std::size_t count = std::min(kColumnStripes, cols);
  const std::size_t per_stripe = (cols + count - 1) / count;
  std::vector<StripeKeys> stripes;
  for (std::size_t c = 0; c < cols; c += per_stripe)
    stripes.push_back({block.col_begin + static_cast<int>(c),
                       block.col_begin + static_cast<int>(std::min(cols, c + per_stripe)) - 1,
                       {},
                       {}});
  BlockDisplacements table;
  table.entry.resize(rows * cols);
  const auto first_entry = [&](const StripeKeys& stripe) {
    return table.entry.data() + static_cast<std::size_t>(stripe.col_begin - block.col_begin) * rows;
  };
  numeric::run_parts(stripes.size(), threads,
                     [&](std::size_t s) { find_stripe_keys(stripes[s], block, x, y, first_entry(stripes[s])); });
  merge_stripe_keys(stripes, table, threads);
  numeric::run_parts(stripes.size(), threads, [&](std::size_t s) {
    std::uint32_t* entry = first_entry(stripes[s]);
    const std::size_t entries = rows * static_cast<std::size_t>(stripes[s].col_end - stripes[s].col_begin + 1);
    for (std::size_t e = 0; e < entries; ++e)
      if (entry[e] != kDiagonal) entry[e] = stripes[s].global[entry[e]];
  });
  return table;
}

BlockDisplacements block_displacements(const MatrixBlock& block, std::span<const float> x, std::span<const float> y,
                                       int threads) {
  const std::size_t entries = block.rows() * block.cols();
  if (entries <= kParallelTableEntries || entries >= kDiagonal || numeric::worker_count(threads) <= 1)
    return serial_displacements(block, x, y);
  return parallel_displacements(block, x, y, threads);
}

// sum(d) <- sum(d) + CCDOT(H(d), m) w for d = 0 .. count-1 (m = (c0 + j d0, ...)): one edge point's
// reaction at each displacement, with CCDOT's operations written out so that the loop
// runs in vector lanes (built for AVX-512 and AVX2 too; none fuses a multiply and add).
__attribute__((target_clones("avx512f", "avx2", "default"))) void add_reactions(
    const float* __restrict hxr, const float* __restrict hxi, const float* __restrict hyr,
    const float* __restrict hyi, const float* __restrict hzr, const float* __restrict hzi, std::size_t count,
    double c0, double d0, double c1, double d1, double c2, double d2, float w, float* __restrict sr,
    float* __restrict si) {
  for (std::size_t d = 0; d < count; ++d) {
    double re = 0.0, im = 0.0;
    const double a0 = hxr[d], b0 = hxi[d], a1 = hyr[d], b1 = hyi[d], a2 = hzr[d], b2 = hzi[d];
    re += a0 * c0 - b0 * d0;
    im += a0 * d0 + b0 * c0;
    re += a1 * c1 - b1 * d1;
    im += a1 * d1 + b1 * c1;
    re += a2 * c2 - b2 * d2;
    im += a2 * d2 + b2 * c2;
    sr[d] = sr[d] + static_cast<float>(re) * w;
    si[d] = si[d] + static_cast<float>(im) * w;
  }
}

// The same for the lanes of one edge point, from `first` in the batch (its current m, weight w).
void add_reactions(const ObservationBatch& batch, std::size_t first, std::size_t count, const numeric::CVec3& m,
                   float w, std::vector<float>& sum_re, std::vector<float>& sum_im) {
  add_reactions(batch.hxr.data() + first, batch.hxi.data() + first, batch.hyr.data() + first,
                batch.hyi.data() + first, batch.hzr.data() + first, batch.hzi.data() + first, count, m[0].re, m[0].im,
                m[1].re, m[1].im, m[2].re, m[2].im, w, sum_re.data(), sum_im.data());
}

// The entry of every displacement, on all cores.
std::vector<numeric::Complex> displacement_values(std::span<const Displacement> distinct,
                                                  const files::CurrentModel& model, const SampledEdges& edges,
                                                  float q, const FillOptions& options) {
  const FieldSources sources = prepare_field_sources(model, {0.0f, 0.0f, 0.0f});
  const std::size_t points = edges.point.size();

  // Shares of work: runs of displacements of about 512 observation points, enough to fill
  // the vector lanes even for few points per edge.
  constexpr std::size_t kLanesPerShare = 512;
  const std::size_t per_share = std::max<std::size_t>(1, kLanesPerShare / std::max<std::size_t>(1, points));
  const std::size_t count = distinct.size();
  const std::size_t shares = (count + per_share - 1) / per_share;
  std::vector<numeric::Complex> value(count);
  numeric::ProgressCounter progress(options.progress, shares);

  numeric::run_parts(shares, options.threads, [&](std::size_t s) {
    thread_local ObservationBatch batch;  // storage kept from share to share
    thread_local std::vector<float> sum_re, sum_im;
    batch.clear();
    const std::size_t begin = s * per_share;
    const std::size_t here = std::min(count, begin + per_share) - begin;
    // The receiving element's edge points moved to each displacement, edge point by edge
    // point: lane p * here + d holds point p at displacement begin + d, so that the sums
    // below run over the displacements in neighbouring lanes.
    for (const numeric::Vec3& p : edges.point)
      for (std::size_t d = 0; d < here; ++d)
        batch.add(p[0] + distinct[begin + d].dx, p[1] + distinct[begin + d].dy, p[2] + 0.0f);
    magnetic_field_batch(sources, batch);
    sum_re.assign(here, 0.0f);
    sum_im.assign(here, 0.0f);
    for (std::size_t p = 0; p < points; ++p)
      add_reactions(batch, p * here, here, edges.current[p], edges.weight[p], sum_re, sum_im);
    for (std::size_t d = 0; d < here; ++d) value[begin + d] = -numeric::Complex{sum_re[d], sum_im[d]} / q;
    progress.part_done();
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

void fill_mutual_block(const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                       std::span<const float> y_pos, const files::CurrentModel& model, const SampledEdges& edges,
                       float q, const FillOptions& options) {
  require_block_inside(block, target, x.size());
  if (block.rows() == 0 || block.cols() == 0) return;
  const BlockDisplacements table = block_displacements(block, x, y_pos, options.threads);
  const std::vector<numeric::Complex> value = displacement_values(table.distinct, model, edges, q, options);
  // The entries written a run of columns of at least kWriteEntries entries at a time.
  constexpr std::size_t kWriteEntries = std::size_t{1} << 15;
  const std::size_t rows = block.rows(), cols = block.cols();
  const std::size_t per_part = std::max<std::size_t>(1, kWriteEntries / rows);
  numeric::run_parts((cols + per_part - 1) / per_part, options.threads, [&](std::size_t p) {
    for (std::size_t c = p * per_part; c < std::min(cols, (p + 1) * per_part); ++c) {
      numeric::Complex* column = target.out.data() + c * target.leading;
      const std::uint32_t* id = table.entry.data() + c * rows;
      for (std::size_t r = 0; r < rows; ++r)
        column[r] = id[r] == kDiagonal ? numeric::Complex{2.0f, 0.0f} : value[id[r]];
    }
  });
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
    throw std::invalid_argument("The admittance matrix holds " + std::to_string(y.ldim()) +
                                " elements; the array has " + std::to_string(n));
  }
  const auto ld = static_cast<std::size_t>(y.ldim());
  for (int i0 = 1; i0 <= n; i0 += kFillTile) {
    const int i1 = std::min(n, i0 + kFillTile - 1);
    for (int j0 = i0; j0 <= n; j0 += kFillTile) {
      const MatrixBlock tile{i0, i1, j0, std::min(n, j0 + kFillTile - 1)};
      const std::size_t offset = static_cast<std::size_t>(j0 - 1) * ld + static_cast<std::size_t>(i0 - 1);
      fill_mutual_block(tile, {y.data().subspan(offset), ld}, x, y_pos, model, edges, q, options);
      if (j0 == i0) continue;
      // The tile's mirror below the diagonal, a stripe of its rows at a time.
      constexpr int kMirrorRows = 64;
      const auto stripes = static_cast<std::size_t>((i1 - i0) / kMirrorRows + 1);
      numeric::run_parts(stripes, options.threads, [&](std::size_t s) {
        const int r0 = i0 + static_cast<int>(s) * kMirrorRows, r1 = std::min(i1, r0 + kMirrorRows - 1);
        for (int j = tile.col_begin; j <= tile.col_end; ++j)
          for (int i = r0; i <= r1; ++i) y(j, i) = y(i, j);
      });
    }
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
