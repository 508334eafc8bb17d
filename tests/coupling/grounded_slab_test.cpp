// The grounded slab's surface waves checked against the dispersion equations written out
// here in their textbook forms, the cut-off thicknesses in closed form and the thin-slab
// limit of TM0; its spectral admittance against the transmission-line formula.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "coupling/grounded_slab.hpp"

namespace {

using CD = std::complex<double>;
using coupling::GroundedSlab;
using coupling::WaveKind;
constexpr double kPi = 3.141592653589793;
constexpr double kLambda = 0.03;  // metres (10 GHz)
const double kK0 = 2.0 * kPi / kLambda;

// eps alpha - k_c tan(k_c h) (TM) and alpha + k_c cot(k_c h) (TE), over k0 to make them
// dimensionless; complex so that a lossy slab's roots are checked too.
CD dispersion_residual(const GroundedSlab& s, const coupling::SurfaceWave& w) {
  const CD eps(s.permittivity, -s.permittivity * s.loss_tangent);
  const CD kc = std::sqrt(eps * kK0 * kK0 - w.beta * w.beta);
  const CD alpha = std::sqrt(w.beta * w.beta - kK0 * kK0);
  const CD t = std::tan(kc * s.thickness_m);
  return (w.kind == WaveKind::tm ? eps * alpha - kc * t : alpha + kc / t) / kK0;
}

struct SlabCase {
  double eps, h_wl;
  int tm, te;  // modes guided, from the cut-off closed forms worked out by hand
};

// TE1 at h = 0.25/sqrt(eps - 1), TM1 at 0.5/sqrt(eps - 1), TE3 at 0.75/sqrt(eps - 1) wavelengths.
const std::vector<SlabCase> kSlabs = {
    {2.55, 0.02, 1, 0},  {2.55, 0.06, 1, 0},  {2.55, 0.19, 1, 0},   // TE1 at 0.2008
    {2.55, 0.21, 1, 1},  {2.55, 0.45, 2, 1},  {2.55, 0.65, 2, 2},   // TM1 0.4016, TE3 0.6024
    {12.8, 0.02, 1, 0},  {12.8, 0.08, 1, 1},  {10.2, 0.10, 1, 1},   // TE1 at 0.0728 and 0.0824
    {10.2, 0.17, 2, 1},  {4.0, 0.3, 2, 1},    {1.05, 0.5, 1, 0},    // TM1 0.1648, 0.2887; TE1 1.118
};

TEST(GroundedSlab, SurfaceWavesSolveTheDispersionEquationsAndCountAsTheCutOffsSay) {
  for (const SlabCase& c : kSlabs) {
    for (double loss : {0.0, 0.002, 0.02}) {
      const GroundedSlab s{c.eps, c.h_wl * kLambda, loss};
      const std::vector<coupling::SurfaceWave> waves = coupling::surface_waves(s, kK0);
      int tm = 0, te = 0;
      for (const auto& w : waves) {
        (w.kind == WaveKind::tm ? tm : te)++;
        // Roots to near double precision: the equation's terms are of order sqrt(eps).
        EXPECT_LT(std::abs(dispersion_residual(s, w)), 1e-9) << coupling::wave_name(w.kind, w.order) << " eps " << c.eps;
        EXPECT_GT(w.beta.real(), kK0);
        EXPECT_LT(w.beta.real(), std::sqrt(c.eps) * kK0);
        if (loss == 0.0) EXPECT_EQ(w.beta.imag(), 0.0);
        else EXPECT_LT(w.beta.imag(), 0.0);  // decays along the slab
      }
      EXPECT_EQ(tm, c.tm) << "eps " << c.eps << " h " << c.h_wl;
      EXPECT_EQ(te, c.te) << "eps " << c.eps << " h " << c.h_wl;
    }
  }
}

TEST(GroundedSlab, CutOffThicknessesAreTheClosedForms) {
  for (double eps : {2.2, 2.55, 10.2, 12.8}) {
    const double q = kLambda / (4.0 * std::sqrt(eps - 1.0));
    EXPECT_NEAR(coupling::cutoff_thickness_m(WaveKind::te, 1, eps, kLambda), q, 1e-15);
    EXPECT_NEAR(coupling::cutoff_thickness_m(WaveKind::tm, 1, eps, kLambda), 2 * q, 1e-15);
    EXPECT_NEAR(coupling::cutoff_thickness_m(WaveKind::te, 3, eps, kLambda), 3 * q, 1e-15);
    EXPECT_EQ(coupling::cutoff_thickness_m(WaveKind::tm, 0, eps, kLambda), 0.0);
    // A mode is guided just above its cut-off (beta just above k0) and not just below.
    for (auto [kind, order] : {std::pair{WaveKind::te, 1}, {WaveKind::tm, 1}, {WaveKind::te, 3}}) {
      const double hc = coupling::cutoff_thickness_m(kind, order, eps, kLambda);
      auto has = [&](double h) {
        for (const auto& w : coupling::surface_waves({eps, h, 0.0}, kK0))
          if (w.kind == kind && w.order == order) return w.beta.real() / kK0;
        return 0.0;
      };
      EXPECT_EQ(has(hc * (1 - 1e-4)), 0.0);
      const double b = has(hc * (1 + 1e-4));
      EXPECT_GT(b, 1.0);
      // alpha grows linearly from the cut-off, beta - k0 as its square: (1e-4 V)^2 ~ 1e-7 eps.
      EXPECT_LT(b, 1.0 + 1e-5);
    }
  }
  EXPECT_THROW(coupling::cutoff_thickness_m(WaveKind::te, 2, 2.55, kLambda), std::invalid_argument);
}

// Thin slab: eps alpha = k_c tan(k_c h) ~ k_c^2 h gives alpha ~ k0^2 h (eps - 1)/eps, so
// beta/k0 = sqrt(1 + (k0 h (eps - 1)/eps)^2); the next term is of relative order (k0 h)^2 eps.
TEST(GroundedSlab, ThinSlabTm0FollowsItsClosedForm) {
  for (double eps : {2.2, 2.55, 10.2, 12.8}) {
    for (double h_wl : {0.001, 0.003, 0.01}) {
      const double k0h = kK0 * h_wl * kLambda;
      const auto waves = coupling::surface_waves({eps, h_wl * kLambda, 0.0}, kK0);
      ASSERT_EQ(waves.size(), 1u);
      const double alpha = std::sqrt(waves[0].beta.real() * waves[0].beta.real() - kK0 * kK0);
      const double thin = kK0 * k0h * (eps - 1.0) / eps;
      EXPECT_NEAR(alpha / thin, 1.0, 2.0 * k0h * k0h * eps) << eps << " " << h_wl;
    }
  }
}

// The admittance against y1 (y0 + j y1 tan(k_z1 h)) / (y1 + j y0 tan(k_z1 h)) with the
// layers' admittances of each wave, at points of the spectral plane away from the poles.
TEST(GroundedSlab, AdmittanceIsTheTransmissionLineInputAdmittance) {
  const GroundedSlab s{4.0, 0.05 * kLambda, 0.01};
  const CD j(0, 1);
  for (CD kt : {CD(0.3 * kK0, 0), CD(0.99 * kK0, 0), CD(1.5 * kK0, -0.1 * kK0), CD(3.0 * kK0, 0), CD(40.0 * kK0, 0)}) {
    const CD eps(4.0, -0.04);
    CD kz0 = std::sqrt(kK0 * kK0 - kt * kt), kz1 = std::sqrt(eps * kK0 * kK0 - kt * kt);
    if (kz0.imag() > 0) kz0 = -kz0;
    const CD t = std::tan(kz1 * s.thickness_m);
    auto line = [&](CD y0, CD y1) { return y1 * (y0 + j * y1 * t) / (y1 + j * y0 * t); };
    const coupling::SlabAdmittance y = coupling::slab_admittance(s, kK0, kt);
    EXPECT_LT(std::abs(y.tm / line(kK0 / kz0, eps * kK0 / kz1) - 1.0), 1e-12);
    EXPECT_LT(std::abs(y.te / line(kz0 / kK0, kz1 / kK0) - 1.0), 1e-12);
  }
  // Air for a slab of eps 1: the free half space.
  const GroundedSlab air{1.0, 0.05 * kLambda, 0.0};
  for (double u : {0.2, 0.9, 1.3, 5.0}) {
    const auto y = coupling::slab_admittance(air, kK0, u * kK0), y0 = coupling::air_admittance(kK0, u * kK0);
    EXPECT_LT(std::abs(y.tm - y0.tm), 1e-12 * std::abs(y0.tm));
    EXPECT_LT(std::abs(y.te - y0.te), 1e-12 * std::abs(y0.te));
  }
}

// The residue against the admittance approached along the real axis: (kt - beta) y(kt).
TEST(GroundedSlab, ResidueIsTheAdmittanceNearItsPole) {
  const GroundedSlab s{10.2, 0.1 * kLambda, 0.0};
  for (const auto& w : coupling::surface_waves(s, kK0)) {
    const CD r = coupling::surface_wave_residue(s, kK0, w);
    const double d = 1e-7 * w.beta.real();
    const auto y = coupling::slab_admittance(s, kK0, w.beta + d);
    const CD near = (w.kind == WaveKind::tm ? y.tm : y.te) * d;
    EXPECT_LT(std::abs(near / r - 1.0), 1e-5) << coupling::wave_name(w.kind, w.order);  // O(d) of the pole's neighbourhood
    EXPECT_GT(r.imag(), 0.0);  // lossless: the sign with which the pole's half residue carries power away
  }
}

TEST(GroundedSlab, RefusesSlabsThatAreNotSubstrates) {
  EXPECT_THROW(coupling::require_valid_slab({0.9, 0.001, 0.0}), std::invalid_argument);
  EXPECT_THROW(coupling::require_valid_slab({2.2, 0.0, 0.0}), std::invalid_argument);
  EXPECT_THROW(coupling::require_valid_slab({2.2, -1.0, 0.0}), std::invalid_argument);
  EXPECT_THROW(coupling::require_valid_slab({2.2, 0.001, -0.1}), std::invalid_argument);
  EXPECT_THROW(coupling::require_valid_slab({2.2, 0.001, 1.0}), std::invalid_argument);
  EXPECT_THROW(coupling::require_valid_slab({NAN, 0.001, 0.0}), std::invalid_argument);
  EXPECT_NO_THROW(coupling::require_patch_substrate({2.55, 0.06 * kLambda, 0.001}, kLambda));
  // A quarter of the wavelength in the dielectric: 0.0699 lambda0 at eps 12.8.
  EXPECT_NO_THROW(coupling::require_patch_substrate({12.8, 0.069 * kLambda, 0.0}, kLambda));
  try {
    coupling::require_patch_substrate({12.8, 0.071 * kLambda, 0.0}, kLambda);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("no longer a patch substrate"), std::string::npos);
  }
}

}  // namespace
