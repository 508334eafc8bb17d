// Passivity of the array's network and the agreement of far field and network on power:
// the 2 x 2 network's eigenvalues by hand, Lanczos against every eigenvalue on a filled
// patch array, the patch element as the programs specify it flagged with the cause, and
// a network of isotropic elements whose conductances are exactly their far-field
// overlaps, where the two powers agree.
#include "array/passivity.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "analysis_fixtures.hpp"
#include "array/coupled_solve.hpp"
#include "numeric/vector_units.hpp"
#include "patch_array_fixtures.hpp"

namespace {

using analysis_fixtures::kPi;

// Lanczos steps enough for the residuals to reach 1e-6 of the scale on these orders.
constexpr int kConverged = 300;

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
  const array::NetworkPassivity lanczos = array::network_passivity(a.network->ymut(), 64, 1, 0, kConverged);
  EXPECT_FALSE(lanczos.exact);
  EXPECT_NEAR(lanczos.smallest, exact.smallest, 1e-5 * exact.largest);
  EXPECT_NEAR(lanczos.largest, exact.largest, 1e-5 * exact.largest);
  EXPECT_NE(array::passivity_warning(lanczos)->find("Lanczos estimate"), std::string::npos);
}

TEST(Passivity, LanczosAgreesWithEveryEigenvalueOnALargerArray) {
  patch_array_fixtures::PatchArray a(12, 12, 0.6, 0.5, patch_array_fixtures::square_patch(3));
  const array::NetworkPassivity exact = array::network_passivity(a.network->ymut(), 144);
  const array::NetworkPassivity lanczos = array::network_passivity(a.network->ymut(), 144, 0, 0, kConverged);
  // Lanczos stops when the residuals fall below 1e-6 of the scale; the Ritz values of the
  // extremes are then good to about the square of that relative to the spectral gap.
  EXPECT_NEAR(lanczos.smallest, exact.smallest, 1e-5 * exact.largest);
  EXPECT_NEAR(lanczos.largest, exact.largest, 1e-5 * exact.largest);
}

// The studies' estimate (at most kLanczosSteps steps) against LAPACK's every eigenvalue
// on patch arrays of 144 to 400 elements: Ritz values lie inside the spectrum (the
// smallest at or above the true smallest, the largest at or below the true largest, to
// the rounding of the double sums, 1e-12 of the largest), the verdict is the exact one,
// and both extremes are within 1e-3 of the largest (five times what 40 steps leave on
// jittered lattices of 1024 and 4096 patches, 2e-4).
TEST(Passivity, StudyEstimateLiesInsideTheSpectrumAndNearItsEnds) {
  struct Case {
    int rows, columns;
    double dx, dy;
    int points;
  };
  for (const Case c : {Case{12, 12, 0.6, 0.5, 3}, Case{16, 16, 0.5, 0.5, 2}, Case{20, 20, 0.7, 0.55, 2}}) {
    patch_array_fixtures::PatchArray a(c.rows, c.columns, c.dx, c.dy, patch_array_fixtures::square_patch(c.points));
    const int n = c.rows * c.columns;
    const array::NetworkPassivity exact = array::network_passivity(a.network->ymut(), n, 0, n);
    const array::NetworkPassivity estimate = array::network_passivity(a.network->ymut(), n, 0, 0);
    ASSERT_TRUE(exact.exact);
    ASSERT_FALSE(estimate.exact);
    EXPECT_LE(estimate.lanczos_steps, array::kLanczosSteps);
    const double scale = exact.largest;
    EXPECT_GE(estimate.smallest, exact.smallest - 1e-12 * scale) << n << " elements";
    EXPECT_LE(estimate.largest, exact.largest + 1e-12 * scale) << n << " elements";
    EXPECT_NEAR(estimate.smallest, exact.smallest, 1e-3 * scale) << n << " elements";
    EXPECT_NEAR(estimate.largest, exact.largest, 1e-3 * scale) << n << " elements";
    EXPECT_EQ(estimate.passive(), exact.passive()) << n << " elements";
    EXPECT_NE(array::passivity_accuracy(estimate).find("upper bound on the smallest"), std::string::npos);
    EXPECT_EQ(array::passivity_accuracy(exact), "");
  }
}

// The product H v as (Y v + Y^H v) / 2 from one sweep down the columns: the same bits at
// every thread count and in every build of the sweep (the plain one column at a time, the
// AVX-512 one four columns at a time, with orders that leave 1 to 3 rows and columns over), and each row the row-by-row sum of hermitian_entry (a second path)
// to the rounding of the two ways of summing, 2 n eps times the sum over the row of
// (|Y(i,j)| + |Y(j,i)|) / 2 |v(j)| (the halves are summed apart); on orders on and off the
// 64 columns of a part and a matrix whose row capacity exceeds its order.
TEST(Passivity, HermitianProductIsTheRowByRowSumAtEveryThreadCount) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const int n : {1, 2, 3, 5, 63, 64, 65, 66, 67, 130, 200, 6500}) {
    numeric::ComplexMatrix y(n + 7);
    for (int j = 1; j <= n + 7; ++j)
      for (int i = 1; i <= n + 7; ++i) y(i, j) = {u(gen), u(gen)};
    std::vector<std::complex<double>> v(static_cast<std::size_t>(n)), row_by_row(v.size());
    std::vector<double> magnitude(v.size());
    for (auto& z : v) z = {u(gen), u(gen)};
    for (int i = 1; i <= n; ++i) {
      std::complex<double> sum = 0.0;
      double m = 0.0;
      for (int j = 1; j <= n; ++j) {
        const std::complex<double> vj = v[static_cast<std::size_t>(j - 1)];
        sum += array::hermitian_entry(y, i, j) * vj;
        m += (std::hypot(y(i, j).re, y(i, j).im) + std::hypot(y(j, i).re, y(j, i).im)) / 2.0 * std::abs(vj);
      }
      row_by_row[static_cast<std::size_t>(i - 1)] = sum;
      magnitude[static_cast<std::size_t>(i - 1)] = m;
    }
    std::vector<std::complex<double>> one(v.size());
    array::hermitian_product(y, n, v, one, 1, numeric::VectorUnits::baseline);
    for (std::size_t i = 0; i < v.size(); ++i)
      ASSERT_LE(std::abs(one[i] - row_by_row[i]), 2.0 * n * 2.3e-16 * magnitude[i]) << "order " << n << ", row " << i + 1;
    for (const auto units : {numeric::VectorUnits::baseline, numeric::VectorUnits::avx2, numeric::VectorUnits::avx512}) {
      if (!numeric::vector_units_available(units)) continue;
      for (const int threads : {1, 2, 3, 7}) {
        std::vector<std::complex<double>> shared(v.size());
        array::hermitian_product(y, n, v, shared, threads, units);
        for (std::size_t i = 0; i < v.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(shared[i].real()), std::bit_cast<std::uint64_t>(one[i].real()))
              << "order " << n << ", " << threads << " threads, build " << static_cast<int>(units) << ", row " << i + 1;
          ASSERT_EQ(std::bit_cast<std::uint64_t>(shared[i].imag()), std::bit_cast<std::uint64_t>(one[i].imag()))
              << "order " << n << ", " << threads << " threads, build " << static_cast<int>(units) << ", row " << i + 1;
        }
      }
    }
  }
}

// The product for a symmetric matrix (the fill's), from the columns above the diagonal:
// each row that of the general sweep (a second path, which reads the whole matrix and
// forms (Y v + Y^H v) / 2) to the rounding of the two ways of summing, 2 n eps times the
// row's sum of |Y(i, j)| |v(j)|, and the same bits at every thread count and in every build; on orders of 1
// to 4 parts' worth of rows and one of 96 parts and more; in the plain and AVX-512 builds.
TEST(Passivity, SymmetricProductIsTheGeneralOneToRoundingAtEveryThreadCount) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const int n : {1, 2, 5, 97, 300, 1000}) {
    numeric::ComplexMatrix y(n + 3);
    for (int j = 1; j <= n + 3; ++j)
      for (int i = 1; i <= j; ++i) y(i, j) = y(j, i) = {u(gen), u(gen)};
    std::vector<std::complex<double>> v(static_cast<std::size_t>(n)), general(v.size()), one(v.size());
    for (auto& z : v) z = {u(gen), u(gen)};
    array::hermitian_product(y, n, v, general, 1);
    array::hermitian_product_symmetric(y, n, v, one, 1, numeric::VectorUnits::baseline);
    for (int i = 1; i <= n; ++i) {
      double m = 0.0;
      for (int j = 1; j <= n; ++j)
        m += std::hypot(y(i, j).re, y(i, j).im) * std::abs(v[static_cast<std::size_t>(j - 1)]);
      const auto k = static_cast<std::size_t>(i - 1);
      ASSERT_LE(std::abs(one[k] - general[k]), 2.0 * n * 2.3e-16 * m) << "order " << n << ", row " << i;
    }
    for (const auto units : {numeric::VectorUnits::baseline, numeric::VectorUnits::avx512}) {
      if (!numeric::vector_units_available(units)) continue;
      for (const int threads : {1, 2, 3, 7}) {
        std::vector<std::complex<double>> shared(v.size());
        array::hermitian_product_symmetric(y, n, v, shared, threads, units);
        for (std::size_t i = 0; i < v.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(shared[i].real()), std::bit_cast<std::uint64_t>(one[i].real()))
              << "order " << n << ", " << threads << " threads, build " << static_cast<int>(units) << ", row " << i + 1;
          ASSERT_EQ(std::bit_cast<std::uint64_t>(shared[i].imag()), std::bit_cast<std::uint64_t>(one[i].imag()))
              << "order " << n << ", " << threads << " threads, build " << static_cast<int>(units) << ", row " << i + 1;
        }
      }
    }
  }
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
