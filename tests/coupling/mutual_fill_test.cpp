// The mutual admittance matrix of both element models: the fast fill against the plain
// one-entry routines bit for bit, independence of the thread count, the matrix's shape,
// and the fall of the coupling with distance.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"
#include "coupling_fixtures.hpp"
#include "test_support.hpp"

namespace {

using coupling::FillOptions;
using coupling_fixtures::Place;
using numeric::Complex;

constexpr float kFileGHz = 3.0f;  // wavelength 0.1 m

enum class Model { edge_pair, rect_patch };

// One row of a test table. The rows are brace-initialised by position, so a reordered field would
// silently change their meaning.
struct ElementSetup {
  Model model;
  float length_m;
  float width_m;  // rectangular patch only
  float pol;
  int npts;
  float ratio;
  float fnorm;
};

// Runs the fill of the chosen model and passes on the float it returns. The first five numbers
// travel in the PatchElement while fnorm goes in as its own argument; the CurrentModel filled on
// the way is dropped, so callers can compare only the return value, the matrix and the scratch
// file.
float fill(const ElementSetup& s, const files::ArrayFile& array, const std::string& scratch, numeric::ComplexMatrix& y,
           const FillOptions& options) {
  files::CurrentModel model;
  const coupling::PatchElement e{s.length_m, s.width_m, s.pol, s.npts, s.ratio};
  if (s.model == Model::edge_pair) return coupling::edge_pair::SPMIMC(y, array, s.fnorm, e, scratch, model, options);
  return coupling::rect_patch::RPMIMC(y, array, s.fnorm, e, scratch, model, options);
}

// Length, width and fnorm are left out, so two rows that differ only in those would read alike in
// a failure message.
std::string describe(const ElementSetup& s) {
  return std::string(s.model == Model::edge_pair ? "edge pair" : "rect patch") + ", pol " + std::to_string(s.pol) +
         ", npts " + std::to_string(s.npts) + ", ratio " + std::to_string(s.ratio);
}

TEST(MutualFill, FastFillAgreesBitForBitWithThePlainRoutinesOnOneOrMoreThreads) {
  // For each model the rows cover a pol of zero, above and below zero, npts down to a single
  // point, and an fnorm on both sides of 1.
  const ElementSetup setups[] = {
      {Model::edge_pair, 0.04f, 0.0f, 0.0f, 3, 1.0f, 1.0f},
      {Model::edge_pair, 0.035f, 0.0f, 2.0f, 2, 2.0f, 1.05f},
      {Model::edge_pair, 0.04f, 0.0f, -1.0f, 1, 0.5f, 0.95f},
      {Model::edge_pair, 0.045f, 0.0f, 1.5f, 5, 1.3f, 1.0f},
      {Model::rect_patch, 0.03f, 0.04f, 0.0f, 3, 1.0f, 1.0f},
      {Model::rect_patch, 0.03f, 0.045f, 0.5f, 2, 0.8f, 1.1f},
      {Model::rect_patch, 0.04f, 0.03f, 2.0f, 4, 1.0f, 1.0f},
      {Model::rect_patch, 0.035f, 0.035f, -1.0f, 1, 2.0f, 0.9f},
  };
  test_support::ScratchDir dir;
  // A scattered array (every displacement differs) and a regular grid (many entries share
  // one displacement, computed once).
  std::vector<Place> grid;
  // Three rows of four: i = 5 lands at (0.06, 0.07). The 66 pairs have only 17 nominal
  // displacements, counting opposite ones as the same.
  for (int i = 0; i < 12; ++i) grid.push_back({0.06f * static_cast<float>(i % 4), 0.07f * static_cast<float>(i / 4)});
  const files::ArrayFile arrays[] = {
      coupling_fixtures::make_array(dir.file("scattered.arr"), kFileGHz, coupling_fixtures::scattered(7)),
      coupling_fixtures::make_array(dir.file("grid.arr"), kFileGHz, grid),
  };
  for (const files::ArrayFile& array : arrays) {
    const int n = array.element_count();
    for (const ElementSetup& s : setups) {
      // The order 16 is larger than either array (7 and 12 elements), so the fills also run with a
      // matrix bigger than the element count; n limits the comparison to the elements.
      numeric::ComplexMatrix plain(16), one(16), two(16);
      const float g_plain = fill(s, array, dir.file("plain.cur"), plain, {.threads = 1, .plain_scalar = true});
      const float g_one = fill(s, array, dir.file("one.cur"), one, {.threads = 1});
      fill(s, array, dir.file("two.cur"), two, {.threads = 2});
      // Exact equality on purpose: a tolerance would hide a fast path that rounds differently from
      // the plain one.
      EXPECT_EQ(g_one, g_plain) << describe(s);
      EXPECT_TRUE(coupling_fixtures::same_bits(one, plain, n)) << n << " elements, " << describe(s);
      EXPECT_TRUE(coupling_fixtures::same_bits(two, plain, n)) << n << " elements, " << describe(s);
      // The currents written to the scratch file are an output too, and must match as text.
      EXPECT_EQ(test_support::read_text(dir.file("one.cur")), test_support::read_text(dir.file("plain.cur")));
    }
  }
}

TEST(MutualFill, ThreadCountDoesNotChangeABitOfALargerMatrix) {
  // Enough entries for many shares of work, and a row split across shares (64 points per edge).
  test_support::ScratchDir dir;
  const files::ArrayFile array =
      coupling_fixtures::make_array(dir.file("grid.arr"), kFileGHz, coupling_fixtures::scattered(40));
  const ElementSetup small_edges{Model::edge_pair, 0.04f, 0.0f, 0.0f, 2, 1.5f, 1.0f};
  numeric::ComplexMatrix one(64);
  fill(small_edges, array, dir.file("a.cur"), one, {.threads = 1});
  // The 780 pairs of 40 elements split evenly over 2 or 3 threads but not over 7.
  for (int threads : {2, 3, 7}) {
    numeric::ComplexMatrix shared(64);
    fill(small_edges, array, dir.file("b.cur"), shared, {.threads = threads});
    EXPECT_TRUE(coupling_fixtures::same_bits(one, shared, 40)) << threads << " threads";
  }

  const files::ArrayFile three_elements = coupling_fixtures::make_array(
      dir.file("three.arr"), kFileGHz, {{0.0f, 0.0f}, {0.08f, 0.01f}, {0.03f, 0.09f}});
  // The 70 points must stay above the 64 named at the top of this test, or the split row is no
  // longer exercised.
  const ElementSetup many_points{Model::rect_patch, 0.03f, 0.04f, 1.0f, 70, 1.0f, 1.0f};
  numeric::ComplexMatrix plain(4), fast(4);
  fill(many_points, three_elements, dir.file("p.cur"), plain, {.threads = 1, .plain_scalar = true});
  fill(many_points, three_elements, dir.file("f.cur"), fast, {.threads = 2});
  EXPECT_TRUE(coupling_fixtures::same_bits(fast, plain, 3));
}

// The fill tells its progress per share of work: the shares grow from call to call,
// never from two threads at once, and end at exactly 1; listening changes no bit.
TEST(MutualFill, ProgressGrowsToOneAndChangesNoBit) {
  test_support::ScratchDir dir;
  const files::ArrayFile array =
      coupling_fixtures::make_array(dir.file("grid.arr"), kFileGHz, coupling_fixtures::scattered(40));
  const ElementSetup setup{Model::edge_pair, 0.04f, 0.0f, 0.0f, 2, 1.5f, 1.0f};
  numeric::ComplexMatrix quiet(64), told(64);
  fill(setup, array, dir.file("q.cur"), quiet, {.threads = 2});
  std::vector<double> shares;
  // Counts the threads now inside the callback. fetch_add returns the count before the increment,
  // so a lone caller sees 0 and a second one arriving meanwhile sees 1, which sets overlapped for
  // good.
  std::atomic<int> inside{0};
  bool overlapped = false;
  FillOptions options{.threads = 2};
  options.progress = [&](double share) {
    overlapped = overlapped || inside.fetch_add(1) != 0;
    shares.push_back(share);
    inside.fetch_sub(1);
  };
  fill(setup, array, dir.file("t.cur"), told, options);
  EXPECT_TRUE(coupling_fixtures::same_bits(quiet, told, 40));
  EXPECT_FALSE(overlapped);
  // 40 * 39 / 2 = 780. This is an ASSERT because back() below needs a vector that is not empty.
  ASSERT_GT(shares.size(), 10u);  // 780 entries: many shares
  EXPECT_EQ(shares.back(), 1.0);
  // Strict growth: a repeated share fails as well as a falling one.
  for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_GT(shares[i], shares[i - 1]) << i;
}

TEST(MutualFill, MatrixIsSymmetricWithAnExactUnitDiagonal) {
  test_support::ScratchDir dir;
  const int n = 9;
  const files::ArrayFile array =
      coupling_fixtures::make_array(dir.file("s.arr"), kFileGHz, coupling_fixtures::scattered(n));
  for (Model m : {Model::edge_pair, Model::rect_patch}) {
    numeric::ComplexMatrix y(n);
    fill({m, 0.04f, 0.03f, 0.0f, 3, 1.0f, 1.0f}, array, dir.file("s.cur"), y, {});
    for (int i = 1; i <= n; ++i) {
      // The diagonal entry is 2 + 0i, compared by its bits and not within a tolerance.
      EXPECT_EQ(coupling_fixtures::bits(y(i, i)), coupling_fixtures::bits(Complex{2.0f, 0.0f}));
      for (int j = 1; j <= n; ++j) {
        EXPECT_EQ(coupling_fixtures::bits(y(i, j)), coupling_fixtures::bits(y(j, i)));
        if (i != j) {
          // The lower bound catches an entry left at zero; the upper one keeps each coupling under
          // half the diagonal.
          EXPECT_GT(numeric::modulus(y(i, j)), 0.0f);
          EXPECT_LT(numeric::modulus(y(i, j)), 1.0f);
        }
      }
    }
  }
}

// |Y12| of two elements at the given separations along a direction.
std::vector<float> coupling_along(Model m, float ux, float uy, const std::vector<float>& distances) {
  test_support::ScratchDir dir;
  std::vector<float> out;
  for (float d : distances) {
    // (ux, uy) must have unit length for d to be the true distance. At 45 degrees, d = 0.2 puts
    // the second element at about (0.141, 0.141).
    const files::ArrayFile array =
        coupling_fixtures::make_array(dir.file("pair.arr"), kFileGHz, {{0.0f, 0.0f}, {d * ux, d * uy}});
    numeric::ComplexMatrix y(2);
    fill({m, 0.04f, 0.04f, 0.0f, 6, 1.0f, 1.0f}, array, dir.file("pair.cur"), y, {});
    out.push_back(numeric::modulus(y(1, 2)));
  }
  return out;
}

TEST(MutualFill, CouplingFallsAsOneOverDistanceBroadsideAndAsItsSquareAlongTheEdgeCurrents) {
  // Distances of 2, 4 and 8 wavelengths.
  const std::vector<float> d = {0.2f, 0.4f, 0.8f};
  const float diagonal = std::sqrt(0.5f);
  struct Direction {
    const char* what;
    float ux, uy;
    // A fall as 1/d gives 2 per doubling, a fall as 1/d^2 gives 4.
    float ratio_per_doubling;  // |Y(d)| / |Y(2d)|
    float tolerance;
  };
  const Direction directions[] = {
      {"along x, radiating edges facing", 1.0f, 0.0f, 2.0f, 0.2f},
      {"at 45 degrees", diagonal, diagonal, 2.0f, 0.2f},
      {"along y, the axis of the radiating-edge currents", 0.0f, 1.0f, 4.0f, 0.3f},
  };
  for (Model m : {Model::edge_pair, Model::rect_patch}) {
    for (const Direction& dir : directions) {
      const std::vector<float> y = coupling_along(m, dir.ux, dir.uy, d);
      // Three distances give two ratios, 0.2 to 0.4 m and 0.4 to 0.8 m. Writing i + 1 < size()
      // avoids the unsigned wrap of size() - 1 on an empty vector.
      for (std::size_t i = 0; i + 1 < y.size(); ++i) {
        // The accepted ranges, 1.8 to 2.2 and 3.7 to 4.3, do not meet, so one law cannot pass for
        // the other.
        EXPECT_NEAR(y[i] / y[i + 1], dir.ratio_per_doubling, dir.tolerance)
            << (m == Model::edge_pair ? "edge pair, " : "rect patch, ") << dir.what << ", from " << d[i] << " m";
      }
    }
  }
}

}  // namespace
