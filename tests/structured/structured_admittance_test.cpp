// The structured admittance against the dense matrix of the ordinary fill: every entry
// bit for bit where the displacements are exact, and the FFT product against the dense
// product (accumulated in double) to single precision, for full lattices, circular
// outlines, failed elements and triangular lattices, with one or several right-hand sides.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "structured/structured_admittance.hpp"
#include "structured_fixtures.hpp"

namespace {

using numeric::Complex;
using structured_fixtures::Kind;
using structured_fixtures::LatticeCase;

// Steps that are short binary fractions of a metre: every position and every difference of
// two positions is exact in single precision, so the ordinary fill's displacements are
// exactly the lattice's and its entries must come out bit for bit.
const LatticeCase kExactCases[] = {
    {"full rectangular", Kind::rectangular, 9, 7, 0.046875, 0.0625},
    {"circular outline", Kind::rectangular, 16, 16, 0.0546875, 0.0546875, 0.0, 7.6},
    // The first row holds a single element: the listing's order is still found.
    {"circular outline, one element in the first row", Kind::rectangular, 15, 15, 0.0546875, 0.0546875, 0.0, 7.0},
    {"failed elements", Kind::rectangular, 10, 8, 0.0625, 0.0546875, 0.0, 0.0, {0, 9, 33, 34, 35, 71, 79}},
    {"triangular, circular outline", Kind::triangular, 14, 14, 0.0625, 0.0546875, 0.0, 6.3},
    {"line", Kind::rectangular, 17, 1, 0.0546875, 0.0546875},
};

// Positions that round: steps of a tenth of a wavelength's multiples, turned lattices.
const LatticeCase kRoundedCases[] = {
    {"full rectangular, turned", Kind::rectangular, 12, 10, 0.05, 0.06, 17.0},
    {"circular outline", Kind::rectangular, 22, 22, 0.05, 0.05, 0.0, 10.6},
    {"failed elements", Kind::rectangular, 12, 12, 0.05, 0.05, 0.0, 0.0, {3, 14, 15, 16, 77, 100, 143}},
    {"triangular, circular outline, turned", Kind::triangular, 20, 22, 0.052, 0.052 * 0.8660254037844386, 31.0, 9.4},
};

TEST(StructuredAdmittance, EntriesAreTheOrdinaryFillsBitForBitWhereDisplacementsAreExact) {
  for (const LatticeCase& c : kExactCases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    const auto fill = structured_fixtures::prepared(structured_fixtures::positions(c), dir);
    const auto lattice = structured::find_lattice_sites(fill.x, fill.y);
    ASSERT_TRUE(lattice.on_lattice) << lattice.why_not;
    const structured::StructuredAdmittance s(fill, lattice);
    const numeric::ComplexMatrix y = structured_fixtures::dense(fill);
    const int n = s.size();
    int differing = 0;
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i)
        if (!(s.entry(i, j) == y(i, j))) ++differing;
    EXPECT_EQ(differing, 0) << "of " << n * n << " entries";
  }
}

// |A x - B x| / |B x| in the 2-norm, B the dense matrix with its product in double.
double relative_difference(const numeric::ComplexMatrix& y, std::span<const Complex> x, std::span<const Complex> product) {
  const int n = static_cast<int>(x.size());
  double diff = 0.0, norm = 0.0;
  for (int i = 1; i <= n; ++i) {
    double re = 0.0, im = 0.0;
    for (int j = 1; j <= n; ++j) {
      const Complex a = y(i, j), b = x[static_cast<std::size_t>(j - 1)];
      re += double(a.re) * b.re - double(a.im) * b.im;
      im += double(a.re) * b.im + double(a.im) * b.re;
    }
    const Complex p = product[static_cast<std::size_t>(i - 1)];
    diff += (p.re - re) * (p.re - re) + (p.im - im) * (p.im - im);
    norm += re * re + im * im;
  }
  return std::sqrt(diff / norm);
}

// The FFT product in single precision errs by about eps sqrt(log2 M) of the norm per
// transform (eps = 6e-8, grids of M <= 64 x 64 here; measured 0.9e-7 to 1.5e-7): 5e-7
// where the displacements are exact. Where the positions round, the entries also move by
// the rounding of the displacements (a few 1e-8 m on positions up to 1.3 m, a phase k d
// of about 3e-6 of a mutual entry; measured 3e-7 to 8e-7): 2e-6. Either is ten times below
// what one nearest-neighbour entry 1 % off makes.
constexpr double kExactTolerance = 5e-7;
constexpr double kRoundedTolerance = 2e-6;

TEST(StructuredAdmittance, ProductIsTheDenseProductToSinglePrecision) {
  std::vector<std::pair<LatticeCase, double>> cases;
  for (const LatticeCase& c : kExactCases) cases.emplace_back(c, kExactTolerance);
  for (const LatticeCase& c : kRoundedCases) cases.emplace_back(c, kRoundedTolerance);
  for (const auto& [c, tolerance] : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    const auto fill = structured_fixtures::prepared(structured_fixtures::positions(c), dir);
    const auto lattice = structured::find_lattice_sites(fill.x, fill.y);
    ASSERT_TRUE(lattice.on_lattice) << lattice.why_not;
    const structured::StructuredAdmittance s(fill, lattice);
    const numeric::ComplexMatrix y = structured_fixtures::dense(fill);
    const auto n = static_cast<std::size_t>(s.size());
    // Three right-hand sides at once: each against the dense product.
    const auto x = structured_fixtures::some_currents(3 * n, 7u);
    std::vector<Complex> product(3 * n);
    s.multiply(x, product, 3);
    for (std::size_t d = 0; d < 3; ++d) {
      EXPECT_LT(relative_difference(y, std::span(x).subspan(d * n, n), std::span(product).subspan(d * n, n)),
                tolerance)
          << "right-hand side " << d;
    }
  }
}

// One wrong entry shows in the product: the check above catches a misplaced difference.
TEST(StructuredAdmittance, AWrongEntryShowsInTheProductCheck) {
  test_support::ScratchDir dir;
  const auto fill = structured_fixtures::prepared(structured_fixtures::positions(kRoundedCases[1]), dir);
  const structured::StructuredAdmittance s(fill, structured::find_lattice_sites(fill.x, fill.y));
  numeric::ComplexMatrix y = structured_fixtures::dense(fill);
  const int n = s.size();
  y(1, 2) = y(1, 2) * 1.01f;  // a nearest pair, 1 % off
  y(2, 1) = y(1, 2);
  const auto x = structured_fixtures::some_currents(static_cast<std::size_t>(n), 11u);
  std::vector<Complex> product(x.size());
  s.multiply(x, product);
  EXPECT_GT(relative_difference(y, x, product), 10 * kRoundedTolerance);
}

}  // namespace

namespace {

// A second object over the same admittances with its own work grid multiplies and
// preconditions with the bits of the first, also while both run at once on two threads:
// the Monte-Carlo's trials side by side rest on it.
TEST(StructuredAdmittance, ASharingObjectGivesTheSameBitsOnAThreadOfItsOwn) {
  for (const LatticeCase& c : {kExactCases[0], kRoundedCases[1]}) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    const auto fill = structured_fixtures::prepared(structured_fixtures::positions(c), dir);
    const structured::StructuredAdmittance s(fill, structured::find_lattice_sites(fill.x, fill.y),
                                             coupling::FillOptions{.threads = 4});
    const structured::StructuredAdmittance t = s.sharing();
    ASSERT_EQ(t.size(), s.size());
    const auto x = structured_fixtures::some_currents(static_cast<std::size_t>(s.size()), 5u);
    std::vector<Complex> ys(x.size()), zs(x.size()), yt(x.size()), zt(x.size());
    s.multiply(x, ys);
    s.precondition(x, zs);
    std::thread other([&] {
      for (int k = 0; k < 20; ++k) t.multiply(x, yt), t.precondition(x, zt);
    });
    std::vector<Complex> again(x.size());
    for (int k = 0; k < 20; ++k) s.multiply(x, again);
    other.join();
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(std::memcmp(&yt[i], &ys[i], sizeof(Complex)), 0) << i;
      ASSERT_EQ(std::memcmp(&zt[i], &zs[i], sizeof(Complex)), 0) << i;
      ASSERT_EQ(std::memcmp(&again[i], &ys[i], sizeof(Complex)), 0) << i;
    }
    EXPECT_EQ(t.entry(1, 2).re, s.entry(1, 2).re);
  }
}

}  // namespace
