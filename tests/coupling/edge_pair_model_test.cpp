// veskan's edge-pair element model: the normalisation table, the edge currents of RPPERM
// for the polarisation choices, the current model SPACUR writes, and SPMIMC's set-up.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "coupling/edge_currents.hpp"
#include "coupling/edge_pair_model.hpp"
#include "coupling_fixtures.hpp"
#include "files/current_file.hpp"
#include "test_support.hpp"

namespace {

using coupling::edge_pair::RPPERM;
using numeric::Complex;
using numeric::CVec3;
using numeric::Vec3;

constexpr float kL = 0.04f;  // metres

// The point and the magnetic current that RPPERM hands back through its reference parameters,
// bundled so that one call can stand inside an expectation.
struct EdgeSample {
  Vec3 p;
  CVec3 m;
};
// Both members start at zero, and a and b default to the square patch that SPACUR is compared with
// further down.
EdgeSample at_point(float t, int edge, float pol, float ratio, float a = kL, float b = kL) {
  EdgeSample s{};
  RPPERM(t, a, b, s.p, s.m, edge, pol, ratio);
  return s;
}

TEST(EdgePairModel, NormalisationComesFromTheTableAtTheLengthInWavelengths) {
  EXPECT_EQ(coupling::edge_pair::normalisation_value(0.30f), 42.296f);
  // The factor is one over the square of half the table value: 42.296 / 2 = 21.148, squared about
  // 447.24, so about 0.002236. The comparison is exact, so the order of the float operations
  // matters here.
  EXPECT_EQ(coupling::edge_pair::RRADCN(0.30f), 1.0f / ((42.296f / 2.0f) * (42.296f / 2.0f)));
  const float between = coupling::edge_pair::normalisation_value(0.31f);
  EXPECT_LT(between, 42.296f);
  EXPECT_GT(between, 40.283f);
  // Beyond the table the end points extrapolate.
  EXPECT_GT(coupling::edge_pair::normalisation_value(0.08f), 111.6f);
  // Table values fall as the length grows, so extrapolation has to go above 111.6 at the short end
  // and below 27.398 at the long end. Holding the end value instead would fail these strict
  // comparisons.
  EXPECT_LT(coupling::edge_pair::normalisation_value(0.56f), 27.398f);
}

struct LinearCase {
  int edge;
  float t;
  Vec3 position;
  CVec3 current;
};

// Edges 1 and 3 lie at x = +L/2 and -L/2 with s along y, and carry the constant currents SR and
// SRI. Edges 2 and 4 lie at y = +L/2 and -L/2 with s along x, and carry a sine whose factor is SRI
// for s < 0 and SR for s > 0.
TEST(EdgePairModel, LinearEdgeCurrentsFollowTheEdgeTableAndTheRatio) {
  // RATIO = 4: SR = 2, SRI = 0.5. s in metres, so pi s / 2 is a small angle.
  const float s1 = 0.005f - kL / 2.0f;  // T = 0.005 on any edge
  // T = 0.005 gives s = 0.005 - 0.02 = -0.015 and a sine of about -0.02356. Edge 2 there expects
  // -0.5 * -0.02356 = +0.01178, while T = 0.035 gives s = +0.015 and expects -2 * 0.02356 =
  // -0.0471.
  const float sn = std::sin(3.1415927f * s1 / 2.0f);
  const LinearCase cases[] = {
      {1, 0.005f, {kL / 2, s1, 0}, {Complex{}, Complex{2.0f, 0}, Complex{}}},
      {2, 0.005f, {s1, kL / 2, 0}, {Complex{-0.5f * sn, 0}, Complex{}, Complex{}}},  // s < 0: SRI
      {3, 0.005f, {-kL / 2, s1, 0}, {Complex{}, Complex{0.5f, 0}, Complex{}}},
      {4, 0.005f, {s1, -kL / 2, 0}, {Complex{0.5f * sn, 0}, Complex{}, Complex{}}},
      {2, 0.035f, {0.015f, kL / 2, 0}, {Complex{-2.0f * std::sin(3.1415927f * 0.015f / 2.0f), 0}, Complex{}, Complex{}}},
  };
  for (const LinearCase& c : cases) {
    const EdgeSample s = at_point(c.t, c.edge, 0.0f, 4.0f);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(s.p[i], c.position[i]) << "edge " << c.edge << ", T " << c.t;
      EXPECT_NEAR(s.m[i].re, c.current[i].re, 1e-6f) << "edge " << c.edge << ", T " << c.t;
      // Linear polarisation keeps the currents real, so the imaginary parts have to be exactly
      // zero, with no tolerance.
      EXPECT_EQ(s.m[i].im, 0.0f);
    }
  }
  // RATIO 1: equal radiating-edge currents of 1 and S = 1 on both halves of edges 2 and 4.
  EXPECT_EQ(at_point(0.01f, 1, 0.0f, 1.0f).m[1].re, 1.0f);
  EXPECT_EQ(at_point(0.01f, 3, 0.0f, 1.0f).m[1].re, 1.0f);
  // T = 0.01 and 0.03 give s = -0.01 and +0.01. The sine is odd, so with equal factors on both
  // halves the two currents differ in sign alone.
  EXPECT_EQ(at_point(0.01f, 2, 0.0f, 1.0f).m[0].re, -at_point(0.03f, 2, 0.0f, 1.0f).m[0].re);
}

// The position is mirrored in the line x = y, but the current is turned by a quarter turn, (mx,
// my) to (-my, mx). For edge 1 the point (L/2, s) becomes (s, L/2) and the current (0, SR) becomes
// (-SR, 0).
TEST(EdgePairModel, PolarisationTwoExchangesXAndYAndTurnsTheCurrent) {
  for (int edge = 1; edge <= 4; ++edge) {
    for (float t : {0.002f, 0.013f, 0.031f}) {
      const EdgeSample lin = at_point(t, edge, 0.0f, 2.5f);
      const EdgeSample turned = at_point(t, edge, 2.0f, 2.5f);
      EXPECT_EQ(turned.p, (Vec3{lin.p[1], lin.p[0], lin.p[2]})) << edge;
      EXPECT_EQ(turned.m[0], -lin.m[1]) << edge;
      EXPECT_EQ(turned.m[1], lin.m[0]) << edge;
      EXPECT_EQ(turned.m[2], Complex{}) << edge;
    }
  }
}

// The integer part is cut towards zero, so 1.5 counts as 1 and -1.99 as -1. It decides whether the
// circular terms appear, but the terms themselves are multiplied by the full POL, whose sign also
// sets the sign of the imaginary parts.
TEST(EdgePairModel, CircularTermsOnlyWhenTheIntegerPartOfPolIsOne) {
  const float t = 0.006f;
  const float s = t - kL / 2.0f;
  const float sn = std::sin(3.1415927f * s / 2.0f);
  const float sr = std::sqrt(2.0f), sri = 1.0f / sr;  // RATIO 2; s < 0 so S = SRI
  const float root2 = 1.4142135f;
  for (float pol : {1.0f, 1.5f, -1.0f, -1.99f}) {
    const CVec3 m1 = at_point(t, 1, pol, 2.0f).m;
    const CVec3 m2 = at_point(t, 2, pol, 2.0f).m;
    const CVec3 m3 = at_point(t, 3, pol, 2.0f).m;
    const CVec3 m4 = at_point(t, 4, pol, 2.0f).m;
    EXPECT_NEAR(m1[1].re, sr / root2, 1e-6f) << pol;
    // With s = -0.014 the sine is about -0.022, so this term is about 0.011 times POL and gets a
    // tighter tolerance than the terms of order one. The imaginary part on edge 2, by contrast, is
    // simply -POL, as SR equals root2 here.
    EXPECT_NEAR(m1[1].im, -sri * pol * sn / root2, 1e-7f) << pol;
    EXPECT_NEAR(m2[0].re, -sri * sn / root2, 1e-7f) << pol;
    EXPECT_NEAR(m2[0].im, -sr * pol / root2, 1e-6f) << pol;
    EXPECT_NEAR(m3[1].re, sri / root2, 1e-6f) << pol;
    EXPECT_NEAR(m3[1].im, sri * pol * sn / root2, 1e-7f) << pol;
    EXPECT_NEAR(m4[0].re, sri * sn / root2, 1e-7f) << pol;
    EXPECT_NEAR(m4[0].im, -sri * pol / root2, 1e-6f) << pol;
  }
  // 0.5 and 2.5 have integer part 0 and 2: linear, exactly as POL = 0.
  for (float pol : {0.5f, -0.5f, 2.5f}) {
    // POL = 2.5 gives the untouched linear currents, not those of POL = 2: the exchange of x and y
    // in the test above is not applied to it.
    for (int edge = 1; edge <= 4; ++edge) {
      EXPECT_EQ(at_point(t, edge, pol, 2.0f).m, at_point(t, edge, 0.0f, 2.0f).m) << pol << ", edge " << edge;
    }
  }
}

// Points are stored edge by edge, so edge 3, point 2 has index 2 * 3 + 2 - 1 = 7. Each edge is cut
// into npts equal segments, sampled at T = (i - 0.5) * dl, here about 0.0067, 0.02 and 0.0333 m.
TEST(EdgePairModel, CurrentModelSamplesEachEdgeAtSegmentCentresScaledByVAndTheSegment) {
  const float f = 3.0f;
  const int npts = 3;
  const files::CurrentModel m = coupling::edge_pair::SPACUR(kL, f, 0.0f, npts, 2.0f);
  // Frequencies are in GHz, so the speed of light is written in metres times GHz.
  const float lambda = 0.299792498f / f;
  ASSERT_EQ(m.count, 12);
  EXPECT_EQ(m.mode, 2);
  EXPECT_EQ(m.k, 2.0f * 3.1415927f / lambda);
  const float v = coupling::edge_pair::normalisation_value(kL / lambda);
  const float dl = kL / 3.0f;
  for (int edge = 1; edge <= 4; ++edge) {
    for (int i = 1; i <= npts; ++i) {
      const std::size_t k = static_cast<std::size_t>((edge - 1) * npts + i - 1);
      const EdgeSample s = at_point((static_cast<float>(i) - 0.5f) * dl, edge, 0.0f, 2.0f);
      EXPECT_EQ(m.position[k], s.p) << k;
      for (std::size_t c = 0; c < 3; ++c) {
        // The tolerance scales with v * dl, which makes it relative to the size of the stored
        // currents.
        EXPECT_NEAR(m.magnetic[k][c].re, s.m[c].re * v * dl, 1e-6f * v * dl) << k;
        EXPECT_EQ(m.electric[k][c], Complex{}) << k;
      }
    }
  }
}

// A single segment is sampled at T = L/2, where s = 0. The sine on edges 2 and 4 is then exactly
// zero, while the constant currents on edges 1 and 3 remain.
TEST(EdgePairModel, OnePointPerEdgeSitsAtTheCentresAndLeavesEdgesTwoAndFourWithoutLinearCurrent) {
  const files::CurrentModel m = coupling::edge_pair::SPACUR(kL, 3.0f, 0.0f, 1, 1.0f);
  ASSERT_EQ(m.count, 4);
  const Vec3 centres[] = {{kL / 2, 0, 0}, {0, kL / 2, 0}, {-kL / 2, 0, 0}, {0, -kL / 2, 0}};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(m.position[k], centres[k]) << k;
  EXPECT_GT(m.magnetic[0][1].re, 0.0f);
  EXPECT_GT(m.magnetic[2][1].re, 0.0f);
  for (std::size_t k : {1u, 3u})
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(m.magnetic[k][c], Complex{}) << k;
}

// The matrix has order 4 but the array has one element, so only y(1, 1) belongs to the result.
// Four edges of 5 points give 20 points, and the file is expected to hold 21 units of 76 bytes,
// 1596 in all.
TEST(EdgePairModel, SingleElementGivesTheUnitDiagonalAndStillWritesTheCurrentFile) {
  test_support::ScratchDir dir;
  const files::ArrayFile array = coupling_fixtures::make_array(dir.file("one.arr"), 3.0f, {{0.0f, 0.0f}});
  numeric::ComplexMatrix y(4);
  files::CurrentModel model;
  const std::string scratch = dir.file("vesjun.cur");
  const float gnorm = coupling::edge_pair::SPMIMC(y, array, 1.0f, {kL, 0.0f, 0.0f, 5, 1.0f}, scratch, model);
  EXPECT_EQ(coupling_fixtures::bits(y(1, 1)), coupling_fixtures::bits(Complex{2.0f, 0.0f}));
  EXPECT_EQ(y(2, 1), Complex{});  // nothing outside the leading block
  EXPECT_EQ(model.count, 20);
  EXPECT_EQ(std::filesystem::file_size(scratch), 21 * 76u);
  // SPMIMC must hand back the very model that SPACUR builds at the same frequency, so positions,
  // currents and wavenumber are compared without a tolerance.
  const files::CurrentModel written = coupling::edge_pair::SPACUR(kL, 3.0f, 0.0f, 5, 1.0f);
  EXPECT_EQ(model.position, written.position);
  EXPECT_EQ(model.magnetic, written.magnetic);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(model.k), std::bit_cast<std::uint32_t>(written.k));
  EXPECT_GT(gnorm, 0.0f);
}

TEST(EdgePairModel, GnormIsTheTableValueAtTheFileFrequency) {
  test_support::ScratchDir dir;
  const files::ArrayFile array = coupling_fixtures::make_array(dir.file("one.arr"), 3.0f, {{0.0f, 0.0f}});
  numeric::ComplexMatrix y(2);
  files::CurrentModel model;
  const float at_file = coupling::edge_pair::SPMIMC(y, array, 1.0f, {kL, 0.0f, 0.0f, 2, 1.0f}, dir.file("a.cur"), model);
  // The factor 1.2 moves the operating frequency to 3.6 GHz, where the patch is about 0.480
  // wavelengths long instead of 0.400. An unchanged result shows that the table is read at the
  // file's own frequency.
  const float detuned = coupling::edge_pair::SPMIMC(y, array, 1.2f, {kL, 0.0f, 0.0f, 2, 1.0f}, dir.file("b.cur"), model);
  EXPECT_EQ(detuned, at_file);
  EXPECT_FLOAT_EQ(at_file, coupling::edge_pair::normalisation_value(3.0f * kL / 0.299792498f));
  // The current model itself is at the operating frequency.
  EXPECT_EQ(model.k, 2.0f * 3.1415927f / (0.299792498f / (3.0f * 1.2f)));
}

TEST(EdgePairModel, RefusesPointCountsOutsideOneToFiveThousand) {
  test_support::ScratchDir dir;
  const files::ArrayFile array = coupling_fixtures::make_array(dir.file("one.arr"), 3.0f, {{0.0f, 0.0f}});
  numeric::ComplexMatrix y(2);
  files::CurrentModel model;
  for (int npts : {0, -1, 5001}) {
    EXPECT_THROW(coupling::edge_pair::SPMIMC(y, array, 1.0f, {kL, 0.0f, 0.0f, npts, 1.0f}, dir.file("x.cur"), model),
                 std::invalid_argument)
        << npts;
    EXPECT_FALSE(coupling::valid_points_per_edge(npts));
  }
  // The refusal has to come before anything is written. This check must stay ahead of the accepted
  // call below, which uses the same file name.
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.cur")));
  EXPECT_TRUE(coupling::valid_points_per_edge(5000));
  // The upper limit itself is accepted: 4 edges of 5000 points make 20000.
  coupling::edge_pair::SPMIMC(y, array, 1.0f, {kL, 0.0f, 0.0f, 5000, 1.0f}, dir.file("x.cur"), model);
  EXPECT_EQ(model.count, 20000);
}

}  // namespace
