// A lone element over the grounded slab: its spectral conductance in free space against the
// far-field power of its currents, the surface-wave share of a small element against the
// thin-slab closed form of a magnetic current on a grounded slab, and the surface wave's
// power from its residue against the power a slightly lossy slab absorbs around the pole.

#include <gtest/gtest.h>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>
#include <gsl/gsl_sf_bessel.h>

#include <cmath>
#include <complex>
#include <vector>

#include "coupling/displacement_coupling.hpp"
#include "coupling/edge_currents.hpp"
#include "coupling/edge_pair_model.hpp"
#include "coupling/grounded_slab.hpp"
#include "coupling/grounded_slab_element.hpp"
#include "coupling/radiated_conductance.hpp"

namespace {

using CD = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kLambda = 0.03;
const double kK0 = 2.0 * kPi / kLambda;

// An element normalised to the power its currents radiate (the power-consistent element):
// its own conductance is 1 by construction of the far-field integral.
coupling::ElementCoupling power_consistent(double length_wl, int npts) {
  const float l = static_cast<float>(length_wl * kLambda);
  coupling::ElementCoupling e;
  e.edges = coupling::sample_edges(l, l, npts, 0.0f, 1.0f, false);
  const float k = static_cast<float>(kK0);
  const double g = coupling::radiated_conductance(e.edges, k);
  e.q = static_cast<float>(std::sqrt(g));
  e.model = coupling::edge_current_model(e.edges, k, static_cast<float>(2.0 / std::sqrt(g)));
  return e;
}

TEST(SlabElement, FreeSpaceSpectralConductanceIsTheFarFieldPower) {
  for (double l : {0.1, 0.3, 0.5}) {
    for (int n : {1, 4, 10}) {
      const coupling::LoneElementPower p = coupling::lone_element_power(power_consistent(l, n), {1.0, 1e-3, 0.0}, kK0);
      // Two quadratures of one smooth integral (64 x 128 nodes, 48 x 96 nodes), and the
      // normalisation's float Q: 1e-6.
      EXPECT_NEAR(p.space_wave, 1.0, 1e-6) << l << " " << n;
      EXPECT_TRUE(p.surface_wave.empty());
    }
  }
}

// A small element (two in-phase y-directed edge currents 0.01 lambda apart) is a horizontal
// magnetic dipole on the ground plane. On a thin slab its TM0 surface wave takes the share
// (3 pi / 4) k0 h (1 - 1/eps_r) of the power, to first order in k0 h: the residue of TM0
// is j alpha with alpha = k0^2 h (eps_r - 1)/eps_r, the space wave is unchanged to first
// order, and P_sw / P_sp = 3 pi beta Im(residue) / (4 k0^2).
TEST(SlabElement, SurfaceWaveShareOfAMagneticDipoleIsTheThinSlabClosedForm) {
  const coupling::ElementCoupling dipole = power_consistent(0.01, 1);
  for (double eps : {2.2, 2.55, 10.2, 12.8}) {
    for (double h_wl : {0.0005, 0.001, 0.002}) {
      const double k0h = kK0 * h_wl * kLambda;
      const coupling::LoneElementPower p = coupling::lone_element_power(dipole, {eps, h_wl * kLambda, 0.0}, kK0);
      ASSERT_EQ(p.surface_wave.size(), 1u);
      const double ratio = p.surface_wave[0] / p.space_wave;
      const double closed = 0.75 * kPi * k0h * (1.0 - 1.0 / eps);
      // The next order is (k0 h) eps_r relative (the slab's electrical thickness sqrt(eps_r) k0 h, squared
      // over k0 h), and the dipole's 0.01 lambda length (k0 L)^2 = 4e-3.
      EXPECT_NEAR(ratio / closed, 1.0, 1.5 * k0h * eps + 4e-3) << "eps " << eps << " h " << h_wl;
    }
  }
}

// The mutual coupling of two magnetic dipoles through the surface wave: TM0 leaves a
// y-directed dipole with the pattern cos^2 alpha, so the pair's mutual surface-wave
// conductance over the lone one's is the ring average of cos^2 alpha cos(beta d.k^), in
// closed form J0(beta d) - J2(beta d) along x and J0(beta d) + J2(beta d) along y (Bessel
// functions from GSL). The dipole's 0.01 lambda extent moves both by (k1 L)^2: 2e-3 allowed.
TEST(SlabElement, MutualSurfaceWaveCouplingOfTwoDipolesIsTheBesselClosedForm) {
  const coupling::ElementCoupling dipole = power_consistent(0.01, 1);
  for (auto [eps, h_wl] : {std::pair{2.55, 0.06}, {12.8, 0.02}}) {
    const coupling::GroundedSlab s{eps, h_wl * kLambda, 0.0};
    const coupling::LoneElementPower self = coupling::lone_element_power(dipole, s, kK0);
    const double beta = self.waves[0].beta.real();
    for (double d_wl : {0.3, 0.5, 0.8, 1.7}) {
      const double d = d_wl * kLambda, x = beta * d;
      const auto along_x = coupling::pair_power(dipole, s, kK0, d, 0.0);
      const auto along_y = coupling::pair_power(dipole, s, kK0, 0.0, d);
      EXPECT_NEAR(along_x.surface_wave[0] / self.surface_wave[0], gsl_sf_bessel_J0(x) - gsl_sf_bessel_Jn(2, x), 2e-3)
          << eps << " " << d_wl;
      EXPECT_NEAR(along_y.surface_wave[0] / self.surface_wave[0], gsl_sf_bessel_J0(x) + gsl_sf_bessel_Jn(2, x), 2e-3)
          << eps << " " << d_wl;
    }
  }
}

// In air the pair's spectral conductance is the real part of the element model's own mutual
// entry (the near-field reaction of the sampled currents, single precision): 2e-6.
TEST(SlabElement, FreeSpaceMutualConductanceIsTheModelsEntry) {
  const coupling::ElementCoupling patch = power_consistent(0.3, 4);
  const std::vector<float> dx = {0.5f * static_cast<float>(kLambda), 0.0f, 0.35f * static_cast<float>(kLambda), 1.3f * static_cast<float>(kLambda)};
  const std::vector<float> dy = {0.0f, 0.5f * static_cast<float>(kLambda), 0.35f * static_cast<float>(kLambda), 0.7f * static_cast<float>(kLambda)};
  const std::vector<numeric::Complex> entry = coupling::mutual_at_displacements(patch, dx, dy, {});
  for (std::size_t i = 0; i < dx.size(); ++i) {
    const auto p = coupling::pair_power(patch, {1.0, 1e-3, 0.0}, kK0, dx[i], dy[i]);
    EXPECT_NEAR(p.space_wave, entry[i].re, 2e-6) << i;
  }
}

struct PoleWindow {
  const coupling::ElementCoupling* e;
  coupling::GroundedSlab slab;
  coupling::WaveKind kind;
};

// kt times the angle integral of Re(y F) of one wave kind, on the real axis.
double pole_integrand(double kt, void* p) {
  const PoleWindow& w = *static_cast<const PoleWindow*>(p);
  const coupling::SlabAdmittance y = coupling::slab_admittance(w.slab, kK0, kt);
  double sum = 0.0;
  const int n = 128;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * kPi * i / n, kx = kt * std::cos(a), ky = kt * std::sin(a);
    const auto f = coupling::reaction_density(coupling::pair_spectrum(*w.e, kx, ky, 0.0), kx, ky);
    sum += (w.kind == coupling::WaveKind::tm ? y.tm * f.tm : y.te * f.te).real();
  }
  return kt * sum * 2.0 * kPi / n;
}

// Power balance at the pole: with a loss tangent of 1e-6 the surface wave is absorbed by the
// slab, and the power absorbed in a window of +-0.02 k0 around beta (adaptive quadrature of
// the real axis) is the lossless surface wave's power from the residue. The background loss
// in the window and the Lorentzian's tails outside it are below 1e-4 of it.
TEST(SlabElement, SurfaceWavePowerIsWhatASlightlyLossySlabAbsorbsAroundThePole) {
  gsl_set_error_handler_off();  // failures come back as status codes, checked
  const coupling::ElementCoupling patch = power_consistent(0.3, 4);
  for (auto [eps, h_wl] : {std::pair{2.55, 0.06}, {12.8, 0.02}, {10.2, 0.1}}) {
    const coupling::GroundedSlab lossless{eps, h_wl * kLambda, 0.0};
    const coupling::LoneElementPower p = coupling::lone_element_power(patch, lossless, kK0);
    gsl_integration_workspace* ws = gsl_integration_workspace_alloc(4000);
    const coupling::GroundedSlab lossy{eps, h_wl * kLambda, 1e-6};
    const std::vector<coupling::SurfaceWave> lossy_waves = coupling::surface_waves(lossy, kK0);
    for (std::size_t i = 0; i < p.waves.size(); ++i) {
      PoleWindow win{&patch, lossy, p.waves[i].kind};
      const double beta = lossy_waves[i].beta.real(), width = -lossy_waves[i].beta.imag();
      double pts[7] = {std::max(kK0 * 1.000001, beta - 0.02 * kK0), beta - 100 * width, beta - 10 * width, beta,
                       beta + 10 * width, beta + 100 * width, beta + 0.02 * kK0};
      gsl_function f{&pole_integrand, &win};
      double result = 0, err = 0;
      ASSERT_EQ(gsl_integration_qagp(&f, pts, 7, 0.0, 1e-7, 4000, ws, &result, &err), GSL_SUCCESS);
      const double absorbed = coupling::spectral_entry_scale(patch) / (4.0 * kPi * kPi) * result;
      EXPECT_NEAR(absorbed / p.surface_wave[i], 1.0, 2e-4) << coupling::wave_name(p.waves[i].kind, p.waves[i].order);
      EXPECT_GT(p.surface_wave[i], 0.0);
    }
    gsl_integration_workspace_free(ws);
  }
}

}  // namespace
