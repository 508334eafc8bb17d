#include "coupling/slab_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <gsl/gsl_sf_bessel.h>

#include "numeric/gauss_legendre.hpp"
#include "numeric/parallel.hpp"

namespace coupling {
namespace {

using CD = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr CD kJ{0.0, 1.0};
constexpr int kPanelNodes = 16;

struct Pole {
  double beta;
  CD twice_beta_residue;  // 2 beta R
  bool tm;
};

// The slab's spectrum with what is taken out of it in closed form: the poles and the
// quasi-static tail of the sum (TE + TM) and the difference (TM - TE) of the admittances.
struct Spectrum {
  GroundedSlab slab;
  double k0 = 0.0, a = 0.0, h = 0.0, k_floor = 0.0, k_full = 0.0;
  std::vector<Pole> poles;
  CD a_sum, b_sum, a_diff, b_diff;  // A and B of A/sqrt(k^2 + a^2) + B/(k^2 + a^2)^(3/2)
};

Spectrum spectrum_of(const GroundedSlab& slab, double k0) {
  require_valid_slab(slab);
  if (slab.loss_tangent != 0.0)
    throw std::invalid_argument("The slab's spatial kernel is for a lossless slab (loss tangent " +
                                std::to_string(slab.loss_tangent) + ")");
  if (!(k0 > 0.0)) throw std::invalid_argument("The slab's spatial kernel needs a wave number above 0");
  Spectrum s;
  s.slab = slab;
  s.k0 = k0;
  s.a = k0;
  s.h = slab.thickness_m;
  const double eps = slab.permittivity;
  s.k_floor = std::max(1.5, 1.2 * std::sqrt(eps)) * k0;
  s.k_full = s.k_floor + 16.0 / s.h;
  for (const SurfaceWave& w : surface_waves(slab, k0)) {
    const double beta = w.beta.real();
    s.poles.push_back({beta, 2.0 * beta * surface_wave_residue(slab, k0, w), w.kind == WaveKind::tm});
  }
  const double a2 = s.a * s.a, k03 = k0 * k0 * k0;
  s.a_sum = kJ * k0 * (eps - 1.0) * 1.5;
  s.b_sum = kJ * k03 * (eps * eps - 1.0) * (5.0 / 8.0) + 0.5 * a2 * s.a_sum;
  s.a_diff = kJ * k0 * (eps - 1.0) * 0.5;
  s.b_diff = kJ * k03 * (eps * eps - 1.0) * (3.0 / 8.0) + 0.5 * a2 * s.a_diff;
  return s;
}

struct Pair {
  CD sum, diff;
};

// What is left of dy (sum and difference) at real k once the poles and the tail are out.
Pair remainder(const Spectrum& s, double k) {
  const SlabAdmittance ys = slab_admittance(s.slab, s.k0, k), ya = air_admittance(s.k0, k);
  const CD te = ys.te - ya.te, tm = ys.tm - ya.tm;
  Pair r{te + tm, tm - te};
  const double k2 = k * k, q = k2 + s.a * s.a, root = std::sqrt(q);
  for (const Pole& p : s.poles) {
    const CD term = p.twice_beta_residue * (1.0 / (k2 - p.beta * p.beta) - 1.0 / q);
    r.sum -= term;
    r.diff -= p.tm ? term : -term;
  }
  r.sum -= s.a_sum / root + s.b_sum / (q * root);
  r.diff -= s.a_diff / root + s.b_diff / (q * root);
  return r;
}

// S0 and S2 of the closed-form parts at rho > 0.
Pair closed_form(const Spectrum& s, double rho) {
  const double a = s.a, ar = a * rho, e = std::exp(-ar), one_less = -std::expm1(-ar);
  const double t0_root = e / rho;
  const double t2_root = 2.0 * one_less / (a * rho * rho) - e / rho;
  const double t0_cube = e / a;
  const double t2_cube = (2.0 * one_less / (ar * ar) - 2.0 * e / ar - e) / a;
  Pair out{s.a_sum * t0_root + s.b_sum * t0_cube, s.a_diff * t2_root + s.b_diff * t2_cube};
  if (s.poles.empty()) return out;
  // K0 and K2 of a rho fall as e^{-a rho}: beyond 500 below any double, where GSL would
  // report an underflow rather than return 0.
  const bool far = ar > 500.0;
  const double k0a = far ? 0.0 : gsl_sf_bessel_K0(ar), k2a = far ? 0.0 : gsl_sf_bessel_Kn(2, ar);
  for (const Pole& p : s.poles) {
    const double x = p.beta * rho;
    const double j0 = gsl_sf_bessel_J0(x), y0 = gsl_sf_bessel_Y0(x);
    const double j2 = gsl_sf_bessel_Jn(2, x), y2 = gsl_sf_bessel_Yn(2, x);
    // K0(j x) = -(j pi/2) H0(x), K2(j x) = (j pi/2) H2(x), H = J - j Y.
    const CD t0 = CD(-0.5 * kPi * y0 - k0a, -0.5 * kPi * j0);
    const CD t2 = CD(-2.0 / (x * x) - 0.5 * kPi * y2 - 2.0 / (ar * ar) + k2a, -0.5 * kPi * j2);
    out.sum += p.twice_beta_residue * t0;
    out.diff += (p.tm ? 1.0 : -1.0) * p.twice_beta_residue * t2;
  }
  return out;
}

double bessel_j2(double x, double j0, double j1) { return x > 1.0 ? 2.0 * j1 / x - j0 : gsl_sf_bessel_Jn(2, x); }

// J0 and J1 at x >= 0: GSL's below 25, above it Hankel's asymptotic expansion through the
// term in 1/x^6 (DLMF 10.17.3; the next term is below 3e-10 of the value at 25), both from
// one sine and cosine. Most of the quadrature's nodes lie far out, where this halves the
// table's cost.
void bessel_j0_j1(double x, double& j0, double& j1) {
  if (x < 25.0) {
    j0 = gsl_sf_bessel_J0(x);
    j1 = gsl_sf_bessel_J1(x);
    return;
  }
  // a_k(0) and a_k(1) of the expansion.
  constexpr double a0[7] = {1.0, -0.125, 0.0703125, -0.0732421875, 0.112152099609375, -0.227108001708984375,
                            0.572501420974731445};
  constexpr double a1[7] = {1.0, 0.375, -0.1171875, 0.1025390625, -0.144195556640625, 0.277576446533203125,
                            -0.676592588424682617};
  const double z = 1.0 / x, z2 = z * z;
  const double p0 = a0[0] - a0[2] * z2 + a0[4] * z2 * z2 - a0[6] * z2 * z2 * z2;
  const double q0 = z * (a0[1] - a0[3] * z2 + a0[5] * z2 * z2);
  const double p1 = a1[0] - a1[2] * z2 + a1[4] * z2 * z2 - a1[6] * z2 * z2 * z2;
  const double q1 = z * (a1[1] - a1[3] * z2 + a1[5] * z2 * z2);
  const double w = x - 0.25 * kPi, c = std::cos(w), sn = std::sin(w), amplitude = std::sqrt(2.0 / (kPi * x));
  // J1's phase is a quarter turn behind J0's: cos(w - pi/2) = sin w, sin(w - pi/2) = -cos w.
  j0 = amplitude * (c * p0 - sn * q0);
  j1 = amplitude * (sn * p1 + c * q1);
}

// The Hankel transforms of the remainder at rho > 0, panel by panel.
Pair remainder_transform(const Spectrum& s, double rho) {
  static const std::vector<double> nodes = [] {
    std::vector<double> x, w;
    numeric::gauss_legendre(kPanelNodes, x, w);
    x.insert(x.end(), w.begin(), w.end());
    return x;
  }();
  Pair total{};
  // One panel over [t0, t1] of the parameter t, k = map(t), dk/dt = jacobian(t), w(k) a taper.
  auto panel = [&](double t0, double t1, auto map, auto jacobian, auto weight) {
    const double mid = 0.5 * (t0 + t1), half = 0.5 * (t1 - t0);
    for (int i = 0; i < kPanelNodes; ++i) {
      const double t = mid + half * nodes[static_cast<std::size_t>(i)];
      const double k = map(t), f = half * nodes[static_cast<std::size_t>(kPanelNodes + i)] * jacobian(t) * k * weight(k);
      const Pair r = remainder(s, k);
      const double x = k * rho;
      double j0 = 0.0, j1 = 0.0;
      bessel_j0_j1(x, j0, j1);
      total.sum += f * j0 * r.sum;
      total.diff += f * bessel_j2(x, j0, j1) * r.diff;
    }
  };
  // A 16-node panel integrates three periods of the Bessel function to far below 1e-12.
  const double k0 = s.k0, period = 6.0 * kPi / rho;
  auto none = [](double) { return 1.0; };
  // Below k0: k = k0 sin t.
  const int n1 = 2 + static_cast<int>(std::ceil(k0 / period));
  for (int i = 0; i < n1; ++i)
    panel(0.5 * kPi * i / n1, 0.5 * kPi * (i + 1) / n1, [&](double t) { return k0 * std::sin(t); },
          [&](double t) { return k0 * std::cos(t); }, none);
  // Just above: k = k0 cosh u up to 1.5 k0.
  const double u1 = std::acosh(1.5);
  const int n2 = 2 + static_cast<int>(std::ceil(u1 * k0 * std::sinh(u1) / period));
  for (int i = 0; i < n2; ++i)
    panel(u1 * i / n2, u1 * (i + 1) / n2, [&](double u) { return k0 * std::cosh(u); },
          [&](double u) { return k0 * std::sinh(u); }, none);
  // Beyond: plain k, to the full reach or to a Gaussian-edged cut far from the source.
  double end = s.k_full, cut = 0.0, edge = 0.0;
  if (s.k_floor + 60.0 / rho < s.k_full) {
    cut = s.k_floor + 60.0 / rho;
    edge = 12.0 / rho;
    end = cut + 4.5 * edge;
  }
  auto taper = [&](double k) { return edge > 0.0 ? 0.5 * std::erfc((k - cut) / edge) : 1.0; };
  const double widest = std::min(period, 1.0 / s.h);
  for (double k = 1.5 * k0; k < end;) {
    const double width = std::min(widest, std::max(0.5 * k0, k - k0)), next = std::min(end, k + width);
    panel(k, next, [](double t) { return t; }, [](double) { return 1.0; }, taper);
    k = next;
  }
  return total;
}

// Four-point Lagrange interpolation on a uniform grid of `count` nodes (count >= 4) of
// `stride` values each, at the grid coordinate u (node index plus fraction), value `v`.
double lagrange4(const std::vector<double>& grid, std::size_t count, int stride, int v, double u) {
  auto i = static_cast<std::ptrdiff_t>(std::floor(u)) - 1;
  i = std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(count) - 4);
  const double t = u - static_cast<double>(i);  // between 1 and 2 inside
  const double w0 = -(t - 1.0) * (t - 2.0) * (t - 3.0) / 6.0, w1 = t * (t - 2.0) * (t - 3.0) / 2.0;
  const double w2 = -t * (t - 1.0) * (t - 3.0) / 2.0, w3 = t * (t - 1.0) * (t - 2.0) / 6.0;
  const auto at = [&](std::ptrdiff_t n) { return grid[static_cast<std::size_t>(n * stride + v)]; };
  return w0 * at(i) + w1 * at(i + 1) + w2 * at(i + 2) + w3 * at(i + 3);
}

// rho e^{j k0 rho} times the remainder's transforms on a uniform grid from `start`.
struct RemainderGrid {
  double start = 0.0, step = 0.0;
  std::size_t count = 0;
  std::vector<double> values;  // Re, Im of the sum's, then of the difference's
  Pair at(double rho) const {
    const double u = (rho - start) / step;
    return {CD(lagrange4(values, count, 4, 0, u), lagrange4(values, count, 4, 1, u)),
            CD(lagrange4(values, count, 4, 2, u), lagrange4(values, count, 4, 3, u))};
  }
};

RemainderGrid remainder_grid(const Spectrum& s, double start, double stop, double step, int threads) {
  RemainderGrid g;
  g.start = start;
  g.step = step;
  g.count = std::max<std::size_t>(4, static_cast<std::size_t>(std::ceil((stop - start) / step)) + 3);
  g.values.assign(4 * g.count, 0.0);
  numeric::run_parts(g.count, threads, [&](std::size_t i) {
    const double rho = start + step * static_cast<double>(i);
    if (rho <= 0.0) return;
    const Pair r = remainder_transform(s, rho);
    const CD phase = rho * std::polar(1.0, s.k0 * rho);
    const CD a = r.sum * phase, b = r.diff * phase;
    g.values[4 * i] = a.real();
    g.values[4 * i + 1] = a.imag();
    g.values[4 * i + 2] = b.real();
    g.values[4 * i + 3] = b.imag();
  });
  return g;
}

SlabKernelValue from_sums(const Pair& p) {
  return {(p.sum + p.diff) / (4.0 * kPi), (p.sum - p.diff) / (4.0 * kPi)};
}

}  // namespace

SlabKernelValue slab_kernel_direct(const GroundedSlab& slab, double k0, double rho) {
  const Spectrum s = spectrum_of(slab, k0);
  if (!(rho > 0.0)) throw std::invalid_argument("The slab's spatial kernel needs a distance above 0");
  const Pair c = closed_form(s, rho), r = remainder_transform(s, rho);
  return from_sums({c.sum + r.sum, c.diff + r.diff});
}

SlabKernel::SlabKernel(const GroundedSlab& slab, double k0, double reach_m, int threads) {
  const Spectrum s = spectrum_of(slab, k0);
  const double wavelength = 2.0 * kPi / k0, h = slab.thickness_m;
  reach_ = std::max(reach_m, wavelength / 8.0);
  // The remainder near the source (its images in the slab: features of h), out to a few
  // wavelengths (where the slab's complex poles off the real axis still leave waves of
  // their own, decaying), and far from it (the branch point's waves alone).
  const double zone_end[3] = {std::min(reach_, wavelength / 2.0), std::min(reach_, 8.0 * wavelength), reach_};
  const double zone_step[3] = {std::min(wavelength / 64.0, h / 4.0), wavelength / 64.0, wavelength / 32.0};
  std::vector<RemainderGrid> zones;
  double zone_start = 0.0;
  for (int z = 0; z < 3 && (z == 0 || zone_start < reach_); ++z) {
    const double from = z == 0 ? 0.0 : zone_start - 2.0 * zone_step[z];
    zones.push_back(remainder_grid(s, from, zone_end[z] + 2.0 * zone_step[z], zone_step[z], threads));
    zone_start = zone_end[z];
  }
  step_ = std::min(wavelength / 128.0, h / 4.0);
  inverse_step_ = 1.0 / step_;
  const auto count = static_cast<std::size_t>(std::ceil(reach_ / step_)) + 4;
  std::vector<double> table(4 * count, 0.0);  // per node: Re, Im of rho D_rho, Re, Im of rho D_phi
  numeric::run_parts(count, threads, [&](std::size_t i) {
    const double rho = step_ * static_cast<double>(i);
    Pair scaled{s.a_sum, s.a_diff};  // the limit of rho S at 0: the image's 1/rho
    if (rho > 0.0) {
      const Pair c = closed_form(s, rho);
      const std::size_t z = rho <= zone_end[0] ? 0 : rho <= zone_end[1] ? 1 : 2;
      const Pair r = zones[std::min(z, zones.size() - 1)].at(rho);
      const CD back = std::polar(1.0, -s.k0 * rho);
      scaled = {rho * c.sum + r.sum * back, rho * c.diff + r.diff * back};
    }
    const SlabKernelValue v = from_sums(scaled);
    table[4 * i] = v.radial.real();
    table[4 * i + 1] = v.radial.imag();
    table[4 * i + 2] = v.azimuthal.real();
    table[4 * i + 3] = v.azimuthal.imag();
  });
  intervals_ = count - 2;
  last_interval_ = static_cast<int>(intervals_) - 1;
  cubics_.assign(16 * intervals_, 0.0);
  for (std::size_t i = 0; i < intervals_; ++i)
    for (int v = 0; v < 4; ++v) {
      const auto at = [&](std::size_t n) { return table[4 * n + static_cast<std::size_t>(v)]; };
      // The node before the first: the cubic through the first four, extrapolated.
      const double fm = i == 0 ? 4.0 * at(0) - 6.0 * at(1) + 4.0 * at(2) - at(3) : at(i - 1);
      const double f0 = at(i), f1 = at(i + 1), f2 = at(i + 2);
      double* c = &cubics_[16 * i + 4 * static_cast<std::size_t>(v)];
      c[0] = f0;
      c[1] = -fm / 3.0 - f0 / 2.0 + f1 - f2 / 6.0;
      c[2] = fm / 2.0 - f0 + f1 / 2.0;
      c[3] = -fm / 6.0 + f0 / 2.0 - f1 / 2.0 + f2 / 6.0;
    }
}

SlabKernelValue SlabKernel::scaled_at(double rho) const {
  double v[4];
  scaled_at(rho, v);
  return {CD(v[0], v[1]), CD(v[2], v[3])};
}

}  // namespace coupling
