// The scattering matrix of the array's own N-port against the element's matched
// admittance: a lone element reads S11 = 0, the pair [[2, m], [m, 2]] by hand, the active
// reflection of a filled 4 x 4 array from S against the project's own, and the largest
// singular value of S at most 1 exactly when the network is passive.
#include "numeric/scattering.hpp"

#include <gtest/gtest.h>

#include <complex>

#include "array/active_reflection.hpp"
#include "array/passivity.hpp"
#include "numeric/hermitian_eigen.hpp"
#include "patch_array_fixtures.hpp"

namespace {

using C = std::complex<double>;

TEST(Scattering, LoneElementIsMatched) {
  numeric::ComplexMatrix y(1);
  y(1, 1) = {2.0f, 0.0f};
  EXPECT_EQ(numeric::scattering_matrix(y, 1)[0], C(0.0, 0.0));
}

TEST(Scattering, PairMatchesTheHandSolution) {
  // S = 2 Y^-1 - I, Y^-1 = [[2, -m], [-m, 2]]/(4 - m^2): S11 = m^2/(4 - m^2), S21 = -2m/(4 - m^2).
  const C m(0.3, -0.4);
  numeric::ComplexMatrix y(2);
  y(1, 1) = y(2, 2) = {2.0f, 0.0f};
  y(1, 2) = y(2, 1) = {0.3f, -0.4f};
  const std::vector<C> s = numeric::scattering_matrix(y, 2);
  const C det = 4.0 - m * m;
  // m in single precision: 0.3f and -0.4f differ from 0.3, -0.4 by about 1e-8.
  EXPECT_NEAR(std::abs(s[0] - m * m / det), 0.0, 1e-7);
  EXPECT_NEAR(std::abs(s[1] - (-2.0 * m / det)), 0.0, 1e-7);
  // Reciprocal and symmetric, to the rounding of the elimination.
  EXPECT_NEAR(std::abs(s[1] - s[2]), 0.0, 1e-15);
  EXPECT_NEAR(std::abs(s[0] - s[3]), 0.0, 1e-15);
}

TEST(Scattering, ActiveReflectionFromSIsTheProjectsOwn) {
  // Incident waves a = b/2 of the matched sources: Gamma_n = (S a)_n / a_n.
  patch_array_fixtures::PatchArray a(4, 4, 0.5, 0.5, patch_array_fixtures::square_patch(4));
  const int n = a.layout.size();
  const std::vector<C> s = numeric::scattering_matrix(a.network->ymut(), n);
  const std::vector<array::ScanAngle> scans = {{0.0f, 0.0f}, {30.0f, 45.0f}, {60.0f, 90.0f}};
  const array::ReflectionSweep sweep = array::active_reflection(a.layout, *a.network, scans, {});
  for (std::size_t k = 0; k < scans.size(); ++k) {
    const std::vector<numeric::Complex> b = a.layout.excitation(scans[k]);
    for (int i = 0; i < n; ++i) {
      C sa = 0.0;
      for (int j = 0; j < n; ++j) sa += s[static_cast<std::size_t>(j * n + i)] * C(b[static_cast<std::size_t>(j)].re, b[static_cast<std::size_t>(j)].im);
      const C gamma = sa / C(b[static_cast<std::size_t>(i)].re, b[static_cast<std::size_t>(i)].im);
      const numeric::Complex want = sweep.at(k, i + 1);
      // The project's Gamma comes from single-precision currents: a few 1e-6.
      EXPECT_NEAR(std::abs(gamma - C(want.re, want.im)), 0.0, 1e-5) << "scan " << k << " element " << i + 1;
    }
  }
}

double largest_singular_value(const std::vector<C>& s, int n) {
  std::vector<C> shs(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) shs[static_cast<std::size_t>(j * n + i)] += std::conj(s[static_cast<std::size_t>(i * n + k)]) * s[static_cast<std::size_t>(j * n + k)];
  return std::sqrt(numeric::hermitian_eigenvalues(shs, n).back());
}

TEST(Scattering, SingularValuesExceedOneExactlyWhenTheNetworkIsNotPassive) {
  for (const auto conductance : {coupling::SelfConductance::closed_form, coupling::SelfConductance::radiated}) {
    array::ElementParameters e = patch_array_fixtures::square_patch(4);
    e.conductance = conductance;
    patch_array_fixtures::PatchArray a(8, 8, 0.5, 0.5, e);
    const double sigma = largest_singular_value(numeric::scattering_matrix(a.network->ymut(), 64), 64);
    const bool passive = array::network_passivity(a.network->ymut(), 64).passive();
    if (passive) {
      EXPECT_LE(sigma, 1.0 + 1e-5);
    } else {
      EXPECT_GT(sigma, 1.01);
    }
  }
}

}  // namespace
