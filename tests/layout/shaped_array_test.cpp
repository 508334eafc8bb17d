// Thinning, failed elements and positions files of a shaped layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "files/text_input.hpp"
#include "layout/shaped_array.hpp"
#include "test_support.hpp"

namespace {

layout::ShapedLayout plain(int rows, int columns) {
  layout::ShapedLayout s;
  s.base.frequency_ghz = 3.0;
  s.base.rows = rows;
  s.base.columns = columns;
  s.base.dx = 0.5;
  s.base.dy = 0.6;
  s.base.max_elements = 1 << 30;
  return s;
}

// With nothing removed or failed, the shaped builder's lattice is the plain lattice's,
// element for element and bit for bit, tapers and steering included.
TEST(ShapedArray, PlainLatticeIsTheLatticeBuilder) {
  layout::ShapedLayout s = plain(7, 9);
  s.base.triangular = true;
  s.base.taper_x = layout::taper::parse("taylor:30:4");
  s.base.taper_y = layout::taper::parse("chebyshev:25");
  s.base.steer_theta_deg = 20.0;
  s.base.steer_phi_deg = 45.0;
  s.failed.share = 0.0;
  s.thinning.sites = {};
  s.circular_taper.reset();
  s.failed.sites = {};
  const auto a = layout::build_lattice(s.base);
  s.thinning.share = 1e-9;  // forces the shaped path, draws no site (rounds to none)
  const auto b = layout::build_shaped(s);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(std::memcmp(&a[k].element, &b[k].element, sizeof a[k].element), 0) << k;
    EXPECT_EQ(a[k].origin, b[k].origin);
  }
}

// Thinning removes exactly the listed sites plus round(share x the rest); failed elements
// stay in place with a zero coefficient.
TEST(ShapedArray, ThinningAndFailures) {
  layout::ShapedLayout s = plain(20, 25);  // 500 sites
  s.thinning.sites = layout::parse_site_list("1,3,10-19", "thinning");
  s.thinning.share = 0.1;
  s.thinning.seed = 4;
  const auto thinned = layout::build_shaped(s);
  EXPECT_EQ(thinned.size(), 500u - 12u - 49u);  // 0.1 x 488 = 48.8
  for (const auto& e : thinned) EXPECT_NE(e.origin, "row 1, column 3");
  layout::ShapedLayout f = plain(20, 25);
  f.failed.sites = {2, 500};
  f.failed.share = 0.02;
  const auto failed = layout::build_shaped(f);
  ASSERT_EQ(failed.size(), 500u);
  long zero = 0;
  for (const auto& e : failed) zero += e.element.coefficient.re == 0.0f && e.element.coefficient.im == 0.0f;
  EXPECT_EQ(zero, 2 + 10);
  EXPECT_EQ(failed[1].element.coefficient.re, 0.0f);
  EXPECT_EQ(failed[499].element.coefficient.re, 0.0f);
  f.failed.sites = {501};
  EXPECT_THROW((void)layout::build_shaped(f), files::RequestError);
}

void write_npy(const std::string& name, const std::vector<double>& xy) {
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" + std::to_string(xy.size() / 2) + ", 2), }";
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  std::ofstream out(name, std::ios::binary);
  out.write("\x93NUMPY\x01\x00", 8);
  const char len[2] = {static_cast<char>(header.size() & 0xff), static_cast<char>(header.size() >> 8)};
  out.write(len, 2);
  out << header;
  out.write(reinterpret_cast<const char*>(xy.data()), static_cast<std::streamsize>(xy.size() * sizeof(double)));
}

// Positions from a table and from a .npy file, in centimetres at 3 GHz (lambda 9.99 cm).
TEST(ShapedArray, PositionsFromTextAndNpy) {
  test_support::ScratchDir dir;
  {
    std::ofstream t(dir.file("p.csv"));
    t << "x,y\n0,0\n5.0, 0   # half a wavelength\n\n0 10\n";
  }
  write_npy(dir.file("p.npy"), {0, 0, 5.0, 0, 0, 10});
  for (const char* name : {"p.csv", "p.npy"}) {
    layout::ShapedLayout s;
    s.kind = layout::LayoutKind::positions;
    s.positions_file = dir.file(name);
    s.base.unit = layout::LengthUnit::centimetre;
    s.base.frequency_ghz = 3.0;
    const auto e = layout::build_shaped(s);
    ASSERT_EQ(e.size(), 3u) << name;
    const double k = 2.0 * std::numbers::pi / 9.99308333;  // radians per cm at 3 GHz
    EXPECT_NEAR(e[1].element.x, 5.0 * k, 1e-6) << name;
    EXPECT_NEAR(e[2].element.y, 10.0 * k, 1e-6) << name;
  }
  {
    std::ofstream t(dir.file("bad.csv"));
    t << "0,0\n1,x\n";
  }
  layout::ShapedLayout s;
  s.kind = layout::LayoutKind::positions;
  s.positions_file = dir.file("bad.csv");
  s.base.frequency_ghz = 3.0;
  try {
    (void)layout::build_shaped(s);
    ADD_FAILURE();
  } catch (const files::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.csv, line 2"), std::string::npos) << e.what();
  }
}

}  // namespace
