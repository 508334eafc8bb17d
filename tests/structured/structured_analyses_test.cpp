// The figures that follow a coupled solution, on the structured path against the dense
// path's own routines on the same arrays: coupled efficiency (both modes), active
// admittance and reflection, and the pattern through the FFT of the lattice currents
// against the direct array sum.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "array/admittance.hpp"
#include "array/coupled_solve.hpp"
#include "pattern/array_field.hpp"
#include "structured/lattice_pattern.hpp"
#include "structured/structured_analyses.hpp"
#include "structured_fixtures.hpp"

namespace {

using numeric::Complex;
using structured_fixtures::Kind;
using structured_fixtures::LatticeCase;

const LatticeCase kCases[] = {
    {"circular outline", Kind::rectangular, 26, 26, 0.05, 0.05, 0.0, 12.4},
    {"triangular, failed elements", Kind::triangular, 18, 16, 0.055, 0.055 * 0.8660254, 12.0, 0.0, {4, 40, 41, 200}},
};

// Normalised currents with a taper and a scan phase, as a coupled solve would give.
std::vector<Complex> currents(const coupling::FillPreparation& fill) {
  std::vector<Complex> x(fill.x.size());
  double total = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double a = 0.3 + std::cos(fill.x[i] * 2.0) * std::cos(fill.y[i] * 2.0), psi = 20.0 * fill.x[i] - 9.0 * fill.y[i];
    x[i] = {static_cast<float>(a * std::cos(psi)), static_cast<float>(a * std::sin(psi))};
    total += a * a;
  }
  for (Complex& c : x) c = c / static_cast<float>(std::sqrt(total));
  return x;
}

// Both sides are the same sums in another order through single-precision rounding; the
// entries differ by the rounding of the positions (up to 1e-6 of a product on these
// arrays) and the product by 3e-7: 1e-5 leaves room, and a wrong diagonal term (2 instead
// of 1 in the denominator) moves the efficiency by tens of per cent.
constexpr double kFigureTolerance = 1e-5;

TEST(StructuredAnalyses, EfficiencyAndActiveAdmittanceAreTheDensePaths) {
  for (const LatticeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    const auto fill = structured_fixtures::prepared(structured_fixtures::positions(c), dir);
    const structured::StructuredAdmittance s(fill, structured::find_lattice_sites(fill.x, fill.y));
    const numeric::ComplexMatrix y = structured_fixtures::dense(fill);
    const auto x = currents(fill);
    for (int mode : {1, 2}) {
      // The dense path's sum runs over the N^2 entries in one single-precision accumulator,
      // whose rounding (measured up to 8e-5 here) exceeds the FFT path's; both are judged
      // against the same sums over the dense entries in double.
      double num = 0.0, den = 0.0;
      for (int j = 1; j <= s.size(); ++j) {
        const double mj = mode == 1 ? 1.0 : numeric::modulus(x[static_cast<std::size_t>(j - 1)]);
        num += mj * mj;
        for (int i = 1; i <= s.size(); ++i)
          den += i == j ? mj * mj : mj * (mode == 1 ? 1.0 : numeric::modulus(x[static_cast<std::size_t>(i - 1)])) * y(j, i).re;
      }
      const double exact = num / den;
      const auto dense = array::coupled_efficiency(mode, y, x), fast = structured::coupled_efficiency(mode, s, x);
      ASSERT_TRUE(dense && fast);
      EXPECT_NEAR(*fast, exact, kFigureTolerance * exact) << "mode " << mode;
      EXPECT_NEAR(*dense, exact, 2e-4 * exact) << "mode " << mode;
    }
    EXPECT_EQ(structured::coupled_efficiency(3, s, x), 1.0f);
    const auto act = structured::active_admittances(s, x);
    const auto gamma = structured::active_reflections(s, x);
    for (int m = 1; m <= s.size(); m += 37) {
      const auto dense = array::active_admittance(y, x, m);
      ASSERT_TRUE(dense && act[static_cast<std::size_t>(m - 1)]);
      const Complex a = *act[static_cast<std::size_t>(m - 1)];
      // Relative to the element's current: the sum is divided by x(m), which the taper
      // makes as small as a tenth of the largest.
      EXPECT_NEAR(a.re, dense->re, kFigureTolerance * 30) << "element " << m;
      EXPECT_NEAR(a.im, dense->im, kFigureTolerance * 30) << "element " << m;
      const Complex g = (Complex{1.0f, 0.0f} - *dense) / (Complex{1.0f, 0.0f} + *dense);
      EXPECT_NEAR(gamma[static_cast<std::size_t>(m - 1)].re, g.re, kFigureTolerance * 30);
      EXPECT_NEAR(gamma[static_cast<std::size_t>(m - 1)].im, g.im, kFigureTolerance * 30);
    }
  }
}

// Directions over the whole visible disk and its rim, including grating-lobe regions of
// the wider lattice.
std::vector<pattern::Direction> directions() {
  std::vector<pattern::Direction> d;
  for (int it = 0; it <= 90; it += 3)
    for (int ip = -180; ip < 180; ip += 7)
      d.push_back(pattern::direction_from_angles(static_cast<float>(it * 0.017453292519943295),
                                                 static_cast<float>(ip * 0.017453292519943295)));
  return d;
}

TEST(LatticePattern, ArraySumsAreTheDirectSumsToTheGriddingsAccuracy) {
  for (const LatticeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    const auto fill = structured_fixtures::prepared(structured_fixtures::positions(c), dir);
    const auto lattice = structured::find_lattice_sites(fill.x, fill.y);
    const auto x = currents(fill);
    const auto dirs = directions();
    const double k = fill.model.k;
    const auto sums = structured::array_sums(lattice, x, k, dirs);
    double scale = 0.0;
    for (const Complex& v : x) scale += numeric::modulus(v);
    double worst = 0.0;
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      std::complex<double> direct = 0.0;  // in double, from the positions themselves
      for (std::size_t i = 0; i < x.size(); ++i)
        direct += std::complex<double>(x[i].re, x[i].im) * std::polar(1.0, k * (double(dirs[d].u) * fill.x[i] + double(dirs[d].v) * fill.y[i]));
      worst = std::max(worst, std::abs(std::complex<double>(sums[d].re, sums[d].im) - direct) / scale);
    }
    // Gridding ~1e-7 and the float transform a few 1e-7 of sum |x|; the positions' own
    // rounding (1e-7 m, k d ~ 6e-6 rad) stays below that for these arrays under 1.3 m.
    EXPECT_LT(worst, 2e-6);
  }
}

TEST(LatticePattern, PatternIsThePatternLayersWhereItStandsAboveTheFloor) {
  test_support::ScratchDir dir;
  const auto fill = structured_fixtures::prepared(structured_fixtures::positions(kCases[0]), dir);
  const auto lattice = structured::find_lattice_sites(fill.x, fill.y);
  const auto x = currents(fill);
  const auto dirs = directions();
  std::vector<float> rx(fill.x.size()), ry(fill.y.size()), rz(fill.x.size(), 0.0f);
  for (std::size_t i = 0; i < rx.size(); ++i) rx[i] = fill.x[i] * fill.model.k, ry[i] = fill.y[i] * fill.model.k;
  const pattern::ArrayExcitation array{1.0f, static_cast<int>(x.size()), x, rx, ry, rz};
  for (int code : {1, 3, 9}) {
    std::vector<float> db(dirs.size()), deg(dirs.size()), ref_db(dirs.size()), ref_deg(dirs.size());
    structured::lattice_pattern(fill.model, lattice, x, code, dirs, db, deg);
    pattern::evaluate_directions(fill.model, array, code, dirs, ref_db, ref_deg);
    const float peak = *std::max_element(ref_db.begin(), ref_db.end());
    for (std::size_t d = 0; d < dirs.size(); ++d) {
      // An error of 2e-6 of the peak field is 0.02 dB at 60 dB below it.
      if (ref_db[d] < peak - 60.0f) continue;
      EXPECT_NEAR(db[d], ref_db[d], 0.02) << "code " << code << ", direction " << d;
    }
  }
}

}  // namespace
