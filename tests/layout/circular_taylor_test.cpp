// Hansen's circular Taylor taper, checked by the pattern of an aperture it feeds, computed
// here by summing the elements' contributions directly (independent of the taper's
// Fourier-Bessel series), and by the Bessel zeros it is built on.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "files/text_input.hpp"
#include "layout/shaped_array.hpp"

namespace {

// Tabulated zeros of J1 (Abramowitz and Stegun, table 9.5).
TEST(CircularTaylor, BesselZeros) {
  EXPECT_NEAR(layout::bessel_j1_zero(1), 3.8317059702, 1e-9);
  EXPECT_NEAR(layout::bessel_j1_zero(2), 7.0155866698, 1e-9);
  EXPECT_NEAR(layout::bessel_j1_zero(3), 10.1734681351, 1e-9);
  EXPECT_NEAR(layout::bessel_j1_zero(10), 32.1896799110, 1e-9);
}

// The highest sidelobe (dB below the peak) of the elements' pattern on the cut phi, from
// the first null out to sin(theta) = 1.
double highest_sidelobe_db(const std::vector<layout::PlacedElement>& e, double phi) {
  std::vector<double> level;
  for (double u = 0.0; u <= 1.0; u += 0.0005) {
    const double ux = u * std::cos(phi), uy = u * std::sin(phi);
    std::complex<double> f = 0;
    for (const auto& p : e)
      f += std::complex<double>(p.element.coefficient.re, p.element.coefficient.im) *
           std::polar(1.0, p.element.x * ux + p.element.y * uy);
    level.push_back(std::abs(f));
  }
  std::size_t k = 1;
  while (k + 1 < level.size() && level[k + 1] < level[k]) ++k;  // down to the first null
  double highest = 0;
  for (; k < level.size(); ++k) highest = std::max(highest, level[k]);
  return -20.0 * std::log10(highest / level[0]);
}

layout::ShapedLayout disc(double radius, const char* taper) {
  layout::ShapedLayout s;
  s.base.frequency_ghz = 10.0;
  s.base.dx = s.base.dy = 0.5;
  s.base.max_elements = 1 << 30;
  s.outline = layout::parse_outline("circle:" + std::to_string(radius));
  if (taper) s.circular_taper = layout::parse_circular_taper(taper);
  return s;
}

// A uniform disc's first sidelobe is 17.6 dB down (2 J1(x)/x): the check of the check.
// A circular Taylor taper of 25, 30 and 40 dB gives sidelobes that deep; 1.5 dB is the
// tolerance: the sampled aperture of some 2800 half-wavelength elements departs from the
// continuous one by up to 1.3 dB (on the diagonal cut of the square lattice).
TEST(CircularTaylor, SidelobeLevelOfTheFedAperture) {
  struct Case {
    const char* taper;
    double expected_db;
  } cases[] = {{nullptr, 17.57}, {"circular_taylor:25:4", 25.0}, {"circular_taylor:30:5", 30.0},
               {"circular_taylor:40:7", 40.0}};
  for (const Case& c : cases) {
    const std::vector<layout::PlacedElement> e = layout::build_shaped(disc(15.0, c.taper));
    for (double phi : {0.0, std::numbers::pi / 4.0})
      EXPECT_NEAR(highest_sidelobe_db(e, phi), c.expected_db, 1.5) << (c.taper ? c.taper : "uniform") << " phi " << phi;
  }
}

// The illumination is 1 at the centre and falls to a pedestal at the rim.
TEST(CircularTaylor, IlluminationFallsToThePedestal) {
  const layout::CircularTaylor t(30.0, 5);
  EXPECT_NEAR(t.weight(0.0), 1.0, 1e-12);
  double previous = 2.0;
  for (double rho = 0.0; rho <= 1.0; rho += 0.01) {
    EXPECT_LT(t.weight(rho), previous + 1e-12);
    previous = t.weight(rho);
  }
  EXPECT_GT(t.weight(1.0), 0.0);
  EXPECT_LT(t.weight(1.0), 0.5);
}

TEST(CircularTaylor, RefusalsNameTheText) {
  for (const char* bad : {"circular_taylor", "circular_taylor:10", "circular_taylor:30:1", "taylor:30", "circular_taylor:x"}) {
    try {
      (void)layout::parse_circular_taper(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const files::RequestError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

}  // namespace
