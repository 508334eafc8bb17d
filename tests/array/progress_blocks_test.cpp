// The long loops of the array layer that a caller may stop (Ctrl-C in the Python package)
// work a block at a time when a report listens: the hemisphere's radiated power and the
// infinite array's scan give the same bits in blocks as in one pass (each direction's sum
// is its own), the report rises to the whole, and a report that throws stops the work.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "array/array_layout.hpp"
#include "array/beam_figures.hpp"
#include "array/hemisphere_quadrature.hpp"
#include "array/infinite_array.hpp"
#include "files/array_file.hpp"
#include "numeric/constants.hpp"

namespace {

// The shares heard, and a throw at the first one when asked.
struct Shares {
  std::vector<double> heard;
  bool stop = false;
  numeric::Progress progress() {
    return [this](double s) {
      heard.push_back(s);
      if (stop) throw std::runtime_error("stopped");
    };
  }
  void expect_rising_to_the_whole() const {
    ASSERT_GE(heard.size(), 2u);
    for (std::size_t k = 1; k < heard.size(); ++k) EXPECT_LE(heard[k - 1], heard[k]) << k;
    EXPECT_EQ(heard.back(), 1.0);
  }
};

// 40 x 40 elements half a wavelength apart, positions in radians at the file frequency.
files::ArrayFile grid() {
  std::vector<files::ArrayElement> e;
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c)
      e.push_back({static_cast<float>(numeric::kPi * (c - 19.5)), static_cast<float>(numeric::kPi * (r - 19.5)), 0.0f,
                   {1.0f, 0.0f}});
  return files::ArrayFile::in_memory("grid", 10.0f, e);
}

TEST(ProgressBlocks, RadiatedPowerInBlocksIsTheOnePassBits) {
  const files::ArrayFile file = grid();
  const array::ArrayLayout layout = array::ArrayLayout::from_file(file, 1.0f);
  std::vector<numeric::Complex> x(1600);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = {std::cos(0.01f * i), std::sin(0.02f * i)};
  const array::RadiatingArray radiating{&layout, array::ElementPattern::cosine(), x};
  // 200 x 400 = 80 000 directions: blocks of 2^26 / 1600 = 41 943 directions, two of them.
  const array::HemisphereQuadrature q = array::hemisphere_quadrature(200, 400);
  const double whole = array::radiated_power(radiating, q, 2);
  Shares shares;
  const double blocks = array::radiated_power(radiating, q, 2, shares.progress());
  EXPECT_EQ(std::memcmp(&whole, &blocks, sizeof whole), 0) << whole << " " << blocks;
  shares.expect_rising_to_the_whole();
  EXPECT_EQ(shares.heard.size(), 2u);

  Shares stopping;
  stopping.stop = true;
  EXPECT_THROW(array::radiated_power(radiating, q, 2, stopping.progress()), std::runtime_error);
  EXPECT_EQ(stopping.heard.size(), 1u);
}

TEST(ProgressBlocks, InfiniteArrayScanInBlocksIsTheOnePassBits) {
  const double lambda = numeric::kLightSpeed / 10.0;
  array::InfiniteArrayInput in;
  in.element.length_m = static_cast<float>(0.3 * lambda);
  in.element.width_m = in.element.length_m;
  in.element.npts = 4;
  in.element.ratio = 1.0f;
  in.f_file_ghz = 10.0f;
  in.lattice = {0.55 * lambda, 0.6 * lambda, 0.0};
  const array::InfiniteArray a = array::InfiniteArray::prepare(in);
  // Blocks of at least 1024 directions: 5000 directions are several blocks at any term count.
  std::vector<array::ScanAngle> scans;
  for (int s = 0; s < 5000; ++s) scans.push_back({60.0f * s / 4999.0f, 7.0f * s});
  const array::InfiniteArrayScan whole = a.scan(scans);
  Shares shares;
  const array::InfiniteArrayScan blocks = a.scan(scans, shares.progress());
  ASSERT_EQ(whole.points.size(), blocks.points.size());
  for (std::size_t s = 0; s < scans.size(); ++s) {
    EXPECT_EQ(std::memcmp(&whole.points[s].admittance, &blocks.points[s].admittance, sizeof(numeric::Complex)), 0) << s;
    EXPECT_EQ(whole.points[s].modes, blocks.points[s].modes) << s;
  }
  shares.expect_rising_to_the_whole();

  Shares stopping;
  stopping.stop = true;
  EXPECT_THROW(a.scan(scans, stopping.progress()), std::runtime_error);
}

}  // namespace
