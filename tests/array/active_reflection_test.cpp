// Active reflection: checked against the 2 x 2 network worked out by hand, against the
// scattering-matrix form Gamma = 2 x/b - 1 of a matched source, and on arrays without
// coupling.
#include "array/active_reflection.hpp"
#include "array/admittance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "analysis_fixtures.hpp"

namespace {

using analysis_fixtures::to_std;
using C = std::complex<double>;

constexpr numeric::Complex kMutual{0.3f, -0.2f};

// Two elements half a wavelength apart along x, coupled by kMutual.
struct TwoElements {
  array::ArrayLayout layout = analysis_fixtures::lattice(1, 2, 0.5, 0.5);
  array::CoupledNetwork network = analysis_fixtures::network_of(2, [](int, int) { return kMutual; });
};

// Gamma of element 1 for scan theta (phi 0), by hand: b = (1, e^{-j pi sin theta}) (the
// elements sit at -pi/2 and +pi/2 radians: b = (e^{+j pi/2 s}, e^{-j pi/2 s})), Cramer's rule
// for [[2, y], [y, 2]] x = b, Yact1 = 1 + y x2/x1, Gamma = (Yref - Yact)/(Yref + Yact).
C hand_gamma(double theta_deg, int m, C yref) {
  const double s = std::sin(theta_deg * analysis_fixtures::kPi / 180.0);
  const C j(0.0, 1.0);
  const C b1 = std::exp(j * (analysis_fixtures::kPi / 2.0) * s), b2 = std::exp(-j * (analysis_fixtures::kPi / 2.0) * s);
  const C y = to_std(kMutual);
  const C det = 4.0 - y * y;
  const C x1 = (2.0 * b1 - y * b2) / det, x2 = (2.0 * b2 - y * b1) / det;
  const C yact = m == 1 ? 1.0 + y * x2 / x1 : 1.0 + y * x1 / x2;
  return (yref - yact) / (yref + yact);
}

TEST(ActiveReflection, TwoElementArrayMatchesTheHandSolution) {
  TwoElements a;
  const std::vector<array::ScanAngle> scans = {{0.0f, 0.0f}, {30.0f, 0.0f}, {60.0f, 0.0f}, {89.0f, 0.0f}};
  struct Case {
    const char* name;
    array::ReferenceAdmittance reference;
    C yref;
  };
  const Case cases[] = {{"isolated element", {}, C(1.0, 0.0)},
                        {"given 0.8 - 0.1j", {numeric::Complex{0.8f, -0.1f}}, C(0.8, -0.1)}};
  for (const Case& c : cases) {
    array::ReflectionOptions options;
    options.reference = c.reference;
    const array::ReflectionSweep sweep = array::active_reflection(a.layout, a.network, scans, options);
    for (std::size_t s = 0; s < scans.size(); ++s) {
      for (int m = 1; m <= 2; ++m) {
        const C want = hand_gamma(scans[s].theta_deg, m, c.yref);
        const C got = to_std(sweep.at(s, m));
        EXPECT_NEAR(got.real(), want.real(), 2e-6) << c.name << " theta " << scans[s].theta_deg << " element " << m;
        EXPECT_NEAR(got.imag(), want.imag(), 2e-6) << c.name << " theta " << scans[s].theta_deg << " element " << m;
      }
    }
  }
  // At broadside both elements see Gamma = -y/(2 + y).
  const C y = to_std(kMutual);
  EXPECT_NEAR(std::abs(hand_gamma(0.0, 1, 1.0) - (-y / (2.0 + y))), 0.0, 1e-12);
}

TEST(ActiveReflection, IsolatedReferenceEqualsScatteringFormOfAMatchedSource) {
  // With the reference equal to the source admittance (1), Gamma(m) = 2 x(m)/b(m) - 1: the
  // reflected wave of a matched source. A 3 x 3 array with unequal couplings.
  const array::ArrayLayout layout = analysis_fixtures::lattice(3, 3, 0.6, 0.5);
  const array::CoupledNetwork network = analysis_fixtures::network_of(9, [](int i, int j) {
    const float d = static_cast<float>(std::abs(i - j));
    return numeric::Complex{0.25f / (1.0f + d), -0.15f / (1.0f + d * d)};
  });
  const std::vector<array::ScanAngle> scans = {{0.0f, 0.0f}, {25.0f, 40.0f}, {50.0f, 200.0f}};
  const array::ReflectionSweep sweep = array::active_reflection(layout, network, scans, {});
  for (std::size_t s = 0; s < scans.size(); ++s) {
    const std::vector<numeric::Complex> b = layout.excitation(scans[s]);
    std::vector<numeric::Complex> x(b.size());
    array::solve_coupled(network.matrix(), b, x);
    for (int m = 1; m <= 9; ++m) {
      const C want = 2.0 * to_std(x[m - 1]) / to_std(b[m - 1]) - 1.0;
      EXPECT_NEAR(std::abs(to_std(sweep.at(s, m)) - want), 0.0, 1e-5) << "direction " << s << " element " << m;
    }
  }
}

TEST(ActiveReflection, UncoupledElementsAreMatchedAtEveryScan) {
  const array::ArrayLayout layout = analysis_fixtures::lattice(4, 4, 0.5, 0.5);
  const array::CoupledNetwork network = array::CoupledNetwork::uncoupled(16);
  const array::UvGrid grid = array::visible_uv_grid(9);
  const std::vector<array::ReflectionSummary> map =
      array::active_reflection_summary(layout, network, grid.scans, {}, array::centre_element(layout));
  ASSERT_EQ(map.size(), grid.scans.size());
  for (const array::ReflectionSummary& r : map) {
    EXPECT_EQ(r.worst, 0.0f);
    EXPECT_EQ(r.average, 0.0f);
    EXPECT_EQ(array::vswr(r.worst), 1.0f);
  }
}

TEST(ActiveReflection, MapSummaryAgreesWithTheDirectionByDirectionSolve) {
  // The map's summary gives the Gamma of every element's active admittance, for a
  // symmetric matrix (admittances from YMUT x = b) and a non-symmetric one (the sums).
  const array::ArrayLayout layout = analysis_fixtures::lattice(3, 4, 0.55, 0.5);
  const array::UvGrid grid = array::visible_uv_grid(11);
  for (bool symmetric : {true, false}) {
    const array::CoupledNetwork network = analysis_fixtures::network_of(12, [symmetric](int i, int j) {
      const float d = static_cast<float>(std::abs(i - j));
      const float skew = symmetric ? 0.0f : 0.02f * static_cast<float>(i - j);
      return numeric::Complex{0.3f / (1.0f + d) + skew, -0.2f / (1.0f + d * d)};
    });
    array::ReflectionOptions options;
    options.reference.value = numeric::Complex{0.9f, 0.1f};
    const int centre = array::centre_element(layout);
    const auto map = array::active_reflection_summary(layout, network, grid.scans, options, centre);
    const array::ReflectionSweep full = array::active_reflection(layout, network, grid.scans, options);
    for (std::size_t s = 0; s < grid.scans.size(); ++s) {
      float worst = 0.0f;
      double sum = 0.0;
      for (int m = 1; m <= 12; ++m) {
        worst = std::max(worst, numeric::modulus(full.at(s, m)));
        sum += numeric::modulus(full.at(s, m));
      }
      EXPECT_NEAR(map[s].worst, worst, 2e-5) << "direction " << s << (symmetric ? " symmetric" : " skew");
      EXPECT_NEAR(map[s].average, sum / 12.0, 2e-5);
      EXPECT_NEAR(map[s].centre, numeric::modulus(full.at(s, centre)), 2e-5);
    }
  }
}

TEST(ActiveReflection, BlockOfDirectionsGivesTheBitsOfEachDirectionSolvedAlone) {
  // Directions solved many at a time (blocks of 2 here, the last one short) keep their own
  // currents: each Gamma is that of the direction solved alone, bit for bit, including
  // with 3-bit phase shifters.
  array::ArrayLayout layout = analysis_fixtures::lattice(2, 3, 0.5, 0.5);
  const array::CoupledNetwork network = analysis_fixtures::network_of(6, [](int i, int j) {
    return numeric::Complex{0.1f * static_cast<float>(i + j) / 6.0f, -0.05f * static_cast<float>(i * j) / 9.0f};
  });
  const std::vector<array::ScanAngle> scans = {{35.0f, 10.0f}, {0.0f, 0.0f}, {60.0f, 95.0f}, {12.5f, 300.0f}, {80.0f, 45.0f}};
  array::ReflectionOptions options;
  options.directions_per_block = 2;
  for (int bits : {0, 3}) {
    layout.phase_bits = bits;
    const array::ReflectionSweep sweep = array::active_reflection(layout, network, scans, options);
    for (std::size_t s = 0; s < scans.size(); ++s) {
      const std::vector<numeric::Complex> b = layout.excitation(scans[s]);
      std::vector<numeric::Complex> x(b.size());
      array::solve_coupled(network.matrix(), b, x);
      for (int m = 1; m <= 6; ++m) {
        const numeric::Complex want = array::reflection_coefficient({1.0f, 0.0f}, *array::active_admittance(network.ymut(), x, m));
        EXPECT_EQ(sweep.at(s, m), want) << "bits " << bits << " direction " << s << " element " << m;
      }
    }
  }
}

TEST(ActiveReflection, VswrOfReflectionMagnitudes) {
  const struct {
    float gamma, vswr;
  } cases[] = {{0.0f, 1.0f}, {1.0f / 3.0f, 2.0f}, {0.5f, 3.0f}, {0.9f, 19.0f}};
  for (const auto& c : cases) EXPECT_NEAR(array::vswr(c.gamma), c.vswr, 1e-5f) << c.gamma;
  EXPECT_TRUE(std::isinf(array::vswr(1.0f)));
}

TEST(ActiveReflection, SharpRisesAreMarkedWhereTheSlopeExceedsTheLimit) {
  const std::vector<float> angle = {0, 1, 2, 3, 4, 5};
  const std::vector<float> mag = {0.1f, 0.11f, 0.30f, 0.31f, 0.20f, 0.95f};
  const std::vector<bool> marked = array::sharp_rises_along_cut(angle, mag, 0.05f);
  EXPECT_EQ(marked, (std::vector<bool>{false, false, true, false, false, true}));

  const array::UvGrid grid = array::visible_uv_grid(5);  // spacing 0.5
  std::vector<float> flat(grid.index.size(), 0.2f);
  std::size_t centre = 0;
  for (std::size_t k = 0; k < grid.u.size(); ++k) {
    if (grid.u[k] == 0.0f && grid.v[k] == 0.0f) centre = k;
  }
  flat[centre] = 0.9f;  // a peak 0.7 above its neighbours, 1.4 per unit of u
  const std::vector<bool> steep = array::sharp_rises_on_grid(grid, flat, 1.0f);
  for (std::size_t k = 0; k < steep.size(); ++k) EXPECT_EQ(steep[k], k == centre) << k;
  EXPECT_FALSE(array::sharp_rises_on_grid(grid, flat, 1.5f)[centre]);
}

TEST(ActiveReflection, VisibleGridKeepsTheDiskAndItsAngles) {
  const array::UvGrid grid = array::visible_uv_grid(101);
  // Points inside the unit circle of a 101 x 101 grid of spacing 0.02: about pi/4 of them.
  EXPECT_NEAR(static_cast<double>(grid.scans.size()) / (101.0 * 101.0), analysis_fixtures::kPi / 4.0, 0.02);
  for (std::size_t k = 0; k < grid.scans.size(); k += 97) {
    const double t = grid.scans[k].theta_deg * analysis_fixtures::kPi / 180.0, p = grid.scans[k].phi_deg * analysis_fixtures::kPi / 180.0;
    EXPECT_NEAR(std::sin(t) * std::cos(p), grid.u[k], 1e-5);
    EXPECT_NEAR(std::sin(t) * std::sin(p), grid.v[k], 1e-5);
  }
}

}  // namespace
