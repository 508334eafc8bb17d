// The compressed admittance of irregular arrays against the dense matrix of the ordinary
// fill (an independent second path): its entries bit for bit, its products and its
// solves within what the compression tolerance allows, its own error estimates against
// the error measured, and the cluster tree's blocks covering the matrix once.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "array/admittance.hpp"
#include "compressed/compressed_analyses.hpp"
#include "compressed/iterative_solve.hpp"
#include "compressed_fixtures.hpp"

namespace {

using irregular_layouts::Kind;
using numeric::Complex;
namespace fx = compressed_fixtures;

struct LayoutCase {
  Kind kind;
  int n;
};
// Every layout at a size where the dense reference takes a second; the sunflower also
// at 4096 elements, where far blocks of several hundred elements are compressed.
const LayoutCase kLayouts[] = {{Kind::random_disc, 1500}, {Kind::sunflower, 1500}, {Kind::thinned, 1500},
                               {Kind::jittered, 1500},    {Kind::sunflower, 4096}};

TEST(ClusterTree, EveryElementOnceAndChildrenSplitTheirParent) {
  const auto p = irregular_layouts::of_kind(Kind::random_disc, 700, fx::kSpacing);
  const compressed::ClusterTree tree(p.x, p.y, 32);
  std::set<int> seen(tree.order().begin(), tree.order().end());
  EXPECT_EQ(seen.size(), p.x.size());
  for (const compressed::Cluster& c : tree.clusters()) {
    if (c.leaf()) {
      EXPECT_LE(c.size(), 32);
      continue;
    }
    const compressed::Cluster& l = tree.clusters()[static_cast<std::size_t>(c.left)];
    const compressed::Cluster& r = tree.clusters()[static_cast<std::size_t>(c.right)];
    EXPECT_EQ(l.begin, c.begin);
    EXPECT_EQ(l.end, r.begin);
    EXPECT_EQ(r.end, c.end);
    EXPECT_LE(std::abs(l.size() - r.size()), 1);
    for (int q = c.begin; q < c.end; ++q) {  // each element inside its cluster's box
      const auto e = static_cast<std::size_t>(tree.order()[static_cast<std::size_t>(q)]);
      EXPECT_TRUE(p.x[e] >= c.low[0] && p.x[e] <= c.high[0] && p.y[e] >= c.low[1] && p.y[e] <= c.high[1]);
    }
  }
}

TEST(CompressedAdmittance, EntriesAreTheOrdinaryFillsBitForBit) {
  test_support::ScratchDir dir;
  const auto fill = fx::prepared(irregular_layouts::of_kind(Kind::sunflower, 400, fx::kSpacing), dir);
  const compressed::CompressedAdmittance c(fill);
  const numeric::ComplexMatrix y = fx::dense(fill);
  int differing = 0;
  for (int j = 1; j <= 400; j += 7)
    for (int i = 1; i <= 400; ++i)
      if (!(c.entry(i, j) == y(i, j))) ++differing;
  EXPECT_EQ(differing, 0);
}

// Two patches one patch length apart share an edge, whose sample points coincide: their
// mutual admittance is not finite (as in the dense fill), and the compression names them.
TEST(CompressedAdmittance, AnEntryThatIsNotFiniteIsNamed) {
  test_support::ScratchDir dir;
  auto p = irregular_layouts::of_kind(Kind::sunflower, 300, fx::kSpacing);
  const auto clean = fx::prepared(p, dir);
  EXPECT_FALSE(compressed::CompressedAdmittance(clean).non_finite_entry().has_value());
  p.x.push_back(p.x[0] + 0.03f);  // the fixture's patches are 0.03 m long
  p.y.push_back(p.y[0]);
  const auto fill = fx::prepared(p, dir);
  const numeric::ComplexMatrix y = fx::dense(fill);
  ASSERT_FALSE(std::isfinite(y(1, 301).re) && std::isfinite(y(1, 301).im));
  const auto pair = compressed::CompressedAdmittance(fill).non_finite_entry();
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(std::min(pair->first, pair->second), 1);
  EXPECT_EQ(std::max(pair->first, pair->second), 301);
}

// With a preconditioner block as large as the array, the preconditioner is the inverse
// of the compressed matrix itself, assembled from all its near and far blocks with their
// mirrors: preconditioning a product gives the vector back to the rounding of
// single-precision products times the condition of Y (about 10), 1e-5.
TEST(CompressedAdmittance, OneBlockPreconditionerInvertsTheWholeMatrix) {
  test_support::ScratchDir dir;
  const auto fill = fx::prepared(irregular_layouts::of_kind(Kind::random_disc, 1200, fx::kSpacing), dir);
  compressed::CompressionOptions options;
  options.preconditioner_size = 1200;
  const compressed::CompressedAdmittance c(fill, options);
  ASSERT_GT(c.figures().far_blocks, 20u);
  const std::vector<Complex> x = fx::excitation(fill);
  std::vector<Complex> yx(x.size()), z(x.size());
  c.multiply(x, yx);
  c.precondition(yx, z);
  EXPECT_LT(fx::relative_difference(z, x), 1e-5);
}

// The product of the compressed matrix against the dense one in double, and the two error
// estimates against the error measured: ||(Y - Yc) z|| over random z estimates
// ||Y - Yc||_F (its mean square is the Frobenius norm's square).
TEST(CompressedAdmittance, ProductsWithinTheToleranceAndEstimatesTellTheError) {
  for (const LayoutCase& lc : kLayouts) {
    if (lc.n > 2000) continue;
    SCOPED_TRACE(irregular_layouts::name_of(lc.kind));
    test_support::ScratchDir dir;
    const auto fill = fx::prepared(irregular_layouts::of_kind(lc.kind, lc.n, fx::kSpacing), dir);
    const compressed::CompressedAdmittance c(fill);
    const numeric::ComplexMatrix y = fx::dense(fill);
    const std::size_t n = fill.x.size();
    std::mt19937_64 random(5);
    std::normal_distribution<float> g(0.0f, 1.0f);
    double error2 = 0.0;
    constexpr int kProbes = 6;
    for (int p = 0; p < kProbes; ++p) {
      std::vector<Complex> z(n), yz(n);
      for (Complex& v : z) v = {g(random), g(random)};
      c.multiply(z, yz);
      const auto exact = fx::dense_product(y, z);
      double d = 0.0, s = 0.0, zz = 0.0;
      for (std::size_t k = 0; k < n; ++k) {
        d += std::norm(std::complex<double>(yz[k].re, yz[k].im) - exact[k]);
        s += std::norm(exact[k]);
        zz += std::norm(std::complex<double>(z[k].re, z[k].im));
      }
      // Relative to the product: the tolerance 1e-5 of each far block, with the margin of
      // the single-precision sums (1e-6).
      EXPECT_LT(std::sqrt(d / s), 2e-5);
      error2 += d / zz * static_cast<double>(n);  // each probe: ||E z||^2 / (|z|^2 / N)
    }
    double y2 = 0.0;
    for (int j = 1; j <= static_cast<int>(n); ++j)
      for (int i = 1; i <= static_cast<int>(n); ++i) y2 += double(y(i, j).re) * y(i, j).re + double(y(i, j).im) * y(i, j).im;
    const double measured = std::sqrt(error2 / kProbes / y2);
    const double estimated = c.figures().estimated_error, sampled = c.sampled_error(20000);
    // The estimates are of the compression alone; the measure also holds the products'
    // rounding (about 1e-7 of |Y|). Each within a factor of 4 of the measure: an estimate
    // that names the order of the error.
    EXPECT_LT(measured, 1e-5);
    EXPECT_GT(estimated, measured / 4.0) << measured;
    EXPECT_LT(estimated, 4.0 * measured + 1e-7) << measured;
    EXPECT_GT(sampled, measured / 4.0) << measured;
    EXPECT_LT(sampled, 4.0 * measured + 1e-7) << measured;
    EXPECT_NEAR(c.figures().matrix_norm, std::sqrt(y2), 1e-3 * std::sqrt(y2));
  }
}

// The coupled currents by GMRES against the dense path's exact solve, and from them the
// tapered efficiency and every element's active reflection against the array layer's own
// routines on the dense matrix.
TEST(CompressedAdmittance, SolvesAgreeWithTheDensePathWithinTheTolerance) {
  for (const LayoutCase& lc : kLayouts) {
    SCOPED_TRACE(std::string(irregular_layouts::name_of(lc.kind)) + ", " + std::to_string(lc.n));
    test_support::ScratchDir dir;
    const auto fill = fx::prepared(irregular_layouts::of_kind(lc.kind, lc.n, fx::kSpacing), dir);
    const compressed::CompressedAdmittance c(fill);
    const numeric::ComplexMatrix y = fx::dense(fill);
    const std::vector<Complex> b = fx::excitation(fill);
    std::vector<Complex> x(b.size());
    const compressed::IterativeReport r = compressed::solve_iterative(c, b, x);
    EXPECT_TRUE(r.converged) << r.relative_residual;
    const std::vector<Complex> xd = fx::dense_solve(y, b);
    // The promise of the default tolerance: currents to 1e-4 of their norm.
    EXPECT_LT(fx::relative_difference(x, xd), 1e-4);
    // The efficiency is a quadratic sum of the currents (1e-4 of itself); the dense path's
    // own single-precision sum over N^2 pairs adds about as much.
    const float ec = compressed::coupled_efficiency(2, c, x).value(), ed = array::coupled_efficiency(2, y, xd).value();
    EXPECT_NEAR(ec, ed, 2e-4 * ed);
    // Gamma of every 11th element: (Y x)(m) / x(m) weighs the currents' difference by the
    // rows of Y (under 2) over the element's own current, which the taper keeps above 0.3
    // of the average; with differences spread over the elements as the currents are (the
    // 2-norm's 1e-4 per element, a few times that at most), and dGamma = 2 dY / (1 + Y)^2
    // with |1 + Y| near 2: 1e-4 x 2 / 0.3 x 3 / 2, so 1e-3.
    const auto act = compressed::active_admittances(c, x);
    const double bound = 1e-3;
    double worst = 0.0;
    for (int m = 1; m <= lc.n; m += 11) {
      const auto ad = array::active_admittance(y, xd, m);
      const Complex gc = (Complex{1.0f, 0.0f} - *act[static_cast<std::size_t>(m - 1)]) / (Complex{1.0f, 0.0f} + *act[static_cast<std::size_t>(m - 1)]);
      const Complex gd = (Complex{1.0f, 0.0f} - *ad) / (Complex{1.0f, 0.0f} + *ad);
      worst = std::max(worst, double(numeric::modulus(gc - gd)));
    }
    EXPECT_LT(worst, bound);
  }
}

}  // namespace

namespace {

// The compression, its products and its solves are the same bits on one thread and on
// several: every block is built alone, and the products' chunks and their sums do not
// depend on the thread count.
TEST(CompressedAdmittance, TheSameBitsOnAnyNumberOfThreads) {
  test_support::ScratchDir dir;
  // 4096 elements: products of some ten million multiply-adds, shared out in chunks.
  const auto fill = fx::prepared(irregular_layouts::of_kind(Kind::jittered, 4096, fx::kSpacing), dir);
  std::vector<std::vector<Complex>> currents;
  for (const int threads : {1, 3}) {
    compressed::CompressionOptions options;
    options.threads = threads;
    const compressed::CompressedAdmittance c(fill, options);
    // Each held entry off the diagonal blocks works twice in a product (the block and its
    // mirror): well above the 4e6 multiply-adds below which a product keeps to one thread.
    ASSERT_GT(c.figures().near_bytes + c.figures().far_bytes, 8u * 3'000'000u);
    const std::vector<Complex> b = fx::excitation(fill);
    std::vector<Complex> x(b.size());
    compressed::solve_iterative(c, b, x);
    currents.push_back(x);
  }
  ASSERT_EQ(currents[0].size(), currents[1].size());
  for (std::size_t k = 0; k < currents[0].size(); ++k) ASSERT_TRUE(currents[0][k] == currents[1][k]) << k;
}

// Random positions no closer than 0.375 wavelength, with patches of 0.35 wavelength: gaps
// down to 2.5 mm, whose admittances are hundreds of times the usual. Blocks that stop at a
// cluster's edge leave such pairs across it to GMRES: at 2048 elements it needed 70
// iterations (bench/compressed_path.cpp). With each block widened by one mean spacing the
// pairs are solved together (11 measured): within 30 iterations the currents reach the
// residual, and agree with the dense solve as the other layouts do (1e-4).
TEST(CompressedAdmittance, NearlyTouchingPatchesAcrossAClusterEdgeAreSolvedTogether) {
  test_support::ScratchDir dir;
  const auto fill = fx::prepared(irregular_layouts::of_kind(Kind::random_disc, 2048, fx::kSpacing), dir, 0.035f);
  const std::vector<Complex> b = fx::excitation(fill);
  const std::vector<Complex> exact = fx::dense_solve(fx::dense(fill), b);
  compressed::IterativeOptions budget;
  budget.max_iterations = 30;
  for (const double overlap : {0.0, 1.0}) {
    SCOPED_TRACE(overlap);
    compressed::CompressionOptions options;
    options.preconditioner_overlap = overlap;
    const compressed::CompressedAdmittance c(fill, options);
    std::vector<Complex> x(b.size());
    const compressed::IterativeReport r = compressed::solve_iterative(c, b, x, budget);
    EXPECT_EQ(r.converged, overlap > 0.0) << r.iterations << " iterations, residual " << r.relative_residual;
    if (overlap > 0.0) EXPECT_LT(fx::relative_difference(x, exact), 1e-4);
  }
}

}  // namespace
