// Near fields of edge currents: the geometry matrices, the two kernels, NFPATR's sum
// with its mode word and blocking predicate, and the batch form used by the matrix fill.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "coupling/field_batch.hpp"
#include "coupling/near_field.hpp"
#include "numeric/blocking.hpp"
#include "numeric/vec3.hpp"

namespace {

using numeric::at;
using numeric::CMat3;
using numeric::Complex;
using numeric::CVec3;
using numeric::Vec3;

// Packs the real part into the upper and the imaginary part into the lower 32 bits. Unlike ==,
// comparing these words tells minus zero from plus zero.
std::uint64_t bits(Complex c) {
  return (std::uint64_t{std::bit_cast<std::uint32_t>(c.re)} << 32) | std::bit_cast<std::uint32_t>(c.im);
}

// Deterministic pseudo-random numbers in [-1, 1).
struct Noise {
  // The whole state of the sequence. Equal seeds repeat the same numbers, and the unsigned product
  // wraps modulo 2^32 without undefined behaviour.
  std::uint32_t seed;
  float operator()() {
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 gives [0, 2), so
    // results run from -1 up to 1 - 2^-23 and never reach 1.
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
};

// A model with a single source. count has to agree with the length of all three lists, so both
// currents are stored even when the mode leaves one unused.
files::CurrentModel one_point(const Vec3& p, const CVec3& j, const CVec3& m, int mode, float k) {
  files::CurrentModel model;
  model.count = 1;
  model.mode = mode;
  model.k = k;
  model.position = {p};
  model.electric = {j};
  model.magnetic = {m};
  return model;
}

// The generator comes in by reference, so successive calls continue one sequence and give
// different models.
files::CurrentModel noisy_model(int count, int mode, float k, Noise& noise) {
  files::CurrentModel model;
  model.count = count;
  model.mode = mode;
  model.k = k;
  for (int p = 0; p < count; ++p) {
    // The calls inside a braced list are evaluated from left to right, so the draws land in the
    // same components with every compiler. Sources stay within 2 cm in x and y and 5 mm in z.
    model.position.push_back({0.02f * noise(), 0.02f * noise(), 0.005f * noise()});
    model.electric.push_back({Complex{noise(), noise()}, Complex{noise(), noise()}, Complex{noise(), noise()}});
    model.magnetic.push_back({Complex{noise(), noise()}, Complex{noise(), noise()}, Complex{noise(), noise()}});
  }
  return model;
}

TEST(Geometry, RRMATGivesTheDistanceAndTheDyadOfTheUnitVector) {
  numeric::Mat3 rr{};
  float r = 0.0f;
  // The difference is (3, 4, 0), so the distance is 5 and the unit vector (0.6, 0.8, 0). Its
  // products give xy = 0.48, xx = 0.36 and yy = 0.64, and everything with z is zero.
  numeric::RRMAT({4.0f, 6.0f, 1.0f}, {1.0f, 2.0f, 1.0f}, rr, r);
  EXPECT_EQ(r, 5.0f);
  EXPECT_FLOAT_EQ(rr[at(0, 1)], 0.48f);
  EXPECT_FLOAT_EQ(rr[at(0, 0)], 0.36f);
  EXPECT_FLOAT_EQ(rr[at(1, 1)], 0.64f);
  EXPECT_EQ(rr[at(1, 0)], rr[at(0, 1)]);
  EXPECT_EQ(rr[at(2, 2)], 0.0f);
}

TEST(Geometry, RCROSSIAlongPlusZIsTheRotationAboutZ) {
  numeric::Mat3 c{};
  float r = 0.0f;
  numeric::RCROSSI({1.0f, 1.0f, 3.0f}, {1.0f, 1.0f, 1.0f}, c, r);
  EXPECT_EQ(r, 2.0f);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      // The first point minus the second is (0, 0, 2), with unit vector z. The matrix of the cross
      // product with z takes (vx, vy, vz) to (-vy, vx, 0), hence -1 in row 0, column 1 and +1 in
      // row 1, column 0. Swapping the points would flip both signs.
      const float expected = (i == 0 && j == 1) ? -1.0f : (i == 1 && j == 0) ? 1.0f : 0.0f;
      EXPECT_EQ(c[at(i, j)], expected) << i << ", " << j;
    }
}

TEST(Kernels, ElectricKernelIsSymmetricAndMagneticKernelAntisymmetricWithZeroDiagonal) {
  Noise noise{7u};
  for (int n = 0; n < 20; ++n) {
    const Vec3 obs{noise(), noise(), noise()};
    const Vec3 src{noise(), noise(), noise()};
    // Wavenumbers run from 5 up to just under 205 per metre.
    const float k = 5.0f + 100.0f * (noise() + 1.0f);
    CMat3 ge{}, gh{};
    coupling::GREJC(obs, src, k, ge);
    coupling::GRHJC(obs, src, k, gh);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(gh[at(i, i)], Complex{}) << i;
      for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(bits(ge[at(i, j)]), bits(ge[at(j, i)])) << i << ", " << j;
        // Compared by value and not by bits, because negating a zero gives minus zero, which
        // differs in its sign bit.
        EXPECT_EQ(gh[at(i, j)], -gh[at(j, i)]) << i << ", " << j;
      }
    }
  }
}

TEST(NearField, MagneticPointMatchesTheDipoleFieldNearAndFar) {
  // M = (0, 1, 0) at the origin, observed on the x axis with KR = 100.
  const float k = 200.0f;
  // KR = 100 is large enough for the far-field forms to be close and small enough for the near
  // terms to show at these tolerances.
  const float r = 0.5f;
  const files::CurrentModel model = one_point({0, 0, 0}, {}, {Complex{}, Complex{1.0f, 0.0f}, Complex{}}, 2, k);
  CVec3 e{}, h{};
  coupling::NFPATR(model, {0, 0, 0}, numeric::BLOCKN, 0.0f, {r, 0.0f, 0.0f}, e, h);

  using cd = std::complex<double>;
  // The reference is worked out in double, so the differences measured below come almost wholly
  // from the float code.
  const double kd = k, rd = r, x = kd * rd;
  // 200 * 0.299792498 * 0.008854185 is about 0.5309, the wavenumber divided by the 376.7 ohms of
  // free space.
  const double k_over_eta0 = kd * 0.299792498 * 0.008854185;  // K c eps0 = K / eta0
  const cd j(0.0, 1.0);
  const cd g = std::exp(-j * x) / (4.0 * M_PI * rd);
  // Exact: H = -j(K/eta0) (1 - j/x - 1/x^2) g y, E = (1/R + jK) g z.
  const cd h_exact = -j * k_over_eta0 * (1.0 - j / x - 1.0 / (x * x)) * g;
  const cd e_exact = (1.0 / rd + j * kd) * g;
  // Far-field forms, about 1 % off at KR = 100.
  const cd h_far = -j * k_over_eta0 * g;
  const cd e_far = j * kd * g;

  const cd hy(h[1].re, h[1].im), ez(e[2].re, e[2].im);
  // Near 100 neighbouring floats are about 7.6e-6 apart, so rounding the phase KR alone costs some
  // 1e-6 in relative terms. The bound of 2e-5 leaves room for that, but not for a missing 1/x
  // term, which would be 1e-2.
  EXPECT_LT(std::abs(hy - h_exact), 2e-5 * std::abs(h_exact));
  EXPECT_LT(std::abs(ez - e_exact), 2e-5 * std::abs(e_exact));
  // The leading term left out of both far-field forms is 1/x = 0.01 of the field, just inside the
  // bound of 0.012.
  EXPECT_LT(std::abs(hy - h_far), 0.012 * std::abs(h_far));
  EXPECT_LT(std::abs(ez - e_far), 0.012 * std::abs(e_far));
  for (const Complex& c : {h[0], h[2], e[0], e[1]}) EXPECT_LT(std::hypot(c.re, c.im), 1e-9 * std::abs(h_exact));
}

// Mode 1 takes the electric currents alone, 2 and 7 the magnetic ones alone, 0 and -3 both. Each
// case is given both currents, so one that should be ignored would show up in the sum.
TEST(NearField, ModeWordSelectsTheCurrentsThatContribute) {
  const Vec3 p{0.01f, -0.02f, 0.0f};
  const CVec3 jj{Complex{0.3f, 0.1f}, Complex{-0.2f, 0.5f}, Complex{0.1f, 0.0f}};
  const CVec3 mm{Complex{1.0f, -0.4f}, Complex{0.7f, 0.2f}, Complex{0.0f, 0.3f}};
  const Vec3 obs{0.3f, 0.2f, 0.05f};
  const float k = 60.0f;
  auto field = [&](const CVec3& j, const CVec3& m, int mode) {
    CVec3 e{}, h{};
    coupling::NFPATR(one_point(p, j, m, mode, k), {0, 0, 0}, numeric::BLOCKN, 0.0f, obs, e, h);
    return std::pair{e, h};
  };
  // The two parts are computed separately, with the other current zero, and serve as the building
  // blocks of every expected sum below.
  const auto [e_j, h_j] = field(jj, {}, 1);
  const auto [e_m, h_m] = field({}, mm, 2);
  struct Case {
    int mode;
    bool electric;
    bool magnetic;
  };
  for (const Case c : {Case{1, true, false}, Case{2, false, true}, Case{7, false, true}, Case{0, true, true},
                       Case{-3, true, true}}) {
    const auto [e, h] = field(jj, mm, c.mode);
    for (std::size_t i = 0; i < 3; ++i) {
      // One point: the electric part is added first, then the magnetic part.
      const Complex he = c.electric ? h_j[i] : Complex{};
      const Complex hm = c.magnetic ? h_m[i] : Complex{};
      const Complex ee = c.electric ? e_j[i] : Complex{};
      const Complex em = c.magnetic ? e_m[i] : Complex{};
      EXPECT_EQ(h[i], he + hm) << "mode " << c.mode << ", component " << i;
      EXPECT_EQ(e[i], ee + em) << "mode " << c.mode << ", component " << i;
    }
  }
}

// A blocking predicate returns a float, where 1 blocks the source and 0 lets it contribute. Its
// second argument is the source position with the offset already added.
float block_everything(float, const Vec3&, const Vec3&) { return 1.0f; }
float block_left_half(float, const Vec3& source, const Vec3&) { return source[0] < 0.0f ? 1.0f : 0.0f; }

TEST(NearField, BlockedPointsAreSkipped) {
  Noise noise{99u};
  const files::CurrentModel model = noisy_model(12, 0, 80.0f, noise);
  const Vec3 obs{0.2f, 0.1f, 0.0f};
  CVec3 e{}, h{};
  coupling::NFPATR(model, {0, 0, 0}, block_everything, 0.0f, obs, e, h);
  for (std::size_t i = 0; i < 3; ++i) {
    // With every source skipped the fields must be plus zero in each component, down to the sign
    // bit.
    EXPECT_EQ(bits(e[i]), bits(Complex{}));
    EXPECT_EQ(bits(h[i]), bits(Complex{}));
  }
  // Blocking the points left of x = 0 (after the offset) is removing them.
  const Vec3 offset{0.001f, 0.0f, 0.0f};
  files::CurrentModel right = model;
  right.position.clear();
  right.electric.clear();
  right.magnetic.clear();
  for (std::size_t p = 0; p < 12; ++p) {
    // The same test as block_left_half, made by hand on the shifted position. A source at x =
    // -0.0005 moves to +0.0005 and therefore stays.
    if (model.position[p][0] + offset[0] < 0.0f) continue;
    right.position.push_back(model.position[p]);
    right.electric.push_back(model.electric[p]);
    right.magnetic.push_back(model.magnetic[p]);
  }
  right.count = static_cast<int>(right.position.size());
  // Both sides of the cut need at least one source; otherwise the comparison would say nothing
  // about partial blocking.
  ASSERT_GT(right.count, 0);
  ASSERT_LT(right.count, 12);
  CVec3 e_right{}, h_right{};
  coupling::NFPATR(model, offset, block_left_half, 0.0f, obs, e, h);
  coupling::NFPATR(right, offset, numeric::BLOCKN, 0.0f, obs, e_right, h_right);
  // Exact equality can be asked for because the remaining sources keep their order, so the same
  // float additions happen in the same sequence.
  EXPECT_EQ(e, e_right);
  EXPECT_EQ(h, h_right);
}

TEST(FieldBatch, AgreesWithNFPATRBitForBitForEveryModeInstructionSetAndNumberOfPoints) {
  Noise noise{2024u};
  using coupling::VectorUnits;
  for (VectorUnits units : {VectorUnits::baseline, VectorUnits::avx2, VectorUnits::avx512}) {
    // A processor without this instruction set passes over it, so the builds covered depend on the
    // machine that runs the test.
    if (!coupling::vector_units_available(units)) continue;
    for (int mode : {2, 0, 1}) {
      const files::CurrentModel model = noisy_model(37, mode, 150.0f, noise);
      const Vec3 offset{0.001f, -0.002f, 0.0f};
      // 300 points: more than one chunk of lanes, and not a whole number of vectors.
      std::vector<Vec3> points;
      for (int i = 0; i < 300; ++i) points.push_back({0.1f + 0.3f * noise(), 0.3f * noise(), 0.01f * noise()});
      // Two points on the axes bring the total to 302, which is 37 vectors of 8 and 6 left over,
      // or 18 of 16 and 14. Their zero coordinates, one of them minus zero, exercise the signs of
      // zero too.
      points.push_back({0.5f, 0.0f, 0.0f});
      points.push_back({0.0f, -0.5f, -0.0f});
      std::vector<CVec3> h(points.size());
      coupling::magnetic_field_at(model, offset, points, h, units);
      for (std::size_t i = 0; i < points.size(); ++i) {
        CVec3 e_ref{}, h_ref{};
        // The batch form delivers H alone, so the E of the reference is computed but not compared.
        coupling::NFPATR(model, offset, numeric::BLOCKN, 0.0f, points[i], e_ref, h_ref);
        for (std::size_t c = 0; c < 3; ++c)
          ASSERT_EQ(bits(h[i][c]), bits(h_ref[c])) << "build " << static_cast<int>(units) << ", mode " << mode
                                                   << ", point " << i << ", component " << c;
      }
    }
  }
}

TEST(FieldBatch, CurrentsInThePlaneKeepTheSignsOfTheirZeroComponents) {
  // Element models put every point and current in z = 0; the zero z terms of the sum
  // still carry signs, which the batch form must reproduce (here the whole H(z) is zero).
  files::CurrentModel model;
  model.count = 3;
  model.mode = 2;
  model.k = 90.0f;
  model.position = {{-0.01f, 0.0f, 0.0f}, {0.0f, 0.01f, -0.0f}, {0.01f, -0.01f, 0.0f}};
  // Mode 2 does not use the electric currents, but the list still has to match count.
  model.electric.resize(3);
  model.magnetic = {{Complex{-0.0f, 0.0f}, Complex{0.0f, -0.0f}, Complex{}},
                    {Complex{1.0f, 0.0f}, Complex{-0.0f, 0.0f}, Complex{-0.0f, -0.0f}},
                    {Complex{0.0f, 0.5f}, Complex{-1.0f, 0.0f}, Complex{}}};
  const std::vector<Vec3> points = {{0.1f, 0.0f, 0.0f}, {-0.1f, -0.2f, 0.0f}, {0.0f, 0.3f, -0.0f}};
  std::vector<CVec3> h(points.size());
  // No instruction set is named here, so the call runs with its default choice.
  coupling::magnetic_field_at(model, {0, 0, 0}, points, h);
  for (std::size_t i = 0; i < points.size(); ++i) {
    CVec3 e_ref{}, h_ref{};
    coupling::NFPATR(model, {0, 0, 0}, numeric::BLOCKN, 0.0f, points[i], e_ref, h_ref);
    // Only the bits can show a difference here, since == takes minus zero and plus zero as equal.
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(bits(h[i][c]), bits(h_ref[c])) << i << ", " << c;
  }
}

}  // namespace
