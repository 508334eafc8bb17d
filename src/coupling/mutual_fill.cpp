#include "coupling/mutual_fill.hpp"

#include "numeric/parallel.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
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

// The distinct displacements of the upper triangle in row order, and for every entry
// (I, J), J > I, taken row by row, the index of its displacement.
struct DisplacementTable {
  std::vector<Displacement> distinct;
  std::vector<std::uint32_t> entry_displacement;
};

// Open addressing on the bit patterns of (DX, DY), kept at most half full.
class DisplacementIds {
 public:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  // The id of `key`, or `fresh` after recording it when it is new.
  std::uint32_t find_or_add(std::uint64_t key, std::uint32_t fresh) {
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
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
  }
  void grow() {
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::uint32_t> ids = std::move(ids_);
    bits_ = ids.empty() ? 10 : bits_ + 1;
    keys_.assign(std::size_t{1} << bits_, 0);
    ids_.assign(std::size_t{1} << bits_, kEmpty);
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

DisplacementTable displacements(std::span<const float> x, std::span<const float> y) {
  const std::size_t n = x.size();
  DisplacementTable table;
  table.entry_displacement.reserve(n * (n - 1) / 2);
  DisplacementIds ids;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const Displacement d{x[j] - x[i], y[j] - y[i]};
      const std::uint64_t key =
          (std::uint64_t{std::bit_cast<std::uint32_t>(d.dx)} << 32) | std::bit_cast<std::uint32_t>(d.dy);
      const auto fresh = static_cast<std::uint32_t>(table.distinct.size());
      const std::uint32_t id = ids.find_or_add(key, fresh);
      if (id == fresh) table.distinct.push_back(d);
      table.entry_displacement.push_back(id);
    }
  }
  return table;
}

}  // namespace


void fill_mutual_matrix(numeric::ComplexMatrix& y, std::span<const float> x, std::span<const float> y_pos,
                        const files::CurrentModel& model, const SampledEdges& edges, float q,
                        const FillOptions& options) {
  const int n = static_cast<int>(x.size());
  for (int i = 1; i <= n; ++i) y(i, i) = numeric::Complex{2.0f, 0.0f};
  if (n < 2) return;

  const DisplacementTable table = displacements(x, y_pos);
  const FieldSources sources = prepare_field_sources(model, {0.0f, 0.0f, 0.0f});
  const std::size_t points = edges.point.size();

  // Shares of work: runs of displacements of about 512 observation points, enough to fill
  // the vector lanes even for few points per edge.
  constexpr std::size_t kLanesPerShare = 512;
  const std::size_t per_share = std::max<std::size_t>(1, kLanesPerShare / std::max<std::size_t>(1, points));
  const std::size_t count = table.distinct.size();
  const std::size_t shares = (count + per_share - 1) / per_share;
  std::vector<numeric::Complex> value(count);
  numeric::ProgressCounter progress(options.progress, shares);

  numeric::run_parts(shares, options.threads, [&](std::size_t s) {
    thread_local ObservationBatch batch;  // storage kept from share to share
    batch.clear();
    const std::size_t begin = s * per_share;
    const std::size_t end = std::min(count, begin + per_share);
    for (std::size_t d = begin; d < end; ++d) {
      const Displacement& at = table.distinct[d];
      // The receiving element's edge points moved to the displacement.
      for (const numeric::Vec3& p : edges.point) batch.add(p[0] + at.dx, p[1] + at.dy, p[2] + 0.0f);
    }
    magnetic_field_batch(sources, batch);
    std::size_t lane = 0;
    for (std::size_t d = begin; d < end; ++d) {
      numeric::Complex sum{0.0f, 0.0f};
      for (std::size_t p = 0; p < points; ++p, ++lane)
        sum = sum + numeric::CCDOT(batch.field(lane), edges.current[p]) * edges.weight[p];
      value[d] = -sum / q;
    }
    progress.part_done();
  });

  // The upper triangle row by row, and its mirror.
  std::size_t e = 0;
  for (int i = 1; i < n; ++i) {
    for (int j = i + 1; j <= n; ++j, ++e) {
      const numeric::Complex entry = value[table.entry_displacement[e]];
      y(i, j) = entry;
      y(j, i) = entry;
    }
  }
}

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
