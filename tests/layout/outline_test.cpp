// Outlines cutting a lattice, checked against counts and symmetries known beforehand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "files/text_input.hpp"
#include "layout/shaped_array.hpp"

namespace {

layout::ShapedLayout cut(const std::string& outline, double dx, double dy, bool triangular) {
  layout::ShapedLayout s;
  s.base.frequency_ghz = 10.0;
  s.base.dx = dx;
  s.base.dy = dy;
  s.base.triangular = triangular;
  s.base.max_elements = 1 << 30;
  s.outline = layout::parse_outline(outline);
  return s;
}

// The number of sites in a circle is its area over the area per site, to within the
// sites a band one spacing wide along the rim can hold (Gauss's circle problem: the
// error grows more slowly than the perimeter).
TEST(Outline, SitesInACircleFollowTheArea) {
  struct Case {
    const char* outline;
    double dx, dy;
    bool triangular;
  } cases[] = {{"circle:10", 0.5, 0.5, false}, {"circle:25", 0.5, 0.5, false},
               {"circle:20", 0.5, 0.5 * std::sqrt(3.0) / 2.0, true}, {"ellipse:30:12", 0.6, 0.4, false}};
  for (const Case& c : cases) {
    const layout::ShapedLayout s = cut(c.outline, c.dx, c.dy, c.triangular);
    const double expected = s.outline->area() / (c.dx * c.dy);
    const double rim = 2.0 * std::numbers::pi * std::max(s.outline->a, s.outline->b) / std::min(c.dx, c.dy);
    const auto n = static_cast<double>(layout::build_shaped(s).size());
    EXPECT_NEAR(n, expected, rim) << c.outline;
    EXPECT_LT(std::fabs(n - expected) / expected, 0.01) << c.outline;
  }
}

// A square polygon of half side (n + 1/2) d holds exactly (2n + 1)^2 sites of a square
// lattice, and one whose corners lie on sites holds its boundary sites as well.
TEST(Outline, SquarePolygonCountsExactly) {
  EXPECT_EQ(layout::build_shaped(cut("polygon:-5.25,-5.25;5.25,-5.25;5.25,5.25;-5.25,5.25", 0.5, 0.5, false)).size(),
            21u * 21u);
  EXPECT_EQ(layout::build_shaped(cut("polygon:-5,-5;5,-5;5,5;-5,5", 0.5, 0.5, false)).size(), 21u * 21u);
  // A triangle with corners on sites: Pick's theorem, area = inner + boundary/2 - 1 in
  // unit cells; corners (0,0), (20,0), (0,20) cells: boundary 60, area 200, inner 171.
  EXPECT_EQ(layout::build_shaped(cut("polygon:0,0;10,0;0,10", 0.5, 0.5, false)).size(), 171u + 60u);
}

// A hexagon on a triangular lattice whose rows are dx sqrt(3)/2 apart, centred on a
// site, is unchanged by a turn of 60 degrees and by the mirror in the x axis.
TEST(Outline, HexagonOnTriangularLatticeHasSixfoldSymmetry) {
  const double dx = 0.5, dy = dx * std::sqrt(3.0) / 2.0;
  for (const char* outline : {"hexagon:8", "hexagon:8:30", "hexagon:12.3:30"}) {
    const layout::ShapedLayout s = cut(outline, dx, dy, true);
    const std::vector<layout::PlacedElement> e = layout::build_shaped(s);
    // Sites by their lattice numbers i, j (x = (i + j/2) dx, y = j dy in the sheared basis).
    std::set<std::pair<long, long>> sites;
    const double to_rad = 2.0 * std::numbers::pi;
    for (const auto& p : e) {
      const double y = p.element.y / to_rad, x = p.element.x / to_rad;
      const long j = std::lround(y / dy);
      sites.insert({std::lround(x / dx - 0.5 * static_cast<double>(j)), j});
    }
    ASSERT_EQ(sites.size(), e.size());
    for (const auto& [i, j] : sites) {
      // A turn by 60 degrees takes a1 = (1, 0) to a2 = (1/2, sqrt3/2) and a2 to a2 - a1.
      EXPECT_TRUE(sites.contains({-j, i + j})) << outline << " site " << i << "," << j;
      EXPECT_TRUE(sites.contains({i + j, -j})) << outline << " mirror of " << i << "," << j;
    }
    // Area check as for the circle.
    EXPECT_NEAR(static_cast<double>(e.size()), s.outline->area() / (dx * dy), 6.0 * s.outline->a / dy) << outline;
  }
}

TEST(Outline, RefusalsNameTheText) {
  for (const char* bad : {"circle", "circle:-1", "ellipse:3", "hexagon:x", "polygon:0,0;1,1", "polygon:0,0;1,1;2,2",
                          "square:3", "polygon:0,0;1;0,1"}) {
    try {
      (void)layout::parse_outline(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const files::RequestError& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

}  // namespace
