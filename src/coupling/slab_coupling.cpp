#include "coupling/slab_coupling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <map>
#include <string>

#include "coupling/grounded_slab_element.hpp"
#include "numeric/parallel.hpp"

namespace coupling {
namespace {

using CD = std::complex<double>;

CD as_cd(const numeric::Complex& c) { return {c.re, c.im}; }

// Open addressing on the bit patterns of (dx, dy), kept at most half full.
class DisplacementIds {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  explicit DisplacementIds(std::size_t most) {
    while ((std::size_t{1} << bits_) < 2 * most + 2) ++bits_;
    keys_.assign(std::size_t{1} << bits_, 0);
    ids_.assign(std::size_t{1} << bits_, kNone);
  }
  // The id of `key`, or `fresh` after recording it when it is new; `added` says which.
  std::uint32_t find_or_add(std::uint64_t key, std::uint32_t fresh, bool& added) {
    std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    while (ids_[slot] != kNone && keys_[slot] != key) slot = (slot + 1) & (ids_.size() - 1);
    added = ids_[slot] == kNone;
    if (added) {
      keys_[slot] = key;
      ids_[slot] = fresh;
    }
    return ids_[slot];
  }

 private:
  int bits_ = 4;
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> ids_;
};

// The slab's change is taken at displacements on a grid of 0.1 micrometre: the elements
// of a lattice at equal index differences, whose single-precision displacements differ by
// the rounding (some 3e-8 m across half a metre), share one value, computed at the grid
// point whatever block it falls in (so blocks and the whole matrix agree bit for bit). The
// change moves by under 1e-5 of itself at 10 GHz over half a grid step.
constexpr double kDisplacementGrid = 1e-7;

std::int32_t on_grid(float d) { return static_cast<std::int32_t>(std::lround(static_cast<double>(d) / kDisplacementGrid)); }

std::uint64_t displacement_key(std::int32_t gx, std::int32_t gy) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(gx)) << 32) | static_cast<std::uint32_t>(gy);
}

}  // namespace

SlabCoupling slab_coupling(const ElementCoupling& e, const GroundedSlab& slab, double k0, double reach_m, int threads) {
  SlabCoupling out;
  out.slab = slab;
  out.add_change = &add_slab_change_to;
  out.kernel = std::make_shared<const SlabKernel>(slab, k0, reach_m, threads);
  const double scale = spectral_entry_scale(e);
  const std::size_t n = e.edges.point.size();
  // Pairs of points at the same offset (the edges' regular sampling has many) are one.
  std::map<std::pair<double, double>, std::size_t> offsets;
  for (std::size_t p = 0; p < n; ++p) {
    const double w = e.edges.weight[p];
    const CD mx = as_cd(e.edges.current[p][0]) * w, my = as_cd(e.edges.current[p][1]) * w;
    for (std::size_t q = 0; q < n; ++q) {
      const CD sx = as_cd(e.model.magnetic[q][0]) * scale, sy = as_cd(e.model.magnetic[q][1]) * scale;
      const SlabCoupling::PointPair pair{double(e.edges.point[p][0]) - double(e.edges.point[q][0]),
                                         double(e.edges.point[p][1]) - double(e.edges.point[q][1]), mx * sx + my * sy,
                                         mx * sx, mx * sy + my * sx, my * sy};
      const auto [at, fresh] = offsets.try_emplace({pair.ox, pair.oy}, out.pairs.size());
      if (fresh) {
        out.pairs.push_back(pair);
      } else {
        SlabCoupling::PointPair& same = out.pairs[at->second];
        same.dot += pair.dot;
        same.xx += pair.xx;
        same.xy += pair.xy;
        same.yy += pair.yy;
      }
    }
  }
  // The lone element on the slab and in free space, the two at once.
  LoneElementPower lone[2];
  numeric::run_parts(2, threads, [&](std::size_t k) {
    lone[k] = lone_element_power(e, k == 0 ? slab : GroundedSlab{1.0, slab.thickness_m, 0.0}, k0);
  });
  const LoneElementPower& on_slab = lone[0];
  const LoneElementPower& in_air = lone[1];
  out.lone_slab = on_slab.total();
  out.lone_air = in_air.total();
  out.diagonal = 2.0 * out.lone_slab / out.lone_air;
  out.surface_wave_share = on_slab.surface_wave_share();
  return out;
}

CD slab_change(const SlabCoupling& s, double dx, double dy) {
  // In chunks, each in three passes (distances, the table, the products) so that the
  // passes without the table's lookups run in vector lanes and the lookups overlap.
  constexpr std::size_t kChunk = 64;
  double rho[kChunk], inverse[kChunk], cc[kChunk], cs[kChunk], ss[kChunk], g[kChunk][4];
  double re = 0.0, im = 0.0;
  const double floor = 0.5 * s.kernel->step_m();  // points of touching patches: kept off the image's 1/rho
  const SlabKernel& kernel = *s.kernel;
  const SlabCoupling::PointPair* pairs = s.pairs.data();
  for (std::size_t begin = 0; begin < s.pairs.size(); begin += kChunk) {
    const std::size_t n = std::min(kChunk, s.pairs.size() - begin);
    const SlabCoupling::PointPair* p = pairs + begin;
    for (std::size_t k = 0; k < n; ++k) {
      const double rx = dx + p[k].ox, ry = dy + p[k].oy;
      rho[k] = std::max(floor, std::sqrt(rx * rx + ry * ry));
      inverse[k] = 1.0 / rho[k];
      const double c = rx * inverse[k], sn = ry * inverse[k];
      cc[k] = c * c;
      cs[k] = c * sn;
      ss[k] = sn * sn;
    }
    for (std::size_t k = 0; k < n; ++k) kernel.scaled_at(rho[k], g[k]);  // rho D_rho, rho D_phi
    for (std::size_t k = 0; k < n; ++k) {
      const SlabCoupling::PointPair& q = p[k];
      const double ar = q.xx.real() * cc[k] + q.xy.real() * cs[k] + q.yy.real() * ss[k];
      const double ai = q.xx.imag() * cc[k] + q.xy.imag() * cs[k] + q.yy.imag() * ss[k];
      const double dr = g[k][0] - g[k][2], di = g[k][1] - g[k][3];
      re += (g[k][2] * q.dot.real() - g[k][3] * q.dot.imag() + dr * ar - di * ai) * inverse[k];
      im += (g[k][2] * q.dot.imag() + g[k][3] * q.dot.real() + dr * ai + di * ar) * inverse[k];
    }
  }
  return {re, im};
}

void add_slab_change(const SlabCoupling& s, const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                     std::span<const float> y_pos, const FillOptions& options) {
  add_slab_change_to(s, block, target, x, y_pos, options, false);
}

void add_slab_change_to(const SlabCoupling& s, const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                        std::span<const float> y_pos, const FillOptions& options, bool upper_only) {
  // Each entry's displacement, as the fill forms it, and the distinct ones.
  DisplacementIds index(block.rows() * block.cols());
  std::vector<std::pair<std::int32_t, std::int32_t>> distinct;
  std::vector<std::uint32_t> which(block.rows() * block.cols(), DisplacementIds::kNone);
  for (int j = block.col_begin; j <= block.col_end; ++j)
    for (int i = block.row_begin; i <= block.row_end; ++i) {
      if (i == j || (upper_only && i > j)) continue;
      const auto a = static_cast<std::size_t>(std::min(i, j) - 1), b = static_cast<std::size_t>(std::max(i, j) - 1);
      const std::int32_t gx = on_grid(x[b] - x[a]), gy = on_grid(y_pos[b] - y_pos[a]);
      bool fresh = false;
      const std::uint32_t id = index.find_or_add(displacement_key(gx, gy), static_cast<std::uint32_t>(distinct.size()), fresh);
      if (fresh) distinct.emplace_back(gx, gy);
      which[static_cast<std::size_t>(j - block.col_begin) * block.rows() + static_cast<std::size_t>(i - block.row_begin)] = id;
    }
  std::vector<CD> change(distinct.size());
  numeric::run_parts(distinct.size(), options.threads,
                     [&](std::size_t k) {
                       change[k] = slab_change(s, kDisplacementGrid * distinct[k].first, kDisplacementGrid * distinct[k].second);
                     });
  for (std::size_t c = 0; c < block.cols(); ++c)
    for (std::size_t r = 0; r < block.rows(); ++r) {
      numeric::Complex& entry = target.out[c * target.leading + r];
      const std::uint32_t k = which[c * block.rows() + r];
      if (k == DisplacementIds::kNone) {
        const bool diagonal = block.row_begin + static_cast<int>(r) == block.col_begin + static_cast<int>(c);
        if (diagonal) entry = {static_cast<float>(s.diagonal), 0.0f};
      } else {
        entry = {static_cast<float>(entry.re + change[k].real()), static_cast<float>(entry.im + change[k].imag())};
      }
    }
}

void attach_slab(FillPreparation& fill, const GroundedSlab& slab, int threads) {
  if (slab.is_air()) return;
  const double k0 = fill.model.k;
  require_patch_substrate(slab, 2.0 * 3.141592653589793 / k0);
  if (slab.loss_tangent != 0.0)
    throw std::invalid_argument("The finite array's coupling through the slab is for a lossless slab (loss tangent " +
                                std::to_string(slab.loss_tangent) +
                                "): the element's own dielectric loss would need the patch's cavity");
  const ElementCoupling element{fill.q, fill.model, fill.edges};
  fill.slab = std::make_shared<const SlabCoupling>(
      slab_coupling(element, slab, k0, slab_reach_m(fill.x, fill.y, fill.edges), threads));
}

double slab_reach_m(std::span<const float> x, std::span<const float> y_pos, const SampledEdges& edges) {
  if (x.empty()) return 0.0;
  const auto [x0, x1] = std::minmax_element(x.begin(), x.end());
  const auto [y0, y1] = std::minmax_element(y_pos.begin(), y_pos.end());
  double radius = 0.0;
  for (const numeric::Vec3& p : edges.point) radius = std::max(radius, std::hypot(double(p[0]), double(p[1])));
  return std::hypot(double(*x1) - double(*x0), double(*y1) - double(*y0)) + 2.0 * radius;
}

}  // namespace coupling
