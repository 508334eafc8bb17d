// The infinite array on a grounded slab checked against physics: in air it is the free-space
// infinite array; its active conductance is the power the propagating Floquet modes carry;
// it is blind (|Gamma| = 1) where a Floquet mode meets the slab's surface wave, on the
// circle |k_s + G| = beta of the lattice, and passive (|Gamma| <= 1) elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "array/infinite_array.hpp"
#include "array/infinite_array_slab.hpp"
#include "coupling/grounded_slab.hpp"
#include "numeric/constants.hpp"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr float kFile = 10.0f;
const double kLambda = numeric::kLightSpeed / kFile;

array::InfiniteArraySlabInput on_slab(double dx_wl, double dy_wl, double length_wl, coupling::GroundedSlab slab) {
  array::InfiniteArraySlabInput in;
  in.array.element.length_m = static_cast<float>(length_wl * kLambda);
  in.array.element.width_m = in.array.element.length_m;
  in.array.element.npts = 4;
  in.array.element.ratio = 1.0f;
  in.array.f_file_ghz = kFile;
  in.array.lattice = {dx_wl * kLambda, dy_wl * kLambda, 0.0};
  in.slab = slab;
  return in;
}

coupling::GroundedSlab slab(double eps, double h_wl, double loss = 0.0) { return {eps, h_wl * kLambda, loss}; }

std::vector<array::ScanAngle> cut(double from, double to, double step, float phi = 0.0f) {
  std::vector<array::ScanAngle> out;
  for (double t = from; t <= to + 1e-9; t += step) out.push_back({static_cast<float>(t), phi});
  return out;
}

double u_of(const array::ScanAngle& s) { return std::sin(s.theta_deg * kDeg) * std::cos(s.phi_deg * kDeg); }
double v_of(const array::ScanAngle& s) { return std::sin(s.theta_deg * kDeg) * std::sin(s.phi_deg * kDeg); }

// In air the array on the slab is the free-space infinite array: the susceptance the same
// bits, the conductance the Floquet modes' power, which the free-space lattice sum meets to
// 1e-5 wherever the nearest mode is 0.13 from the unit circle (its window's accuracy); the
// slab's change is nothing. As eps_r - 1 falls from 1e-3 to 1e-4 the difference from air
// falls tenfold (to 10 % of that step: the slab acts to first order in eps_r - 1), to below
// 3e-5 of the conductance.
TEST(InfiniteArraySlab, InAirIsTheFreeSpaceInfiniteArray) {
  for (double d : {0.5, 0.7}) {
    const auto air = array::InfiniteArraySlab::prepare(on_slab(d, d, 0.3, slab(1.0, 0.02)));
    const std::vector<array::ScanAngle> scans = {{0, 0}, {20, 0}, {35, 45}, {50, 90}, {60, 30}};
    const auto s = air.scan(scans);
    const auto free = air.free_space().scan(scans);
    EXPECT_NEAR(air.reference().re, air.free_space().self_admittance().re, 1e-6);  // the radiated self term
    std::vector<double> last(scans.size(), 0.0);
    for (double excess : {1e-3, 1e-4}) {
      const auto near_air = array::InfiniteArraySlab::prepare(on_slab(d, d, 0.3, slab(1.0 + excess, 0.02)));
      const auto t = near_air.scan(scans);
      for (std::size_t i = 0; i < scans.size(); ++i) {
        if (free.points[i].onset_distance < 0.13f) continue;
        const double diff = std::abs(std::complex<double>(t.scan.points[i].admittance.re - s.scan.points[i].admittance.re,
                                                          t.scan.points[i].admittance.im - s.scan.points[i].admittance.im));
        if (excess < 1e-3) EXPECT_NEAR(diff / last[i], 0.1, 0.01) << d << " " << i;
        last[i] = diff;
      }
    }
    for (std::size_t i = 0; i < scans.size(); ++i) {
      if (free.points[i].onset_distance < 0.13f) continue;
      EXPECT_EQ(s.scan.points[i].admittance.im, free.points[i].admittance.im);
      EXPECT_NEAR(s.scan.points[i].admittance.re, free.points[i].admittance.re, 1e-5) << d << " " << i;
      EXPECT_LT(last[i], 3e-5);  // at eps_r - 1 = 1e-4: 1e-5 at 3e-5, by the linear approach
    }
  }
}

struct BlindCase {
  double eps, h_wl, length_wl, dx_wl, dy_wl;
};
// Two slabs (PTFE 2.55 at 0.06 lambda, GaAs 12.8 at 0.02 lambda, patches of about half a
// wavelength in the dielectric... as the model's edges allow) on two lattices each.
const std::vector<BlindCase> kBlind = {
    {2.55, 0.06, 0.30, 0.5, 0.5}, {2.55, 0.06, 0.30, 0.6, 0.5},
    {12.8, 0.02, 0.15, 0.5, 0.5}, {12.8, 0.02, 0.15, 0.6, 0.4},
};

// Scanned in the E-plane (phi = 0) the Floquet mode (-1, 0) sits at u - lambda/dx and meets
// TM0 where lambda/dx - u = beta/k0: sin theta_b = lambda/dx - beta/k0 (no other mode comes
// within beta/k0 of the origin on these lattices before it). There |Gamma| reaches 1; its
// peak lies within 0.5 degree of theta_b (it sits on the pole: within the 0.01 degree grid).
TEST(InfiniteArraySlab, BlindWhereAFloquetModeMeetsTheSurfaceWave) {
  for (const BlindCase& c : kBlind) {
    const auto a = array::InfiniteArraySlab::prepare(on_slab(c.dx_wl, c.dy_wl, c.length_wl, slab(c.eps, c.h_wl)));
    ASSERT_EQ(a.surface_waves().size(), 1u);
    const double beta = a.surface_waves()[0].beta.real() * kLambda / (2.0 * kPi);
    const double theta_b = std::asin(1.0 / c.dx_wl - beta) / kDeg;
    const std::vector<array::ScanAngle> scans = cut(theta_b - 2.0, std::min(89.9, theta_b + 2.0), 0.01);
    const auto s = a.scan(scans);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < scans.size(); ++i)
      if (numeric::modulus(s.scan.points[i].gamma) > numeric::modulus(s.scan.points[peak].gamma)) peak = i;
    EXPECT_NEAR(scans[peak].theta_deg, theta_b, 0.5) << c.eps << " " << c.dx_wl;
    EXPECT_GT(numeric::modulus(s.scan.points[peak].gamma), 0.999f) << c.eps << " " << c.dx_wl;
    EXPECT_LT(s.blindness_distance[peak], 2e-4f);  // 0.01 degree of u
    // Away from it the array radiates again: 2 degrees off |Gamma| is below 0.99.
    EXPECT_LT(numeric::modulus(s.scan.points[0].gamma), 0.99f);
  }
}

// On a lossless slab the active conductance is the power the propagating Floquet modes carry
// into the space wave, never negative, so |Gamma| <= 1 against the (real) lone element's
// conductance over the whole visible disk (a 31 x 31 grid).
TEST(InfiniteArraySlab, PassiveOverTheDisk) {
  for (const BlindCase& c : {kBlind[1], kBlind[2]}) {
    const auto a = array::InfiniteArraySlab::prepare(on_slab(c.dx_wl, c.dy_wl, c.length_wl, slab(c.eps, c.h_wl)));
    std::vector<array::ScanAngle> scans;
    for (int i = 0; i < 31; ++i) {
      for (int j = 0; j < 31; ++j) {
        const double u = -1 + i / 15.0, v = -1 + j / 15.0, r = std::hypot(u, v);
        if (r > 0.999) continue;
        scans.push_back({static_cast<float>(std::asin(r) / kDeg), static_cast<float>(std::atan2(v, u) / kDeg)});
      }
    }
    const auto s = a.scan(scans);
    for (std::size_t i = 0; i < scans.size(); ++i) {
      const double g = a.floquet_conductance(u_of(scans[i]), v_of(scans[i]));
      EXPECT_GE(g, 0.0);
      // Float admittances: 1e-6 relative.
      EXPECT_NEAR(s.scan.points[i].admittance.re, g, 1e-6 * std::max(1.0, std::abs(g)));
      EXPECT_LE(numeric::modulus(s.scan.points[i].gamma), 1.0f + 1e-6f);
    }
  }
}

// The Floquet sum's reach: doubling it from 120 k0 changes the active admittance by less
// than 1e-3 of the lone element's conductance (the taper's smoothing of the mutual terms
// falls as 1/reach^2: measured 1.2e-3 from 60 to 120, 3e-4 from 120 to 240 on GaAs).
TEST(InfiniteArraySlab, FloquetSumHasConverged) {
  for (const BlindCase& c : {kBlind[0], kBlind[3]}) {
    auto in = on_slab(c.dx_wl, c.dy_wl, c.length_wl, slab(c.eps, c.h_wl));
    const auto a = array::InfiniteArraySlab::prepare(in);
    in.spectral_reach = 240.0;
    const auto b = array::InfiniteArraySlab::prepare(in);
    const std::vector<array::ScanAngle> scans = {{0, 0}, {30, 0}, {30, 90}, {50, 45}};
    const auto sa = a.scan(scans), sb = b.scan(scans);
    for (std::size_t i = 0; i < scans.size(); ++i) {
      EXPECT_LT(std::abs(std::complex<double>(sa.scan.points[i].admittance.re - sb.scan.points[i].admittance.re,
                                              sa.scan.points[i].admittance.im - sb.scan.points[i].admittance.im)),
                1e-3 * a.reference().re);
    }
  }
}

// The surface-wave circles of a square lattice at 0.6 lambda: centres -(p, q)/0.6, radius
// beta/k0; those crossing the unit disk are the four nearest (|c| = 1.667 < 1 + beta/k0)
// and not the diagonal ones (|c| = 2.357 > 1 + beta/k0).
TEST(InfiniteArraySlab, SurfaceWaveCirclesBesideTheGratingLobeCircles) {
  const auto a = array::InfiniteArraySlab::prepare(on_slab(0.6, 0.6, 0.3, slab(2.55, 0.06)));
  const auto circles = array::surface_wave_circles(a.free_space().lattice(), kLambda, a.surface_waves());
  ASSERT_EQ(circles.size(), 4u);
  const double r = a.surface_waves()[0].beta.real() * kLambda / (2.0 * kPi);
  for (const auto& c : circles) {
    EXPECT_NEAR(std::hypot(c.u, c.v), 1.0 / 0.6, 1e-12);
    EXPECT_NEAR(c.radius, r, 1e-12);
    EXPECT_EQ(std::abs(c.p) + std::abs(c.q), 1);
  }
  EXPECT_EQ(array::onset_circle_centres(a.free_space().lattice(), kLambda).size(), 4u);  // the grating lobes' circles alike
}

// A lossy slab moves the pole off the real axis: the blindness is softened (|Gamma| below 1
// at the blind angle, less with more loss) and the array stays passive, the slab's loss being
// a conductance of its own in the evanescent spectrum.
TEST(InfiniteArraySlab, LossSoftensTheBlindness) {
  const BlindCase& c = kBlind[1];
  double last = 1.0;
  for (double loss : {0.002, 0.02}) {
    const auto a = array::InfiniteArraySlab::prepare(on_slab(c.dx_wl, c.dy_wl, c.length_wl, slab(c.eps, c.h_wl, loss)));
    const double beta = a.surface_waves()[0].beta.real() * kLambda / (2.0 * kPi);
    const double theta_b = std::asin(1.0 / c.dx_wl - beta) / kDeg;
    const std::vector<array::ScanAngle> scans = cut(theta_b - 1.0, theta_b + 1.0, 0.01);
    const auto s = a.scan(scans);
    double most = 0.0;
    for (std::size_t i = 0; i < scans.size(); ++i) {
      const double g = numeric::modulus(s.scan.points[i].gamma);
      most = std::max(most, g);
      EXPECT_GE(s.scan.points[i].admittance.re, a.floquet_conductance(u_of(scans[i]), 0.0) * (1 - 1e-6));
    }
    EXPECT_LT(most, last) << loss;
    EXPECT_LT(most, 0.999) << loss;
    last = most;
  }
}

TEST(InfiniteArraySlab, RefusesASlabThatIsNoPatchSubstrate) {
  EXPECT_THROW(array::InfiniteArraySlab::prepare(on_slab(0.5, 0.5, 0.3, slab(12.8, 0.1))), std::invalid_argument);
  EXPECT_THROW(array::InfiniteArraySlab::prepare(on_slab(0.5, 0.5, 0.3, slab(0.5, 0.01))), std::invalid_argument);
  auto in = on_slab(0.5, 0.5, 0.3, slab(2.55, 0.06));
  in.spectral_reach = 2.0;
  EXPECT_THROW(array::InfiniteArraySlab::prepare(in), std::invalid_argument);
}

}  // namespace
