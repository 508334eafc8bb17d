// Embedded element patterns: without coupling every embedded pattern is the isolated
// one; with coupling, the pattern of a 2-element array driven at one element is the
// hand-solved pair of currents radiating.
#include "array/embedded_pattern.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "analysis_fixtures.hpp"

namespace {

using C = std::complex<double>;

TEST(EmbeddedPattern, WithoutCouplingEveryEmbeddedPatternIsTheIsolatedOne) {
  const array::ArrayLayout layout = analysis_fixtures::lattice(3, 4, 0.5, 0.5);
  const array::CoupledNetwork network = array::CoupledNetwork::uncoupled(12);
  const array::PatternCut cut = array::great_circle_cut(0.0f, -80.0f, 80.0f, 5.0f);
  const std::vector<int> elements = {1, 6, 12};
  const array::EmbeddedPatterns p =
      array::embedded_patterns(layout, network, array::ElementPattern::cosine(), cut.directions, elements, 9);
  ASSERT_EQ(p.isolated_db.size(), cut.angle_deg.size());
  for (std::size_t d = 0; d < cut.angle_deg.size(); ++d) {
    // cos theta power pattern and the unit source's current 1/2, times the field scale.
    const double want = 10.0 * std::log10(std::cos(cut.angle_deg[d] * analysis_fixtures::kPi / 180.0) * 0.25 *
                                          0.182637 * 0.182637);
    EXPECT_NEAR(p.isolated_db[d], want, 1e-3) << cut.angle_deg[d];
    EXPECT_NEAR(p.average_db[d], p.isolated_db[d], 1e-3);
    for (std::size_t k = 0; k < elements.size(); ++k) EXPECT_NEAR(p.element_db[k][d], p.isolated_db[d], 1e-3);
  }
}

TEST(EmbeddedPattern, TwoCoupledElementsRadiateTheHandSolvedCurrents) {
  // Element 1 driven by a unit source, element 2 terminated: [[2, y], [y, 2]] x = (1, 0)
  // gives x1 = 2/(4 - y^2), x2 = -y/(4 - y^2). Isotropic elements half a wavelength apart.
  const array::ArrayLayout layout = analysis_fixtures::lattice(1, 2, 0.5, 0.5);
  const numeric::Complex y{0.3f, -0.2f};
  const array::CoupledNetwork network = analysis_fixtures::network_of(2, [y](int, int) { return y; });
  const array::PatternCut cut = array::great_circle_cut(0.0f, -90.0f, 90.0f, 10.0f);
  const std::vector<int> elements = {1, 2};
  const array::EmbeddedPatterns p =
      array::embedded_patterns(layout, network, array::ElementPattern::isotropic(), cut.directions, elements, 9);
  const C yy(y.re, y.im), j(0.0, 1.0);
  const C x1 = 2.0 / (4.0 - yy * yy), x2 = -yy / (4.0 - yy * yy);
  for (std::size_t d = 0; d < cut.angle_deg.size(); ++d) {
    const double s = std::sin(cut.angle_deg[d] * analysis_fixtures::kPi / 180.0);
    const double psi = analysis_fixtures::kPi / 2.0 * s;  // elements at -pi/2 and +pi/2 radians
    const C field1 = (x1 * std::exp(-j * psi) + x2 * std::exp(j * psi)) * 0.182637;
    const C field2 = (x2 * std::exp(-j * psi) + x1 * std::exp(j * psi)) * 0.182637;
    EXPECT_NEAR(p.element_db[0][d], 20.0 * std::log10(std::abs(field1)), 1e-3) << cut.angle_deg[d];
    EXPECT_NEAR(p.element_db[1][d], 20.0 * std::log10(std::abs(field2)), 1e-3) << cut.angle_deg[d];
    const double avg = (std::norm(field1) + std::norm(field2)) / 2.0;
    EXPECT_NEAR(p.average_db[d], 10.0 * std::log10(avg), 1e-3);
  }
  // The two embedded patterns are mirror images of each other.
  const std::size_t n = cut.angle_deg.size();
  for (std::size_t d = 0; d < n; ++d) EXPECT_NEAR(p.element_db[0][d], p.element_db[1][n - 1 - d], 1e-3);
}

}  // namespace

namespace {

TEST(EmbeddedPattern, GainPatternsInDbiFollowThePowerBalance) {
  // The cosine element alone has directivity 4 (its power pattern cos theta integrates to
  // pi over the hemisphere): 6.02 dBi at broadside. Without coupling every element is
  // that element, matched, so its gain and realized gain are 6.02 dBi too. On the network
  // [[2, m], [m, 2]] element 1 driven by a unit source has x = (2, -m)/(4 - m^2) (by
  // hand); the array takes Re(x1*) - |x1|^2 - |x2|^2 of the available 1/4, so the gain and
  // the realized gain differ by that share, and the realized gain is the lower.
  const array::PatternCut cut = array::great_circle_cut(0.0f, 0.0f, 60.0f, 30.0f);
  const array::ArrayLayout free_layout = analysis_fixtures::lattice(2, 2, 0.5, 0.5);
  const array::EmbeddedPatterns free_patterns =
      array::embedded_patterns(free_layout, array::CoupledNetwork::uncoupled(4), array::ElementPattern::cosine(),
                               cut.directions, std::vector<int>{1, 4}, 9);
  const double four_dbi = 10.0 * std::log10(4.0);
  // The hemisphere rule is good to about 1e-6: 1e-4 dB covers the single-precision dB.
  EXPECT_NEAR(free_patterns.isolated_dbi[0], four_dbi, 1e-4);
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t d = 0; d < cut.angle_deg.size(); ++d) {
      EXPECT_NEAR(free_patterns.element_dbi[k][d], free_patterns.isolated_dbi[d], 1e-4) << d;
      EXPECT_NEAR(free_patterns.element_realized_dbi[k][d], free_patterns.isolated_dbi[d], 1e-4) << d;
    }
  EXPECT_NEAR(free_patterns.average_realized_dbi[0], four_dbi, 1e-4);

  const std::complex<double> m(0.3, -0.4);
  const numeric::Complex mf{0.3f, -0.4f};
  const array::CoupledNetwork network = analysis_fixtures::network_of(2, [mf](int, int) { return mf; });
  const array::ArrayLayout pair = analysis_fixtures::lattice(1, 2, 0.5, 0.5);
  const array::EmbeddedPatterns p = array::embedded_patterns(pair, network, array::ElementPattern::cosine(),
                                                             cut.directions, std::vector<int>{1}, 9);
  const std::complex<double> x1 = 2.0 / (4.0 - m * m), x2 = -m / (4.0 - m * m);
  const double accepted = x1.real() - std::norm(x1) - std::norm(x2);
  for (std::size_t d = 0; d < cut.angle_deg.size(); ++d) {
    EXPECT_NEAR(p.element_dbi[0][d] - p.element_realized_dbi[0][d], 10.0 * std::log10(0.25 / accepted), 1e-4) << d;
    EXPECT_LT(p.element_realized_dbi[0][d], p.element_dbi[0][d]) << d;
  }
}

}  // namespace
