#include "coupling/grounded_slab_element.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "numeric/constants.hpp"
#include "numeric/gauss_legendre.hpp"

namespace coupling {
namespace {

using CD = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr int kThetaNodes = 64, kAngleNodes = 128;

double sinc(double x) { return std::fabs(x) < 1e-8 ? 1.0 - x * x / 6.0 : std::sin(x) / x; }

CD as_cd(const numeric::Complex& c) { return {c.re, c.im}; }

// The integral over the spectral angle of F_kind at radius kt (trapezoidal: the integrand is
// a trigonometric polynomial of the element's small extent).
CD angle_integral(const ElementCoupling& e, double kt, WaveKind kind) {
  CD sum = 0.0;
  const double step = 2.0 * kPi / kAngleNodes;
  for (int i = 0; i < kAngleNodes; ++i) {
    const double a = step * i, kx = kt * std::cos(a), ky = kt * std::sin(a);
    const ReactionDensity f = reaction_density(pair_spectrum(e, kx, ky, 0.0), kx, ky);
    sum += kind == WaveKind::te ? f.te : f.tm;
  }
  return sum * step;
}

}  // namespace

PairSpectrum pair_spectrum(const ElementCoupling& e, double kx, double ky, double smear_m) {
  PairSpectrum s{};
  const double spread = smear_m > 0.0 ? sinc(0.5 * kx * smear_m) * sinc(0.5 * ky * smear_m) : 1.0;
  for (std::size_t i = 0; i < e.edges.point.size(); ++i) {
    const numeric::Vec3& p = e.edges.point[i];
    const CD z = std::polar(spread, kx * p[0] + ky * p[1]);  // e^{+j k.p}
    const double w = e.edges.weight[i];
    const numeric::CVec3& m = e.edges.current[i];
    const numeric::CVec3& big = e.model.magnetic[i];
    s.receiving_at_minus_k.x += as_cd(m[0]) * w * std::conj(z);
    s.receiving_at_minus_k.y += as_cd(m[1]) * w * std::conj(z);
    s.source_at_k.x += as_cd(big[0]) * z;
    s.source_at_k.y += as_cd(big[1]) * z;
  }
  return s;
}

ReactionDensity reaction_density(const PairSpectrum& s, double kx, double ky) {
  const double kt = std::hypot(kx, ky);
  const double cx = kx / kt, cy = ky / kt;  // k^; z^ x k^ = (-cy, cx)
  const PlaneSpectrum& r = s.receiving_at_minus_k;
  const PlaneSpectrum& q = s.source_at_k;
  return {(r.x * cx + r.y * cy) * (cx * q.x + cy * q.y), (-r.x * cy + r.y * cx) * (-cy * q.x + cx * q.y)};
}

double spectral_entry_scale(const ElementCoupling& e) {
  const double eta0 = 1.0 / (static_cast<double>(numeric::kLightSpeed) * static_cast<double>(numeric::kEpsilon0));
  return 1.0 / (2.0 * eta0 * static_cast<double>(e.q));
}

double edge_segment_m(const ElementCoupling& e) {
  double most = 0.0;
  for (float w : e.edges.weight) most = std::max(most, static_cast<double>(w));
  return most;
}

double LoneElementPower::total() const {
  double t = space_wave;
  for (double g : surface_wave) t += g;
  return t;
}

double LoneElementPower::surface_wave_share() const { return (total() - space_wave) / total(); }

LoneElementPower lone_element_power(const ElementCoupling& e, const GroundedSlab& slab, double k0) {
  require_valid_slab(slab);
  if (slab.loss_tangent != 0.0)
    throw std::invalid_argument("The lone element's power split is for a lossless slab (loss tangent " +
                                std::to_string(slab.loss_tangent) + ")");
  LoneElementPower out;
  const double scale = spectral_entry_scale(e) / (4.0 * kPi * kPi);
  // Space wave: kt = k0 sin theta, kt dkt = k0^2 sin theta cos theta dtheta; the TM
  // admittance's 1/cos theta is taken into the admittances times cos theta.
  std::vector<double> x, w;
  numeric::gauss_legendre(kThetaNodes, x, w);
  const double half = kPi / 4.0;
  double space = 0.0;
  for (int i = 0; i < kThetaNodes; ++i) {
    const double th = half * (1.0 + x[static_cast<std::size_t>(i)]);
    const double kt = k0 * std::sin(th), ct = std::cos(th);
    const SlabAdmittance y = slab.is_air() ? air_admittance(k0, kt) : slab_admittance(slab, k0, kt);
    const CD f = y.te * ct * angle_integral(e, kt, WaveKind::te) + y.tm * ct * angle_integral(e, kt, WaveKind::tm);
    space += w[static_cast<std::size_t>(i)] * half * k0 * k0 * std::sin(th) * f.real();
  }
  out.space_wave = scale * space;
  if (slab.is_air()) return out;
  out.waves = surface_waves(slab, k0);
  for (const SurfaceWave& wave : out.waves) {
    const double beta = wave.beta.real();
    const CD residue = surface_wave_residue(slab, k0, wave);
    // The pole just below the real axis: 1/(kt - beta + j0) = PV - j pi delta.
    const CD pole = -CD(0.0, kPi) * residue * beta * angle_integral(e, beta, wave.kind);
    out.surface_wave.push_back(scale * pole.real());
  }
  return out;
}

}  // namespace coupling
