// Passivity of the array's network and the agreement of far field and network on power:
// the 2 x 2 network's eigenvalues by hand, Lanczos against every eigenvalue on a filled
// patch array, the patch element as the programs specify it flagged with the cause, and
// a network of isotropic elements whose conductances are exactly their far-field
// overlaps, where the two powers agree.
#include "array/passivity.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis_fixtures.hpp"
#include "array/coupled_solve.hpp"
#include "patch_array_fixtures.hpp"

namespace {

using analysis_fixtures::kPi;

TEST(Passivity, TwoElementNetworkHasEigenvaluesOneMinusAndPlusTheMutualConductance) {
  // Ya = [[1, m], [m, 1]]: the Hermitian part is [[1, Re m], [Re m, 1]], eigenvalues 1 -+ Re m.
  const struct {
    numeric::Complex m;
    bool passive;
  } cases[] = {{{0.3f, -0.4f}, true}, {{-0.8f, 0.2f}, true}, {{1.2f, 0.1f}, false}, {{1.0f, 0.5f}, true}};
  for (const auto& c : cases) {
    const array::CoupledNetwork net = analysis_fixtures::network_of(2, [&](int, int) { return c.m; });
    const array::NetworkPassivity p = array::network_passivity(net.ymut(), 2);
    const double g = c.m.re;
    EXPECT_NEAR(p.smallest, 1.0 - std::fabs(g), 1e-7) << c.m.re;
    EXPECT_NEAR(p.largest, 1.0 + std::fabs(g), 1e-7) << c.m.re;
    EXPECT_EQ(p.passive(), c.passive) << c.m.re;
    EXPECT_EQ(array::passivity_warning(p).has_value(), !c.passive) << c.m.re;
  }
}

TEST(Passivity, SpecifiedPatchElementAtHalfAWavelengthIsNotPassiveAndTheWarningNamesTheCause) {
  // 0.30 wavelength patches, lambda/2 apart: the closed-form self conductance is smaller
  // than the one the mutual terms imply, and the Hermitian part goes negative: -0.02 of
  // the largest eigenvalue for 4 x 4 elements, -0.08 (-0.19 against 2.3) for 8 x 8.
  patch_array_fixtures::PatchArray a(8, 8, 0.5, 0.5, patch_array_fixtures::square_patch(4));
  const array::NetworkPassivity exact = array::network_passivity(a.network->ymut(), 64);
  EXPECT_TRUE(exact.exact);
  EXPECT_LT(exact.figure(), -0.05);
  const std::optional<std::string> warning = array::passivity_warning(exact);
  ASSERT_TRUE(warning.has_value());
  EXPECT_NE(warning->find("not passive"), std::string::npos);
  EXPECT_NE(warning->find("self conductance"), std::string::npos);
  // Lanczos on the same matrix, stopped at residuals of 1e-6 of the scale.
  const array::NetworkPassivity lanczos = array::network_passivity(a.network->ymut(), 64, 1, 0);
  EXPECT_FALSE(lanczos.exact);
  EXPECT_NEAR(lanczos.smallest, exact.smallest, 1e-5 * exact.largest);
  EXPECT_NEAR(lanczos.largest, exact.largest, 1e-5 * exact.largest);
  EXPECT_NE(array::passivity_warning(lanczos)->find("Lanczos estimate"), std::string::npos);
}

TEST(Passivity, LanczosAgreesWithEveryEigenvalueOnALargerArray) {
  patch_array_fixtures::PatchArray a(12, 12, 0.6, 0.5, patch_array_fixtures::square_patch(3));
  const array::NetworkPassivity exact = array::network_passivity(a.network->ymut(), 144);
  const array::NetworkPassivity lanczos = array::network_passivity(a.network->ymut(), 144, 0, 0);
  // Lanczos stops when the residuals fall below 1e-6 of the scale; the Ritz values of the
  // extremes are then good to about the square of that relative to the spectral gap.
  EXPECT_NEAR(lanczos.smallest, exact.smallest, 1e-5 * exact.largest);
  EXPECT_NEAR(lanczos.largest, exact.largest, 1e-5 * exact.largest);
}

TEST(Passivity, IsotropicElementsWithFarFieldConductancesAgreeOnPower) {
  // Isotropic elements in a plane: the far fields' overlap over the hemisphere, against a
  // lone element's, is sin(k r)/(k r). A network with exactly those mutual conductances
  // (and any susceptance) takes the power the far field carries, for any currents.
  const array::ArrayLayout layout = analysis_fixtures::lattice(3, 4, 0.45, 0.55);
  const int n = layout.size();
  const array::CoupledNetwork net = analysis_fixtures::network_of(n, [&](int i, int j) {
    const double dx = layout.x[i - 1] - layout.x[j - 1], dy = layout.y[i - 1] - layout.y[j - 1];
    const double kr = std::hypot(dx, dy);
    return numeric::Complex{static_cast<float>(std::sin(kr) / kr), static_cast<float>(0.3 * std::cos(kr) / kr)};
  });
  EXPECT_TRUE(array::network_passivity(net.ymut(), n).passive());
  for (const array::ScanAngle scan : {array::ScanAngle{0.0f, 0.0f}, array::ScanAngle{50.0f, 30.0f}}) {
    const std::vector<numeric::Complex> b = layout.excitation(scan);
    std::vector<numeric::Complex> x(b.size());
    array::solve_coupled(net.matrix(), b, x);
    const array::RadiatingArray radiating{&layout, array::ElementPattern::isotropic(), x};
    const array::PowerAgreement p = array::power_agreement(radiating, net.ymut(), {});
    // Single-precision conductances (about 1e-7) and a converged quadrature.
    EXPECT_NEAR(p.ratio(), 1.0, 1e-5) << scan.theta_deg;
  }
}

}  // namespace
