#include "coupling/grounded_slab_element.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <memory>
#include <mutex>

#include "numeric/constants.hpp"
#include "numeric/gauss_legendre.hpp"
#include "numeric/parallel.hpp"

namespace coupling {
namespace {

using CD = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr int kThetaNodes = 64, kAngleNodes = 128;

// The largest distance between two of the element's edge points.
double element_diameter_m(const ElementCoupling& e) {
  double most = 0.0;
  for (const numeric::Vec3& p : e.edges.point)
    for (const numeric::Vec3& q : e.edges.point) most = std::max(most, std::hypot(double(p[0] - q[0]), double(p[1] - q[1])));
  return most;
}

double sinc(double x) { return std::fabs(x) < 1e-8 ? 1.0 - x * x / 6.0 : std::sin(x) / x; }

CD as_cd(const numeric::Complex& c) { return {c.re, c.im}; }

// The integral over the spectral angle of F_kind e^{-j k.d} at radius kt (trapezoidal: the
// integrand is a trigonometric polynomial of degree up to kt times the element's diameter
// and the displacement, and the rule has more nodes than that).
CD angle_integral(const ElementCoupling& e, double kt, WaveKind kind, double dx, double dy) {
  const double reach = kt * (element_diameter_m(e) + std::hypot(dx, dy));
  const int nodes = std::max(kAngleNodes, 2 * static_cast<int>(std::ceil(reach)) + 32);
  CD sum = 0.0;
  const double step = 2.0 * kPi / nodes;
  for (int i = 0; i < nodes; ++i) {
    const double a = step * i, kx = kt * std::cos(a), ky = kt * std::sin(a);
    const ReactionDensity f = reaction_density(pair_spectrum(e, kx, ky, 0.0), kx, ky);
    sum += (kind == WaveKind::te ? f.te : f.tm) * std::polar(1.0, -(kx * dx + ky * dy));
  }
  return sum * step;
}

// The same for both kinds at once (one spectrum per node), each sum bit for bit the one
// angle_integral gives.
struct BothKinds {
  CD te, tm;
};
BothKinds angle_integrals(const ElementCoupling& e, double kt, double dx, double dy) {
  const double reach = kt * (element_diameter_m(e) + std::hypot(dx, dy));
  const int nodes = std::max(kAngleNodes, 2 * static_cast<int>(std::ceil(reach)) + 32);
  BothKinds sum{0.0, 0.0};
  const double step = 2.0 * kPi / nodes;
  for (int i = 0; i < nodes; ++i) {
    const double a = step * i, kx = kt * std::cos(a), ky = kt * std::sin(a);
    const ReactionDensity f = reaction_density(pair_spectrum(e, kx, ky, 0.0), kx, ky);
    const CD phase = std::polar(1.0, -(kx * dx + ky * dy));
    sum.te += f.te * phase;
    sum.tm += f.tm * phase;
  }
  return {sum.te * step, sum.tm * step};
}

// kt times the angle integral of Im((y_slab - y_air) F) at radius kt, times (kt - pole)
// when a pole is divided out.
struct RadialSusceptance {
  const ElementCoupling* element;
  GroundedSlab slab;
  double k0, smear, pole, reach, diameter;
  bool divided;
};
double radial_susceptance(double kt, void* p) {
  const RadialSusceptance& r = *static_cast<const RadialSusceptance*>(p);
  const SlabAdmittance ys = slab_admittance(r.slab, r.k0, kt), ya = air_admittance(r.k0, kt);
  const double smear = kt < r.k0 ? 0.0 : r.smear;
  // The density is a trigonometric polynomial in the angle of degree up to kt times the
  // element's diameter: the trapezoidal rule with more nodes than that is exact.
  const int nodes = std::max(kAngleNodes, 2 * static_cast<int>(std::ceil(kt * r.diameter)) + 32);
  CD sum = 0.0;
  const double step = 2.0 * kPi / nodes;
  for (int i = 0; i < nodes; ++i) {
    const double a = step * i, kx = kt * std::cos(a), ky = kt * std::sin(a);
    const ReactionDensity f = reaction_density(pair_spectrum(*r.element, kx, ky, smear), kx, ky);
    sum += (ys.te - ya.te) * f.te + (ys.tm - ya.tm) * f.tm;
  }
  const double value = spectral_taper(kt, r.k0, r.reach) * kt * (sum * step).imag();
  return r.divided ? value * (kt - r.pole) : value;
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
  // At kt = 0 any direction serves: there y_TE = y_TM and the two densities add to S_r . S_s.
  const double cx = kt > 0.0 ? kx / kt : 1.0, cy = kt > 0.0 ? ky / kt : 0.0;  // k^; z^ x k^ = (-cy, cx)
  const PlaneSpectrum& r = s.receiving_at_minus_k;
  const PlaneSpectrum& q = s.source_at_k;
  return {(r.x * cx + r.y * cy) * (cx * q.x + cy * q.y), (-r.x * cy + r.y * cx) * (-cy * q.x + cx * q.y)};
}

double spectral_entry_scale(const ElementCoupling& e) {
  const double eta0 = 1.0 / (static_cast<double>(numeric::kLightSpeed) * static_cast<double>(numeric::kEpsilon0));
  return 1.0 / (2.0 * eta0 * static_cast<double>(e.q));
}

double spectral_taper(double kt, double k0, double reach) {
  if (kt < k0) return 1.0;
  const double x = 4.0 * kt / reach;
  return std::exp(-x * x);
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
  return pair_power(e, slab, k0, 0.0, 0.0);
}

LoneElementPower pair_power(const ElementCoupling& e, const GroundedSlab& slab, double k0, double dx, double dy) {
  require_valid_slab(slab);
  if (slab.loss_tangent != 0.0)
    throw std::invalid_argument("The elements' power split is for a lossless slab (loss tangent " +
                                std::to_string(slab.loss_tangent) + ")");
  LoneElementPower out;
  const double scale = spectral_entry_scale(e) / (4.0 * kPi * kPi);
  // Space wave: kt = k0 sin theta, kt dkt = k0^2 sin theta cos theta dtheta; the TM
  // admittance's 1/cos theta is taken into the admittances times cos theta.
  std::vector<double> x, w;
  numeric::gauss_legendre(kThetaNodes, x, w);
  const double half = kPi / 4.0;
  // The nodes' terms on the threads, summed in their order (the same bits on any count).
  std::vector<double> term(kThetaNodes, 0.0);
  numeric::run_parts(kThetaNodes, 0, [&](std::size_t i) {
    const double th = half * (1.0 + x[i]);
    const double kt = k0 * std::sin(th), ct = std::cos(th);
    const SlabAdmittance y = slab.is_air() ? air_admittance(k0, kt) : slab_admittance(slab, k0, kt);
    const BothKinds a = angle_integrals(e, kt, dx, dy);
    const CD f = y.te * ct * a.te + y.tm * ct * a.tm;
    term[i] = w[i] * half * k0 * k0 * std::sin(th) * f.real();
  });
  double space = 0.0;
  for (double t : term) space += t;
  out.space_wave = scale * space;
  if (slab.is_air()) return out;
  out.waves = surface_waves(slab, k0);
  for (const SurfaceWave& wave : out.waves) {
    const double beta = wave.beta.real();
    const CD residue = surface_wave_residue(slab, k0, wave);
    // The pole just below the real axis: 1/(kt - beta + j0) = PV - j pi delta.
    const CD pole = -CD(0.0, kPi) * residue * beta * angle_integral(e, beta, wave.kind, dx, dy);
    out.surface_wave.push_back(scale * pole.real());
  }
  return out;
}

}  // namespace coupling

namespace coupling {

double lone_element_slab_susceptance(const ElementCoupling& e, const GroundedSlab& slab, double k0, double reach,
                                     double smear_m) {
  require_valid_slab(slab);
  if (slab.loss_tangent != 0.0) throw std::invalid_argument("The lone element's susceptance is for a lossless slab");
  if (slab.is_air()) return 0.0;
  const std::vector<SurfaceWave> waves = surface_waves(slab, k0);
  if (waves.size() != 1)
    throw std::invalid_argument("The lone element's susceptance is for a patch substrate guiding TM0 alone");
  const double beta = waves[0].beta.real();
  // GSL reports failures by status codes, checked below, rather than aborting the process;
  // set once for the process (every use of GSL here checks its status), so that threads
  // integrating at once never see the handler swapped under them.
  static std::once_flag status_codes;
  std::call_once(status_codes, [] { gsl_set_error_handler_off(); });
  std::unique_ptr<gsl_integration_workspace, void (*)(gsl_integration_workspace*)> ws(
      gsl_integration_workspace_alloc(4000), gsl_integration_workspace_free);
  RadialSusceptance plain{&e, slab, k0, smear_m, beta, reach * k0, element_diameter_m(e), false}, divided = plain;
  divided.divided = true;
  gsl_function f{&radial_susceptance, &plain}, g{&radial_susceptance, &divided};
  // Relative accuracy 1e-7 on each piece; the pieces meet at k0, between k0 and beta, and
  // as far beyond beta as that on the other side.
  const double a = 0.5 * (k0 + beta), b = 2.0 * beta - a, top = std::max(reach * k0, 2.0 * b);
  double parts[4] = {}, err = 0.0;
  // And 1e-9 absolute in the entries' units, for a slab so near air that the change is nothing.
  const double scale = spectral_entry_scale(e) / (4.0 * kPi * kPi), tiny = 1e-9 / scale;
  int status = gsl_integration_qags(&f, 0.0, k0, tiny, 1e-7, 4000, ws.get(), &parts[0], &err);
  // A wave bound so weakly (a slab of eps_r within about 1e-6 of air) that its pole all but
  // touches k0: the interval k0 .. b is too short to matter (its share is of the order of
  // the square root of its width) and too short to split.
  if (beta - k0 > 1e-8 * k0) {
    status |= gsl_integration_qags(&f, k0, a, tiny, 1e-7, 4000, ws.get(), &parts[1], &err);
    status |= gsl_integration_qawc(&g, a, b, beta, tiny, 1e-7, 4000, ws.get(), &parts[2], &err);
  }
  status |= gsl_integration_qags(&f, b, top, tiny, 1e-7, 4000, ws.get(), &parts[3], &err);
  if (status != GSL_SUCCESS)
    throw std::runtime_error("The lone element's susceptance on the substrate did not converge (GSL status " +
                             std::to_string(status) + ")");
  return scale * (parts[0] + parts[1] + parts[2] + parts[3]);
}

}  // namespace coupling
