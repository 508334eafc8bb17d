// The band interpolation of the mutual admittances against direct fills at every one of
// 21 frequencies across the band (the band's edges and the points between the anchors
// included): the largest error over every entry of a jittered 6 x 6 array of the
// textbook's 10 GHz patch (11.9 x 9.1 mm) at about half a wavelength, relative to the
// patch's self conductance (the unit of the programs' normalised matrix).
#include "coupling/band_interpolation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "coupling/rect_patch_model.hpp"

namespace {

coupling::EdgeModel patch_edges() {
  coupling::EdgeModel m;
  m.steps = &coupling::rect_patch::model_steps();
  m.length_m = 0.00906f;
  m.width_m = 0.01186f;
  m.npts = 10;
  return m;
}

void jittered_grid(int side, float spacing, std::vector<float>& x, std::vector<float>& y) {
  std::uint32_t seed = 11u;
  const auto jitter = [&] {
    seed = seed * 1664525u + 1013904223u;
    return 0.002f * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < side * side; ++i) {
    x.push_back(static_cast<float>(i % side) * spacing + jitter());
    y.push_back(static_cast<float>(i / side) * spacing + jitter());
  }
}

// The largest error of the interpolated entries over 21 frequencies of the band, over G.
double band_error(const coupling::EdgeModel& m, const std::vector<float>& x, const std::vector<float>& y, double lo,
                  double hi, int anchors) {
  const coupling::BandCoupling band(m, x, y, lo, hi, anchors);
  const int n = static_cast<int>(x.size());
  numeric::ComplexMatrix direct(n), interpolated(n);
  double worst = 0.0;
  for (int s = 0; s <= 20; ++s) {
    const double f = lo + (hi - lo) * s / 20.0;
    coupling::fill_mutual_siemens(direct, m, static_cast<float>(f), x, y);
    band.mutual_at(f, interpolated);
    const double g = coupling::mode_radiation_conductance(m, static_cast<float>(f));
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i)
        worst = std::max(worst, std::hypot(static_cast<double>(direct(i, j).re) - interpolated(i, j).re,
                                           static_cast<double>(direct(i, j).im) - interpolated(i, j).im) / g);
  }
  return worst;
}

TEST(BandCoupling, AnchorsABandNeedsForOneInTenThousand) {
  // The least anchor count for 1e-4 against the band's width about 10 GHz; one fewer
  // misses it. Measured (error with the count, with one fewer): 2 %: 5.2e-5, 7.8e-3;
  // 10 %: 2.9e-5, 1.4e-3; 20 %: 4.2e-6, 2.4e-4; 40 %: 7.4e-5, >1e-4; 60 %: 1.8e-5, 1.1e-4.
  // (The single-precision fill itself is good to about 1e-6 of G.)
  const struct {
    double width;
    int anchors;
  } table[] = {{0.02, 2}, {0.10, 3}, {0.20, 4}, {0.40, 4}, {0.60, 6}};
  std::vector<float> x, y;
  jittered_grid(6, 0.016f, x, y);
  const coupling::EdgeModel m = patch_edges();
  for (const auto& row : table) {
    const double lo = 10.0 * (1 - row.width / 2), hi = 10.0 * (1 + row.width / 2);
    const double enough = band_error(m, x, y, lo, hi, row.anchors);
    const double fewer = band_error(m, x, y, lo, hi, row.anchors - 1);
    EXPECT_LE(enough, 1e-4) << row.width;
    EXPECT_GT(fewer, 1e-4) << row.width;
  }
}

TEST(BandCoupling, AnAnchorIsTheFillItself) {
  // At an anchor the weights are 1 and 0: the fill's entry, its phase taken out and put
  // back in double precision, to the single-precision rounding of the stored entry.
  std::vector<float> x, y;
  jittered_grid(3, 0.016f, x, y);
  const coupling::EdgeModel m = patch_edges();
  const coupling::BandCoupling band(m, x, y, 9.5, 10.5, 3);
  const int n = static_cast<int>(x.size());
  numeric::ComplexMatrix direct(n), interpolated(n);
  for (const double fa : band.anchors()) {
    coupling::fill_mutual_siemens(direct, m, static_cast<float>(fa), x, y);
    band.mutual_at(fa, interpolated);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        const double scale = std::hypot(direct(i, j).re, direct(i, j).im);
        EXPECT_NEAR(interpolated(i, j).re, direct(i, j).re, 3e-7 * scale + 1e-30);
        EXPECT_NEAR(interpolated(i, j).im, direct(i, j).im, 3e-7 * scale + 1e-30);
      }
  }
  // A sweep turns the phases by recurrence: the entries of mutual_at to single precision.
  int seen = 0;
  band.sweep(9.5, 0.05, 21, interpolated, [&](int s, double f, const numeric::ComplexMatrix& swept) {
    band.mutual_at(f, direct);
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) {
        const double scale = std::hypot(direct(i, j).re, direct(i, j).im);
        EXPECT_NEAR(swept(i, j).re, direct(i, j).re, 1.2e-7 * scale + 1e-30) << s;
        EXPECT_NEAR(swept(i, j).im, direct(i, j).im, 1.2e-7 * scale + 1e-30) << s;
      }
    ++seen;
  });
  EXPECT_EQ(seen, 21);
  EXPECT_THROW(coupling::BandCoupling(m, x, y, 10.5, 9.5, 3), std::invalid_argument);
  EXPECT_THROW(coupling::BandCoupling(m, x, y, 9.5, 10.5, 0), std::invalid_argument);
}

}  // namespace
