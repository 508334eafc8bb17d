#include "array/active_reflection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/parallel.hpp"

namespace array {
namespace {

constexpr double kRadToDeg = 57.29577951308232;

// Solves the directions [first, first + count) and hands each direction's currents to `use`.
template <class Use>
void solve_directions(const ArrayLayout& layout, const CoupledNetwork& network, std::span<const ScanAngle> scans,
                      const ReflectionOptions& options, std::span<const numeric::Complex> coefficients,
                      const Use& use) {
  const std::size_t n = static_cast<std::size_t>(network.size());
  const std::size_t block = static_cast<std::size_t>(std::max(1, options.directions_per_block));
  std::vector<numeric::Complex> columns;
  for (std::size_t first = 0; first < scans.size(); first += block) {
    const std::size_t count = std::min(block, scans.size() - first);
    columns.resize(count * n);
    for (std::size_t c = 0; c < count; ++c) {
      const std::vector<numeric::Complex> b = steering_excitation(layout, scans[first + c], coefficients);
      std::copy(b.begin(), b.end(), columns.begin() + static_cast<std::ptrdiff_t>(c * n));
    }
    network.solve_block(columns, static_cast<int>(count), options.threads);
    for (std::size_t c = 0; c < count; ++c) {
      use(first + c, std::span<const numeric::Complex>(columns).subspan(c * n, n));
    }
  }
}

std::vector<numeric::Complex> gammas(const CoupledNetwork& network, std::span<const numeric::Complex> x,
                                     const ReferenceAdmittance& reference) {
  std::vector<numeric::Complex> y = active_admittances(network.ymut(), x);
  for (std::size_t m = 0; m < y.size(); ++m) {
    y[m] = reflection_coefficient(reference.of_element(network.ymut(), static_cast<int>(m) + 1), y[m]);
  }
  return y;
}

}  // namespace

numeric::Complex active_admittance(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> x, int m) {
  const auto xm = x[static_cast<std::size_t>(m - 1)];
  numeric::Complex y = ymut(m, m) / 2.0f;
  for (int j = 1; j <= static_cast<int>(x.size()); ++j) {
    if (j != m) y = y + (ymut(j, m) * x[static_cast<std::size_t>(j - 1)]) / xm;
  }
  return y;
}

std::vector<numeric::Complex> active_admittances(const numeric::ComplexMatrix& ymut,
                                                 std::span<const numeric::Complex> x) {
  const int n = static_cast<int>(x.size());
  std::vector<numeric::Complex> out(x.size());
  for (int m = 1; m <= n; ++m) {
    // Column m of YMUT is contiguous: YMUT(j, m) for j = 1..n.
    const std::span<const numeric::Complex> col = ymut.column(m);
    float re = 0.0f, im = 0.0f;
    for (int j = 0; j < n; ++j) {
      const numeric::Complex a = col[static_cast<std::size_t>(j)];
      const numeric::Complex b = x[static_cast<std::size_t>(j)];
      const float keep = j == m - 1 ? 0.0f : 1.0f;
      re = re + keep * (a.re * b.re - a.im * b.im);
      im = im + keep * (a.re * b.im + a.im * b.re);
    }
    const numeric::Complex xm = x[static_cast<std::size_t>(m - 1)];
    if (xm.re == 0.0f && xm.im == 0.0f) {
      out[static_cast<std::size_t>(m - 1)] = {std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::quiet_NaN()};
    } else {
      out[static_cast<std::size_t>(m - 1)] = ymut(m, m) / 2.0f + numeric::Complex{re, im} / xm;
    }
  }
  return out;
}

ReflectionSweep active_reflection(const ArrayLayout& layout, const CoupledNetwork& network,
                                  std::span<const ScanAngle> scans, const ReflectionOptions& options,
                                  std::span<const numeric::Complex> coefficients) {
  ReflectionSweep sweep;
  sweep.scans.assign(scans.begin(), scans.end());
  sweep.elements = network.size();
  sweep.gamma.resize(scans.size() * static_cast<std::size_t>(network.size()));
  solve_directions(layout, network, scans, options, coefficients,
                   [&](std::size_t s, std::span<const numeric::Complex> x) {
                     const std::vector<numeric::Complex> g = gammas(network, x, options.reference);
                     std::copy(g.begin(), g.end(), sweep.gamma.begin() + static_cast<std::ptrdiff_t>(s * g.size()));
                   });
  return sweep;
}

std::vector<ReflectionSummary> active_reflection_summary(const ArrayLayout& layout, const CoupledNetwork& network,
                                                         std::span<const ScanAngle> scans,
                                                         const ReflectionOptions& options, int centre,
                                                         std::span<const numeric::Complex> coefficients) {
  const std::size_t n = static_cast<std::size_t>(network.size());
  const numeric::ComplexMatrix& y = network.ymut();
  // Z = YMUT^-1, one solve per column, kept as split real and imaginary columns.
  std::vector<numeric::Complex> z(n * n);
  for (std::size_t m = 0; m < n; ++m) z[m * n + m] = {1.0f, 0.0f};
  network.solve_block(z, static_cast<int>(n), options.threads);
  std::vector<float> zr(n * n), zi(n * n);
  for (std::size_t k = 0; k < n * n; ++k) zr[k] = z[k].re, zi[k] = z[k].im;
  z.clear();
  z.shrink_to_fit();
  bool symmetric = true;
  for (int j = 1; j <= static_cast<int>(n) && symmetric; ++j) {
    for (int i = j + 1; i <= static_cast<int>(n); ++i) {
      if (!(y(i, j) == y(j, i))) {
        symmetric = false;
        break;
      }
    }
  }

  std::vector<ReflectionSummary> out(scans.size());
  constexpr std::size_t kBlock = 32;  // directions per product block
  const std::size_t blocks = (scans.size() + kBlock - 1) / kBlock;
  numeric::run_parts(blocks, options.threads, [&](std::size_t blk) {
    const std::size_t first = blk * kBlock, count = std::min(kBlock, scans.size() - first);
    std::vector<std::vector<numeric::Complex>> b(count);
    for (std::size_t c = 0; c < count; ++c) b[c] = steering_excitation(layout, scans[first + c], coefficients);
    std::vector<float> xr(count * n, 0.0f), xi(count * n, 0.0f);
    for (std::size_t k = 0; k < n; ++k) {
      const float* zrk = &zr[k * n];
      const float* zik = &zi[k * n];
      for (std::size_t c = 0; c < count; ++c) {
        const float br = b[c][k].re, bi = b[c][k].im;
        float* xrc = &xr[c * n];
        float* xic = &xi[c * n];
        for (std::size_t i = 0; i < n; ++i) {
          xrc[i] = xrc[i] + (zrk[i] * br - zik[i] * bi);
          xic[i] = xic[i] + (zrk[i] * bi + zik[i] * br);
        }
      }
    }
    std::vector<numeric::Complex> x(n), yact(n);
    for (std::size_t c = 0; c < count; ++c) {
      for (std::size_t i = 0; i < n; ++i) x[i] = {xr[c * n + i], xi[c * n + i]};
      if (symmetric) {
        for (std::size_t m = 0; m < n; ++m) {
          const int e = static_cast<int>(m) + 1;
          yact[m] = b[c][m] / x[m] - y(e, e) / 2.0f;
        }
      } else {
        yact = active_admittances(y, x);
      }
      ReflectionSummary r;
      double sum = 0.0;
      for (std::size_t m = 0; m < n; ++m) {
        const int e = static_cast<int>(m) + 1;
        const float a = numeric::modulus(reflection_coefficient(options.reference.of_element(y, e), yact[m]));
        sum += a;
        if (a > r.worst || r.worst_element == 0) {
          r.worst = a;
          r.worst_element = e;
        }
        if (e == centre) r.centre = a;
      }
      r.average = n == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(n));
      out[first + c] = r;
    }
  });
  return out;
}

int centre_element(const ArrayLayout& layout) {
  const std::size_t n = static_cast<std::size_t>(layout.size());
  double cx = 0.0, cy = 0.0, cz = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    cx += layout.x[i];
    cy += layout.y[i];
    cz += layout.z[i];
  }
  cx /= static_cast<double>(n);
  cy /= static_cast<double>(n);
  cz /= static_cast<double>(n);
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const double d = (layout.x[i] - cx) * (layout.x[i] - cx) + (layout.y[i] - cy) * (layout.y[i] - cy) +
                     (layout.z[i] - cz) * (layout.z[i] - cz);
    if (d < best_d - 1e-9) {
      best_d = d;
      best = i;
    }
  }
  return static_cast<int>(best) + 1;
}

UvGrid visible_uv_grid(int n, float limit) {
  UvGrid g;
  g.n = n;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double u = n == 1 ? 0.0 : -1.0 + 2.0 * i / (n - 1);
      const double v = n == 1 ? 0.0 : -1.0 + 2.0 * j / (n - 1);
      const double r = std::sqrt(u * u + v * v);
      if (r > static_cast<double>(limit) + 1e-12) continue;
      g.u.push_back(static_cast<float>(u));
      g.v.push_back(static_cast<float>(v));
      g.index.push_back(i + n * j);
      const double theta = std::asin(std::min(1.0, r)) * kRadToDeg;
      const double phi = r == 0.0 ? 0.0 : std::atan2(v, u) * kRadToDeg;
      g.scans.push_back({static_cast<float>(theta), static_cast<float>(phi)});
    }
  }
  return g;
}

std::vector<bool> sharp_rises_along_cut(std::span<const float> angle_deg, std::span<const float> magnitude,
                                        float slope_per_degree) {
  std::vector<bool> marked(magnitude.size(), false);
  for (std::size_t k = 1; k < magnitude.size(); ++k) {
    const float step = std::fabs(angle_deg[k] - angle_deg[k - 1]);
    if (magnitude[k] - magnitude[k - 1] > slope_per_degree * step) marked[k] = true;
  }
  return marked;
}

std::vector<bool> sharp_rises_on_grid(const UvGrid& grid, std::span<const float> magnitude, float slope_per_unit) {
  std::vector<int> at(static_cast<std::size_t>(grid.n) * static_cast<std::size_t>(grid.n), -1);
  for (std::size_t k = 0; k < grid.index.size(); ++k) at[static_cast<std::size_t>(grid.index[k])] = static_cast<int>(k);
  const float spacing = grid.n > 1 ? 2.0f / static_cast<float>(grid.n - 1) : 1.0f;
  std::vector<bool> marked(grid.index.size(), false);
  for (std::size_t k = 0; k < grid.index.size(); ++k) {
    const int i = grid.index[k] % grid.n, j = grid.index[k] / grid.n;
    const int di[] = {1, -1, 0, 0}, dj[] = {0, 0, 1, -1};
    for (int d = 0; d < 4; ++d) {
      const int ii = i + di[d], jj = j + dj[d];
      if (ii < 0 || jj < 0 || ii >= grid.n || jj >= grid.n) continue;
      const int other = at[static_cast<std::size_t>(ii + grid.n * jj)];
      if (other < 0) continue;
      if (magnitude[k] - magnitude[static_cast<std::size_t>(other)] > slope_per_unit * spacing) marked[k] = true;
    }
  }
  return marked;
}

}  // namespace array
