// Power balance at the ports and realized gain: the accepted share 1 - sum|b|^2/sum|a|^2
// against the 2 x 2 network worked by hand (delivered over available power), against
// 1 - |Gamma|^2 of an array whose every element sees the same active reflection (a
// periodic network, where the uniform excitation is an eigenvector), against the mean of
// 1 - |Gamma_n|^2 of a filled patch array, and within [0, 1] on passive networks.
#include "array/port_power.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "analysis_fixtures.hpp"
#include "array/active_reflection.hpp"
#include "array/beam_figures.hpp"
#include "array/excitation.hpp"
#include "patch_array_fixtures.hpp"

namespace {

using analysis_fixtures::kPi;
using analysis_fixtures::to_std;
using C = std::complex<double>;

numeric::Complex cf(C z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }

// The coupled currents of `excitation` through the network's kept factors.
std::vector<numeric::Complex> solve(const array::CoupledNetwork& net, const std::vector<numeric::Complex>& b) {
  std::vector<numeric::Complex> x(b.size());
  array::solve_coupled(net.matrix(), b, x);
  return x;
}

TEST(PortPower, TwoElementShareIsDeliveredOverAvailablePower) {
  // [[2, m], [m, 2]] x = b: each source (admittance 1, short-circuit current b_n) has
  // available power |b_n|^2/4 in these units; element n takes Re(conj(x_n) I_n) with the
  // network's current I_n = b_n - x_n. Worked with Cramer's rule in double.
  const C m(0.3, -0.4);
  const array::CoupledNetwork net = analysis_fixtures::network_of(2, [&](int, int) { return cf(m); });
  const struct {
    const char* name;
    C b1, b2;
  } cases[] = {{"in phase", 1.0, 1.0}, {"anti-phase", 1.0, -1.0}, {"one driven", 1.0, 0.0},
               {"unequal", C(0.6, 0.3), C(0.0, -0.2)}};
  for (const auto& c : cases) {
    const C det = 4.0 - m * m;
    const C x1 = (2.0 * c.b1 - m * c.b2) / det, x2 = (2.0 * c.b2 - m * c.b1) / det;
    const double delivered = (std::conj(x1) * (c.b1 - x1)).real() + (std::conj(x2) * (c.b2 - x2)).real();
    const double available = (std::norm(c.b1) + std::norm(c.b2)) / 4.0;
    const std::vector<numeric::Complex> b = {cf(c.b1), cf(c.b2)};
    const std::vector<numeric::Complex> x = solve(net, b);
    // Single-precision currents: the share is good to a few units in 1e-7.
    EXPECT_NEAR(*array::port_power_balance(net.ymut(), b, x, {}).accepted_share(), delivered / available, 1e-6) << c.name;
    EXPECT_NEAR(*array::port_power_balance(net.ymut(), x, {}).accepted_share(), delivered / available, 1e-6) << c.name;
  }
  // In phase both elements see Gamma = -m/(2 + m): the share is 1 - |m|^2/|2 + m|^2 =
  // 1 - 0.25/5.45 by hand.
  const std::vector<numeric::Complex> b = {{1.0f, 0.0f}, {1.0f, 0.0f}};
  EXPECT_NEAR(*array::port_power_balance(net.ymut(), b, solve(net, b), {}).accepted_share(), 1.0 - 0.25 / 5.45, 1e-6);
}

TEST(PortPower, WavesAgainstAGivenReferenceKeepTheirDifferenceTheAcceptedPower) {
  // |a|^2 - |b|^2 is the power the network takes whatever the reference (power waves).
  const C m(0.2, 0.35);
  const array::CoupledNetwork net = analysis_fixtures::network_of(2, [&](int, int) { return cf(m); });
  const std::vector<numeric::Complex> b = {{0.7f, 0.1f}, {-0.2f, 0.5f}};
  const std::vector<numeric::Complex> x = solve(net, b);
  const double accepted = array::network_accepted_power(net.ymut(), x);
  for (const numeric::Complex yref : {numeric::Complex{1.0f, 0.0f}, numeric::Complex{0.8f, -0.1f}, numeric::Complex{1.7f, 0.6f}}) {
    const array::PortPowerBalance p = array::port_power_balance(net.ymut(), x, {yref});
    EXPECT_NEAR(p.incident - p.reflected, accepted, 1e-7) << yref.re << " " << yref.im;
  }
}

// A 12 x 12 lattice at half a wavelength closed on itself (a torus): the mutual
// admittance depends on the shortest displacement around the torus only, so every element
// sits in the same surroundings, as in an infinite array.
C torus_mutual(int i, int j, int side) {
  auto wrap = [side](int d) { d %= side; if (d > side / 2) d -= side; if (d < -side / 2) d += side; return d; };
  const int dx = wrap((j - 1) % side - (i - 1) % side), dy = wrap((j - 1) / side - (i - 1) / side);
  const double r = 0.5 * std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  return 0.12 * std::exp(C(-0.4 * r, -2.0 * kPi * r)) / r;
}

TEST(PortPower, RealizedGainOfAUniformPeriodicArrayIsDirectivityTimesOneMinusGammaSquared) {
  constexpr int kSide = 12;
  const array::ArrayLayout layout = analysis_fixtures::lattice(kSide, kSide, 0.5, 0.5);
  const array::CoupledNetwork net =
      analysis_fixtures::network_of(kSide * kSide, [](int i, int j) { return cf(torus_mutual(i, j, kSide)); });
  // sin theta = 0, 1/6, 1/2: the scan phase steps by a whole number of turns around the torus.
  for (const double s : {0.0, 1.0 / 6.0, 0.5}) {
    const array::ScanAngle scan{static_cast<float>(std::asin(s) * 180.0 / kPi), 0.0f};
    const std::vector<numeric::Complex> b = layout.excitation(scan);
    const std::vector<numeric::Complex> x = solve(net, b);
    // The active admittance of every element in closed form: 1 + sum_j y(1, j) e^{-j pi s dx_j}.
    C yact = 1.0;
    for (int jj = 2; jj <= kSide * kSide; ++jj) {
      const int dx = (jj - 1) % kSide;
      yact += torus_mutual(1, jj, kSide) * std::exp(C(0.0, -kPi * s * dx));
    }
    const C gamma = (1.0 - yact) / (1.0 + yact);
    const array::PortPowerBalance p = array::port_power_balance(net.ymut(), b, x, {});
    // Tolerance: single-precision phases and currents, some 1e-6 of the waves.
    EXPECT_NEAR(*p.accepted_share(), 1.0 - std::norm(gamma), 2e-5) << "sin theta " << s;
    const double directivity = 150.0;
    EXPECT_NEAR(array::realized_gain_db(directivity, p), 10.0 * std::log10(directivity * (1.0 - std::norm(gamma))), 1e-4);
    // The beam figures carry it beside D.
    array::BeamFigures f;
    f.directivity = directivity;
    array::add_port_balance(f, array::port_power_balance(net.ymut(), x, {}));
    EXPECT_NEAR(*f.accepted_share, 1.0 - std::norm(gamma), 2e-5);
    EXPECT_NEAR(f.realized_gain_db, 10.0 * std::log10(directivity * (1.0 - std::norm(gamma))), 1e-4);
    // And the same Gamma from the active reflection of element 1.
    const array::ReflectionSweep sweep = array::active_reflection(layout, net, std::vector{scan}, {});
    EXPECT_NEAR(std::abs(to_std(sweep.at(0, 1))), std::abs(gamma), 2e-5) << "sin theta " << s;
  }
}

TEST(PortPower, FilledPatchArrayShareIsTheMeanOfOneMinusGammaSquared) {
  // Uniform amplitudes: every |a_n| is the same, so the share is the mean of 1 - |Gamma_n|^2
  // over the elements, with Gamma_n from the active reflection's own sums.
  patch_array_fixtures::PatchArray a(8, 8, 0.5, 0.5, patch_array_fixtures::square_patch(4));
  for (const array::ScanAngle scan : {array::ScanAngle{0.0f, 0.0f}, array::ScanAngle{45.0f, 0.0f}, array::ScanAngle{60.0f, 90.0f}}) {
    const std::vector<numeric::Complex> b = a.layout.excitation(scan);
    const std::vector<numeric::Complex> x = solve(*a.network, b);
    const array::ReflectionSweep sweep = array::active_reflection(a.layout, *a.network, std::vector{scan}, {});
    double mean = 0.0;
    for (int m = 1; m <= a.layout.size(); ++m) mean += 1.0 - std::norm(to_std(sweep.at(0, m)));
    mean /= a.layout.size();
    EXPECT_NEAR(*array::port_power_balance(a.network->ymut(), b, x, {}).accepted_share(), mean, 1e-5)
        << scan.theta_deg << " " << scan.phi_deg;
  }
}

TEST(PortPower, PassiveNetworksAcceptBetweenNothingAndAllTheAvailablePower) {
  // Ya = A A^T + j B (A, B real, B symmetric): Re Ya is positive semidefinite, the network
  // passive, and every excitation gives 0 <= share <= 1, hence 0 <= G_r <= D.
  std::mt19937 rng(24);
  std::normal_distribution<double> g(0.0, 0.3);
  constexpr int n = 6;
  double a[n][n], bm[n][n];
  for (auto& row : a) for (double& v : row) v = g(rng);
  for (int i = 0; i < n; ++i) for (int j = 0; j <= i; ++j) bm[i][j] = bm[j][i] = g(rng);
  numeric::ComplexMatrix y(8);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double re = 0.0;
      for (int k = 0; k < n; ++k) re += a[i][k] * a[j][k];
      y(i + 1, j + 1) = cf(C(re, bm[i][j]) + (i == j ? 1.0 : 0.0));  // plus the source
    }
  }
  const array::CoupledNetwork net = array::CoupledNetwork::factorise(y, n);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<numeric::Complex> b(n);
    for (auto& v : b) v = cf(C(g(rng), g(rng)));
    const double share = *array::port_power_balance(net.ymut(), b, solve(net, b), {}).accepted_share();
    EXPECT_GE(share, -1e-6);
    EXPECT_LE(share, 1.0 + 1e-6);
  }
}

}  // namespace
