#include "coupling/slab_coupling.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

#include "coupling/grounded_slab_element.hpp"
#include "numeric/parallel.hpp"

namespace coupling {
namespace {

using CD = std::complex<double>;

CD as_cd(const numeric::Complex& c) { return {c.re, c.im}; }

std::uint64_t displacement_key(float dx, float dy) {
  return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(dx)) << 32) | std::bit_cast<std::uint32_t>(dy);
}

}  // namespace

SlabCoupling slab_coupling(const ElementCoupling& e, const GroundedSlab& slab, double k0, double reach_m, int threads) {
  SlabCoupling out;
  out.kernel = std::make_shared<const SlabKernel>(slab, k0, reach_m, threads);
  const double scale = spectral_entry_scale(e);
  const std::size_t n = e.edges.point.size();
  out.pairs.reserve(n * n);
  for (std::size_t p = 0; p < n; ++p) {
    const double w = e.edges.weight[p];
    const CD mx = as_cd(e.edges.current[p][0]) * w, my = as_cd(e.edges.current[p][1]) * w;
    for (std::size_t q = 0; q < n; ++q) {
      const CD sx = as_cd(e.model.magnetic[q][0]) * scale, sy = as_cd(e.model.magnetic[q][1]) * scale;
      out.pairs.push_back({double(e.edges.point[p][0]) - double(e.edges.point[q][0]),
                           double(e.edges.point[p][1]) - double(e.edges.point[q][1]), mx * sx + my * sy, mx * sx,
                           mx * sy + my * sx, my * sy});
    }
  }
  const LoneElementPower on_slab = lone_element_power(e, slab, k0);
  const LoneElementPower in_air = lone_element_power(e, GroundedSlab{1.0, slab.thickness_m, 0.0}, k0);
  out.lone_slab = on_slab.total();
  out.lone_air = in_air.total();
  out.diagonal = 2.0 * out.lone_slab / out.lone_air;
  out.surface_wave_share = on_slab.surface_wave_share();
  return out;
}

CD slab_change(const SlabCoupling& s, double dx, double dy) {
  CD sum = 0.0;
  const double floor = 0.5 * s.kernel->step_m();  // points of touching patches: kept off the image's 1/rho
  for (const SlabCoupling::PointPair& p : s.pairs) {
    const double rx = dx + p.ox, ry = dy + p.oy, rho = std::max(floor, std::hypot(rx, ry));
    const double c = rx / rho, sn = ry / rho;
    const SlabKernelValue g = s.kernel->scaled_at(rho);
    sum += (g.azimuthal * p.dot + (g.radial - g.azimuthal) * (p.xx * (c * c) + p.xy * (c * sn) + p.yy * (sn * sn))) / rho;
  }
  return sum;
}

void add_slab_change(const SlabCoupling& s, const MatrixBlock& block, BlockTarget target, std::span<const float> x,
                     std::span<const float> y_pos, const FillOptions& options) {
  // Each entry's displacement, as the fill forms it, and the distinct ones.
  std::unordered_map<std::uint64_t, std::uint32_t> index;
  std::vector<std::pair<float, float>> distinct;
  std::vector<std::uint32_t> which(block.rows() * block.cols(), 0xFFFFFFFFu);
  for (int j = block.col_begin; j <= block.col_end; ++j)
    for (int i = block.row_begin; i <= block.row_end; ++i) {
      if (i == j) continue;
      const auto a = static_cast<std::size_t>(std::min(i, j) - 1), b = static_cast<std::size_t>(std::max(i, j) - 1);
      const float dx = x[b] - x[a], dy = y_pos[b] - y_pos[a];
      const auto [it, fresh] = index.try_emplace(displacement_key(dx, dy), static_cast<std::uint32_t>(distinct.size()));
      if (fresh) distinct.emplace_back(dx, dy);
      which[static_cast<std::size_t>(j - block.col_begin) * block.rows() + static_cast<std::size_t>(i - block.row_begin)] =
          it->second;
    }
  std::vector<CD> change(distinct.size());
  numeric::run_parts(distinct.size(), options.threads,
                     [&](std::size_t k) { change[k] = slab_change(s, distinct[k].first, distinct[k].second); });
  for (std::size_t c = 0; c < block.cols(); ++c)
    for (std::size_t r = 0; r < block.rows(); ++r) {
      numeric::Complex& entry = target.out[c * target.leading + r];
      const std::uint32_t k = which[c * block.rows() + r];
      if (k == 0xFFFFFFFFu) {
        entry = {static_cast<float>(s.diagonal), 0.0f};
      } else {
        entry = {static_cast<float>(entry.re + change[k].real()), static_cast<float>(entry.im + change[k].imag())};
      }
    }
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
