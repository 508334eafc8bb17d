// vorkan's rectangular patch model: its circular rule, the conductance integral, the
// current model on a rectangle, and the agreement with veskan's model for a square.

#include <gtest/gtest.h>

#include <cmath>

#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"
#include "coupling_fixtures.hpp"
#include "test_support.hpp"

namespace {

using numeric::Complex;
using numeric::CVec3;
using numeric::Vec3;

// One sampled edge point: where it lies and the magnetic current there, the two results RPPERM
// hands back through reference arguments.
struct EdgeSample {
  Vec3 p;
  CVec3 m;
};
// Both fields start at zero, so a component that RPPERM leaves alone would still compare as zero.
EdgeSample rect_point(float t, float a, float b, int edge, float pol, float ratio) {
  EdgeSample s{};
  coupling::rect_patch::RPPERM(t, a, b, s.p, s.m, edge, pol, ratio);
  return s;
}
// Takes the same arguments in the same order as rect_point, so that samples of the two models can
// be compared field by field.
EdgeSample pair_point(float t, float a, float b, int edge, float pol, float ratio) {
  EdgeSample s{};
  coupling::edge_pair::RPPERM(t, a, b, s.p, s.m, edge, pol, ratio);
  return s;
}

// The circular case is whatever is left after 0 and 2: -2 belongs to it although its magnitude is
// 2, and so do the fractions.
TEST(RectPatchModel, CircularTermsWheneverPolIsNeitherZeroNorTwo) {
  const float a = 0.03f, b = 0.04f, t = 0.007f;
  for (int edge = 1; edge <= 4; ++edge) {
    const EdgeSample linear = rect_point(t, a, b, edge, 0.0f, 1.5f);
    for (float pol : {0.5f, -2.0f, 3.0f, 1.0f}) {
      const EdgeSample s = rect_point(t, a, b, edge, pol, 1.5f);
      const std::size_t c = edge % 2 == 1 ? 1 : 0;  // the component the edge carries
      // The in-phase part is the linear current over the square root of two whatever the value of
      // POL; only the imaginary part depends on it.
      EXPECT_FLOAT_EQ(s.m[c].re, linear.m[c].re / 1.4142135f) << pol << ", edge " << edge;
      EXPECT_NE(s.m[c].im, 0.0f) << pol << ", edge " << edge;
      EXPECT_EQ(s.p, linear.p);
    }
    // The quadrature term scales with POL.
    const std::size_t c = edge % 2 == 1 ? 1 : 0;
    EXPECT_FLOAT_EQ(rect_point(t, a, b, edge, 0.5f, 1.5f).m[c].im * 2.0f, rect_point(t, a, b, edge, 1.0f, 1.5f).m[c].im);
  }
}

// The sides differ, so an exchange of a and b would show.
TEST(RectPatchModel, PolarisationTwoIsTheLinearModeTurnedIntoTheOtherPlane) {
  const float a = 0.03f, b = 0.045f;
  for (int edge = 1; edge <= 4; ++edge) {
    const EdgeSample lin = rect_point(0.011f, a, b, edge, 0.0f, 0.7f);
    const EdgeSample turned = rect_point(0.011f, a, b, edge, 2.0f, 0.7f);
    // The point is mirrored across the line x = y, while the current below is turned by a quarter:
    // a linear (0, 1) becomes (-1, 0), and (1, 0) becomes (0, 1).
    EXPECT_EQ(turned.p, (Vec3{lin.p[1], lin.p[0], lin.p[2]})) << edge;
    EXPECT_EQ(turned.m[0], -lin.m[1]) << edge;
    EXPECT_EQ(turned.m[1], lin.m[0]) << edge;
  }
}

TEST(RectPatchModel, ConductanceIsTheDoubleIntegralOverBothAngles) {
  // Midpoint rule in double over the same integrand and limits, fine enough to stand for
  // the exact integral; the 16 x 16 point rules must agree closely.
  const struct {
    float w, l, f;
  } cases[] = {{0.04f, 0.03f, 3.0f}, {0.03f, 0.045f, 3.0f}, {0.01f, 0.012f, 10.0f}};
  for (const auto& c : cases) {
    const double k0 = 20.9584465 * c.f;
    // The denominator ct^2 - p5 below must not reach zero. For the three cases p5 is about 2.77,
    // 1.23 and 1.56, above the largest ct^2 of 1. A longer patch or a higher frequency with k0 L
    // above pi would bring the zero into the range.
    const double a = k0 * c.w / 2.0, half_l = k0 * c.l / 2.0, p5 = std::pow(M_PI / (k0 * c.l), 2.0);
    // Keep this even. The integrand divides by sin(ph), and with an even count the midpoints
    // straddle ph = 0; an odd count would put the middle one at zero, a 0/0. Midpoints also keep
    // th off 0 and pi, where st vanishes.
    const int n = 800;
    const double lim = 1.570796;
    double outer = 0.0;
    for (int i = 0; i < n; ++i) {
      const double th = (i + 0.5) * M_PI / n;
      const double ct = std::cos(th), st = std::sin(th), p8 = ct * st / (ct * ct - p5);
      double inner = 0.0;
      for (int j = 0; j < n; ++j) {
        const double ph = -lim + (j + 0.5) * 2.0 * lim / n;
        const double s = std::sin(a * st * std::sin(ph));
        const double x = 2.0 * s * p8 / M_PI, y = s * std::cos(ph) / (M_PI * std::sin(ph) * st);
        inner += x * x + y * y;
      }
      // The inner step is applied here, once for each th; the outer step pi / n is applied after
      // the loop.
      inner *= 2.0 * lim / n;
      const double cc = std::cos(half_l * ct);
      outer += 4.0 * inner * cc * cc * st;
    }
    const double g = outer * (M_PI / n) / 376.73;
    EXPECT_NEAR(coupling::rect_patch::MPPRD(c.w, c.l, c.f), g, 1e-4 * g) << c.w << " x " << c.l << " at " << c.f;
  }
}

TEST(RectPatchModel, EdgesOneAndThreeAreSampledOverTheWidthAndTwoAndFourOverTheLength) {
  const float l = 0.03f, w = 0.05f, f = 3.0f;
  const int npts = 4;
  // Both orders are run, one patch wider than long and one longer than wide, so exchanged
  // dimensions cannot pass unnoticed.
  for (const auto& [len, wid] : {std::pair{l, w}, std::pair{w, l}}) {
    const files::CurrentModel m = coupling::rect_patch::RPACUR(len, wid, f, 0.0f, npts, 1.0f);
    // Four edges of npts points, stored edge after edge: edge 1 begins at index 0, edge 2 at 4,
    // edge 3 at 8 and edge 4 at 12.
    ASSERT_EQ(m.count, 16);
    EXPECT_EQ(m.mode, 2);
    const float dw = wid / 4.0f, dl = len / 4.0f;
    // MPPRD takes the width first, whereas RPACUR takes the length first.
    const float cnorm = 2.0f * std::sqrt(1.0f / coupling::rect_patch::MPPRD(wid, len, f));
    // Edge 1: x = L/2, y from -W/2 in steps of DW; its current is CNORM DW.
    EXPECT_EQ(m.position[0], (Vec3{len / 2, 0.5f * dw - wid / 2, 0}));
    EXPECT_FLOAT_EQ(m.position[1][1] - m.position[0][1], dw);
    EXPECT_FLOAT_EQ(m.magnetic[0][1].re, cnorm * dw);
    // Edge 2: y = W/2, x from -L/2 in steps of DL.
    EXPECT_EQ(m.position[4], (Vec3{0.5f * dl - len / 2, wid / 2, 0}));
    EXPECT_FLOAT_EQ(m.position[5][0] - m.position[4][0], dl);
    // Edges 3 and 4 begin at the same low end as edges 1 and 2, on the opposite sides; the
    // numbering does not run on around the patch.
    EXPECT_EQ(m.position[8], (Vec3{-len / 2, 0.5f * dw - wid / 2, 0}));
    EXPECT_EQ(m.position[12], (Vec3{0.5f * dl - len / 2, -wid / 2, 0}));
  }
}

TEST(RectPatchModel, SquareElementMatchesTheEdgePairModelExceptForItsNormalisation) {
  const float l = 0.04f, f = 3.0f;
  // Both linear polarisations, then circular ones of either sign and of uneven size; -1.99 lies
  // close to -2 without being a special value.
  for (float pol : {0.0f, 2.0f, 1.0f, -1.0f, 1.5f, -1.99f}) {
    for (int edge = 1; edge <= 4; ++edge) {
      for (float t : {0.001f, 0.019f, 0.033f}) {
        const EdgeSample r = rect_point(t, l, l, edge, pol, 1.8f);
        const EdgeSample v = pair_point(t, l, l, edge, pol, 1.8f);
        // Equality is exact here and for the positions below: before normalisation the two models
        // must give identical floats.
        EXPECT_EQ(r.p, v.p) << pol;
        EXPECT_EQ(r.m, v.m) << pol;
      }
    }
    const files::CurrentModel rect = coupling::rect_patch::RPACUR(l, l, f, pol, 3, 1.8f);
    const files::CurrentModel pair = coupling::edge_pair::SPACUR(l, f, pol, 3, 1.8f);
    EXPECT_EQ(rect.position, pair.position) << pol;
    EXPECT_EQ(rect.k, pair.k) << pol;
    // The currents differ by one real factor, the ratio of the two normalisations.
    const float scale = 2.0f * std::sqrt(1.0f / coupling::rect_patch::MPPRD(l, l, f)) /
                        coupling::edge_pair::normalisation_value(l * f / 0.299792498f);
    // Three points on each of four edges make the 12 entries. The tolerance is relative to the
    // component itself, so where the rectangular model gives zero the other must give zero as
    // well.
    for (std::size_t k = 0; k < 12; ++k)
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(rect.magnetic[k][c].re, pair.magnetic[k][c].re * scale, 1e-5f * std::abs(rect.magnetic[k][c].re));
        EXPECT_NEAR(rect.magnetic[k][c].im, pair.magnetic[k][c].im * scale, 1e-5f * std::abs(rect.magnetic[k][c].im));
      }
  }
}

TEST(RectPatchModel, GnormIsTakenAtTheOperatingFrequency) {
  test_support::ScratchDir dir;
  const files::ArrayFile array = coupling_fixtures::make_array(dir.file("one.arr"), 3.0f, {{0.0f, 0.0f}});
  numeric::ComplexMatrix y(2);
  files::CurrentModel model;
  // With the file at 3 GHz, the factors 1.0 and 1.1 mean 3.0 and 3.3 GHz. The second would fail if
  // the normalisation were taken at the file's frequency.
  for (float fnorm : {1.0f, 1.1f}) {
    const float gnorm =
        coupling::rect_patch::RPMIMC(y, array, fnorm, {0.03f, 0.04f, 0.0f, 2, 1.0f}, dir.file("vorjun.cur"), model);
    EXPECT_EQ(gnorm, 2.0f * std::sqrt(1.0f / coupling::rect_patch::MPPRD(0.04f, 0.03f, 3.0f * fnorm))) << fnorm;
    EXPECT_EQ(y(1, 1), (Complex{2.0f, 0.0f}));
  }
  // The fourth value of the element is its number of points per edge; zero is refused with an
  // exception.
  EXPECT_THROW(coupling::rect_patch::RPMIMC(y, array, 1.0f, {0.03f, 0.04f, 0.0f, 0, 1.0f}, dir.file("v.cur"), model),
               std::invalid_argument);
}

}  // namespace
