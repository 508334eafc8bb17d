#include "compressed/admittance_entries.hpp"

#include <algorithm>

namespace compressed {

void AdmittanceEntries::block(std::span<const int> rows, std::span<const int> cols,
                              std::span<numeric::Complex> out) const {
  const std::size_t m = rows.size(), total = rows.size() * cols.size();
  if (total == 0) return;
  // Element 1 at the origin, element k + 2 at the displacement of pair k: the fill takes
  // x[k + 1] - 0 exactly, so each entry has the full fill's bits.
  thread_local std::vector<float> dx, dy;
  thread_local std::vector<numeric::Complex> value;
  thread_local std::vector<std::size_t> place;
  dx.assign(1, 0.0f);
  dy.assign(1, 0.0f);
  place.clear();
  for (std::size_t c = 0; c < cols.size(); ++c) {
    for (std::size_t r = 0; r < m; ++r) {
      const int i = rows[r], j = cols[c];
      if (i == j) {
        out[c * m + r] = {2.0f, 0.0f};
        continue;
      }
      const auto a = static_cast<std::size_t>(std::min(i, j)), b = static_cast<std::size_t>(std::max(i, j));
      dx.push_back(fill_.x[b] - fill_.x[a]);
      dy.push_back(fill_.y[b] - fill_.y[a]);
      place.push_back(c * m + r);
    }
  }
  if (place.empty()) return;
  value.resize(place.size());
  const coupling::MatrixBlock row{1, 1, 2, static_cast<int>(place.size()) + 1};
  coupling::fill_mutual_block(row, {value, 1}, dx, dy, fill_.model, fill_.edges, fill_.q, {.threads = 1});
  for (std::size_t k = 0; k < place.size(); ++k) out[place[k]] = value[k];
}

}  // namespace compressed
