// The lattice found from element positions: its primitive steps against the lattice the
// positions were made from, every element on its own site, and the refusals (an element
// off the lattice, two on one site, a single element).

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "structured/lattice_sites.hpp"
#include "structured_fixtures.hpp"

namespace {

using structured::LatticeSites;
using structured_fixtures::Kind;
using structured_fixtures::LatticeCase;
using structured_fixtures::positions;

double cell_area(const LatticeSites& l) { return std::fabs(l.a1[0] * l.a2[1] - l.a1[1] * l.a2[0]); }
double length(const std::array<double, 2>& a) { return std::hypot(a[0], a[1]); }

// Each element is where its site says, within the rounding of single-precision positions
// (a few 1e-8 m on arrays a few metres across; 1e-6 m is far below any lattice step here).
void expect_on_sites(const LatticeSites& l, const structured_fixtures::Positions& p) {
  std::set<std::int64_t> seen;
  for (std::size_t k = 0; k < p.x.size(); ++k) {
    const std::int64_t s = l.site[k] % l.extent1, t = l.site[k] / l.extent1;
    EXPECT_NEAR(l.origin[0] + s * l.a1[0] + t * l.a2[0], p.x[k], 1e-6) << "element " << k + 1;
    EXPECT_NEAR(l.origin[1] + s * l.a1[1] + t * l.a2[1], p.y[k], 1e-6) << "element " << k + 1;
    EXPECT_TRUE(seen.insert(l.site[k]).second) << "element " << k + 1 << " shares a site";
  }
}

TEST(LatticeSites, FindsTheLatticeThePositionsWereMadeFrom) {
  struct Case {
    LatticeCase lattice;
    double step1, step2, area;  // primitive steps and cell area expected (metres)
  };
  const double tri_dy = 0.05 * std::sqrt(3.0) / 2.0;
  const Case cases[] = {
      {{"square", Kind::rectangular, 8, 6, 0.05, 0.05}, 0.05, 0.05, 0.0025},
      {{"rectangular, turned", Kind::rectangular, 7, 9, 0.05, 0.07, 23.0}, 0.05, 0.07, 0.0035},
      // Equilateral triangles: both primitive steps are the side.
      {{"triangular, circular outline", Kind::triangular, 20, 20, 0.05, tri_dy, 0.0, 8.0}, 0.05, 0.05, 0.05 * tri_dy},
      {{"square with failed elements", Kind::rectangular, 10, 10, 0.05, 0.05, 0.0, 0.0, {0, 11, 57, 99}}, 0.05, 0.05, 0.0025},
      // A large lattice of positions far from the origin: the fit must not drift.
      {{"large, 15 m across", Kind::rectangular, 300, 300, 0.05, 0.05, 0.0, 0.0}, 0.05, 0.05, 0.0025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lattice.name);
    const auto p = positions(c.lattice);
    const LatticeSites l = structured::find_lattice_sites(p.x, p.y);
    ASSERT_TRUE(l.on_lattice) << l.why_not;
    EXPECT_EQ(l.dimension, 2);
    EXPECT_NEAR(std::min(length(l.a1), length(l.a2)), std::min(c.step1, c.step2), 1e-7);
    EXPECT_NEAR(std::max(length(l.a1), length(l.a2)), std::max(c.step1, c.step2), 1e-7);
    EXPECT_NEAR(cell_area(l), c.area, 1e-8);
    expect_on_sites(l, p);
  }
}

TEST(LatticeSites, ALineIsALatticeOfOneDimension) {
  const auto p = positions({"line", Kind::rectangular, 12, 1, 0.06, 0.06});
  const LatticeSites l = structured::find_lattice_sites(p.x, p.y);
  ASSERT_TRUE(l.on_lattice) << l.why_not;
  EXPECT_EQ(l.dimension, 1);
  EXPECT_EQ(l.extent1, 12);
  EXPECT_EQ(l.extent2, 1);
  expect_on_sites(l, p);
}

TEST(LatticeSites, AGivenLatticeIsCheckedAndUsed) {
  const auto p = positions({"square", Kind::rectangular, 5, 4, 0.05, 0.05});
  const LatticeSites l = structured::lattice_sites_on(p.x, p.y, {0.05, 0.0}, {0.0, 0.05});
  ASSERT_TRUE(l.on_lattice) << l.why_not;
  EXPECT_EQ(l.extent1, 5);
  EXPECT_EQ(l.extent2, 4);
  expect_on_sites(l, p);
  // A lattice of twice the step holds only every other element.
  EXPECT_FALSE(structured::lattice_sites_on(p.x, p.y, {0.1, 0.0}, {0.0, 0.05}).on_lattice);
  EXPECT_FALSE(structured::lattice_sites_on(p.x, p.y, {0.05, 0.0}, {0.1, 0.0}).on_lattice);  // not a plane
}

TEST(LatticeSites, RefusesArraysOffALatticeAndSaysWhy) {
  auto off = positions({"square", Kind::rectangular, 6, 6, 0.05, 0.05});
  off.x[32] += 0.01f;  // a fifth of a step off, near a corner
  auto shared = positions({"square", Kind::rectangular, 6, 6, 0.05, 0.05});
  shared.x[7] = shared.x[8];
  shared.y[7] = shared.y[8];
  const structured_fixtures::Positions single{{0.0f}, {0.0f}};
  struct Case {
    const char* name;
    const structured_fixtures::Positions& p;
    const char* reason;
  };
  const Case cases[] = {{"element off its site", off, "element 33 is off the lattice"},
                        {"two elements on one site", shared, "share a lattice site"},
                        {"single element", single, "single element"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LatticeSites l = structured::find_lattice_sites(c.p.x, c.p.y);
    EXPECT_FALSE(l.on_lattice);
    EXPECT_NE(l.why_not.find(c.reason), std::string::npos) << l.why_not;
  }
}

}  // namespace
