#include "coupling/grounded_slab.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace coupling {
namespace {

using CD = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr CD kJ{0.0, 1.0};

// sqrt(z) on the branch with Im <= 0 (waves that decay or leave the plane).
CD decaying_sqrt(CD z) {
  CD s = std::sqrt(z);
  if (s.imag() > 0.0) s = -s;
  return s;
}

// tan(k_z1 h) / k_z1, without the division at k_z1 = 0.
CD tan_over(CD kz1, double h) {
  const CD x = kz1 * h;
  if (std::abs(x) < 1e-6) return h * (1.0 + x * x / 3.0);
  return std::tan(x) / kz1;
}

struct Layers {
  CD eps, kz0, kz1, tan_kz1h, t;
};

Layers layers(const GroundedSlab& slab, double k0, CD kt) {
  Layers l;
  l.eps = slab.complex_permittivity();
  l.kz0 = decaying_sqrt(k0 * k0 - kt * kt);
  l.kz1 = decaying_sqrt(l.eps * k0 * k0 - kt * kt);
  l.tan_kz1h = std::tan(l.kz1 * slab.thickness_m);
  l.t = tan_over(l.kz1, slab.thickness_m);
  return l;
}

// y_TM = k0 (1 + j eps k_z0 T) / (k_z0 + j k_z1 tan(k_z1 h) / eps), y_TE = (k_z0 + j k_z1 tan(k_z1 h)) / (k0 (1 + j k_z0 T)):
// the transmission-line input admittance y1 (y0 + j y1 tan) / (y1 + j y0 tan) with both
// layers' admittances multiplied out so that neither k_z0 = 0 nor k_z1 = 0 divides.
CD tm_denominator(const Layers& l) { return l.kz0 + kJ * l.kz1 * l.tan_kz1h / l.eps; }
CD tm_numerator(const Layers& l, double k0) { return k0 * (1.0 + kJ * l.eps * l.kz0 * l.t); }
CD te_denominator(const Layers& l, double k0) { return k0 * (1.0 + kJ * l.kz0 * l.t); }
CD te_numerator(const Layers& l) { return l.kz0 + kJ * l.kz1 * l.tan_kz1h; }

CD denominator(const GroundedSlab& slab, double k0, WaveKind kind, CD kt) {
  const Layers l = layers(slab, k0, kt);
  return kind == WaveKind::tm ? tm_denominator(l) : te_denominator(l, k0);
}

// dD/dkt in closed form (k_z' = -kt/k_z in both layers), exact near the branch point k0
// where a difference quotient would straddle it.
CD denominator_slope(const GroundedSlab& slab, double k0, WaveKind kind, CD kt) {
  const Layers l = layers(slab, k0, kt);
  const double h = slab.thickness_m;
  const CD dkz0 = -kt / l.kz0, dkz1 = -kt / l.kz1;
  const CD sec2 = 1.0 + l.tan_kz1h * l.tan_kz1h;
  const CD d_kz1_tan = dkz1 * (l.tan_kz1h + l.kz1 * h * sec2);  // d(k_z1 tan(k_z1 h))
  if (kind == WaveKind::tm) return dkz0 + kJ * d_kz1_tan / l.eps;
  const CD dt = (l.kz1 * h * sec2 - l.tan_kz1h) / (l.kz1 * l.kz1) * dkz1;  // d(tan(k_z1 h)/k_z1)
  return k0 * kJ * (dkz0 * l.t + l.kz0 * dt);
}

// The lossless dispersion functions in x = k_c h, V = k0 h sqrt(eps_r - 1); a root lies
// where they change sign on the branch.
struct Branch {
  double v = 0.0, eps = 1.0;
  WaveKind kind = WaveKind::tm;
};
double dispersion_in_x(double x, void* p) {
  const Branch& b = *static_cast<const Branch*>(p);
  const double y = std::sqrt(std::max(0.0, b.v * b.v - x * x));  // alpha h
  return b.kind == WaveKind::tm ? x * std::tan(x) - b.eps * y : -x / std::tan(x) - y;
}

// The root on [lo, hi] (signs checked by the caller) by Brent's method.
double brent_root(Branch branch, double lo, double hi) {
  gsl_function f{&dispersion_in_x, &branch};
  std::unique_ptr<gsl_root_fsolver, void (*)(gsl_root_fsolver*)> s(gsl_root_fsolver_alloc(gsl_root_fsolver_brent),
                                                                    gsl_root_fsolver_free);
  gsl_root_fsolver_set(s.get(), &f, lo, hi);
  for (int it = 0; it < 200; ++it) {
    gsl_root_fsolver_iterate(s.get());
    const double a = gsl_root_fsolver_x_lower(s.get()), b = gsl_root_fsolver_x_upper(s.get());
    if (gsl_root_test_interval(a, b, 0.0, 4.0 * std::numeric_limits<double>::epsilon()) == GSL_SUCCESS) break;
  }
  return gsl_root_fsolver_root(s.get());
}

// The lossless root of `kind`_`order`, if the slab guides it.
bool lossless_root(const GroundedSlab& slab, double k0, WaveKind kind, int order, double& beta) {
  const double er = slab.permittivity, h = slab.thickness_m;
  const double v = k0 * h * std::sqrt(er - 1.0);
  // The branch of tan holding the root: TM_n on [n pi, (n + 1/2) pi), TE_n on [(n/2) pi, ((n + 1)/2) pi).
  const double lo = kind == WaveKind::tm ? order * kPi : 0.5 * order * kPi;
  const double pole = lo + 0.5 * kPi;
  if (!(v > lo)) return false;
  Branch b{v, er, kind};
  const double hi = std::min(v, pole * (1.0 - 1e-15));
  if (dispersion_in_x(lo, &b) >= 0.0 || dispersion_in_x(hi, &b) <= 0.0)
    return false;  // at the cut-off itself: beta = k0, not guided
  const double x = brent_root(b, lo, hi);
  const double kc = x / h;
  beta = std::sqrt(er * k0 * k0 - kc * kc);
  return beta > k0;
}

// Newton's method on the complex dispersion function from `start`.
CD newton_root(const GroundedSlab& slab, double k0, WaveKind kind, CD start) {
  CD beta = start;
  for (int it = 0; it < 60; ++it) {
    const CD step = denominator(slab, k0, kind, beta) / denominator_slope(slab, k0, kind, beta);
    beta -= step;
    if (std::abs(step) < 1e-14 * std::abs(beta)) break;
  }
  return beta;
}

}  // namespace

void require_valid_slab(const GroundedSlab& s) {
  if (!(s.permittivity >= 1.0) || !std::isfinite(s.permittivity))
    throw std::invalid_argument("Substrate permittivity " + std::to_string(s.permittivity) + ": it must be at least 1");
  if (!(s.thickness_m > 0.0) || !std::isfinite(s.thickness_m))
    throw std::invalid_argument("Substrate thickness " + std::to_string(s.thickness_m) + " m: it must be above 0");
  if (!(s.loss_tangent >= 0.0) || !(s.loss_tangent < 1.0))
    throw std::invalid_argument("Substrate loss tangent " + std::to_string(s.loss_tangent) + ": it must be 0 to below 1");
}

double thickest_patch_substrate_m(const GroundedSlab& slab, double wavelength_m) {
  return wavelength_m / (4.0 * std::sqrt(slab.permittivity));
}

void require_patch_substrate(const GroundedSlab& slab, double wavelength_m) {
  require_valid_slab(slab);
  const double most = thickest_patch_substrate_m(slab, wavelength_m);
  if (slab.thickness_m > most) {
    throw std::invalid_argument("Substrate thickness " + std::to_string(slab.thickness_m) +
                                " m is no longer a patch substrate at a wavelength of " + std::to_string(wavelength_m) +
                                " m: at most a quarter of the wavelength in the dielectric, " + std::to_string(most) +
                                " m");
  }
}

std::string wave_name(WaveKind kind, int order) { return (kind == WaveKind::tm ? "TM" : "TE") + std::to_string(order); }

double cutoff_thickness_m(WaveKind kind, int order, double permittivity, double wavelength_m) {
  if (order < 0 || (kind == WaveKind::te && order % 2 == 0))
    throw std::invalid_argument("Surface wave " + wave_name(kind, order) + ": TM orders are 0, 1, 2, ..., TE orders 1, 3, 5, ...");
  if (order == 0) return 0.0;
  if (permittivity <= 1.0) return std::numeric_limits<double>::infinity();
  const double quarter = wavelength_m / (4.0 * std::sqrt(permittivity - 1.0));
  return kind == WaveKind::tm ? 2.0 * order * quarter : order * quarter;
}

std::vector<SurfaceWave> surface_waves(const GroundedSlab& slab, double k0) {
  require_valid_slab(slab);
  if (!(k0 > 0.0) || !std::isfinite(k0)) throw std::invalid_argument("Surface waves: wave number must be above 0");
  std::vector<SurfaceWave> out;
  GroundedSlab lossless = slab;
  lossless.loss_tangent = 0.0;
  for (WaveKind kind : {WaveKind::tm, WaveKind::te}) {
    for (int order = kind == WaveKind::tm ? 0 : 1;; order += kind == WaveKind::tm ? 1 : 2) {
      double beta = 0.0;
      if (!lossless_root(lossless, k0, kind, order, beta)) break;
      CD root = beta;
      // Loss in eight steps, each root the start of the next.
      for (int step = 1; slab.loss_tangent > 0.0 && step <= 8; ++step) {
        GroundedSlab part = slab;
        part.loss_tangent = slab.loss_tangent * step / 8.0;
        root = newton_root(part, k0, kind, root);
      }
      out.push_back({kind, order, root});
    }
  }
  return out;
}

SlabAdmittance slab_admittance(const GroundedSlab& slab, double k0, std::complex<double> kt) {
  const Layers l = layers(slab, k0, kt);
  return {tm_numerator(l, k0) / tm_denominator(l), te_numerator(l) / te_denominator(l, k0)};
}

SlabAdmittance air_admittance(double k0, std::complex<double> kt) {
  const CD kz0 = decaying_sqrt(k0 * k0 - kt * kt);
  return {k0 / kz0, kz0 / k0};
}

std::complex<double> surface_wave_residue(const GroundedSlab& slab, double k0, const SurfaceWave& wave) {
  const Layers l = layers(slab, k0, wave.beta);
  const CD numerator = wave.kind == WaveKind::tm ? tm_numerator(l, k0) : te_numerator(l);
  return numerator / denominator_slope(slab, k0, wave.kind, wave.beta);
}

}  // namespace coupling
