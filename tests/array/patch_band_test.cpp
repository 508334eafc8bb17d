// The patch array in ohms over a band: S by blocks of columns is the whole S; the active
// reflection from S under incident waves, (S a)_n / a_n, is the port-voltage solve's; the
// band's Touchstone file (both forms, any block size) reads back as S to the last bit.
#include "array/patch_band.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "array/coupled_solve.hpp"
#include "coupling/rect_patch_model.hpp"
#include "numeric/lu_solver.hpp"

namespace {

using CD = std::complex<double>;

array::PatchElementInOhms element() {
  array::PatchDesign d;
  d.patch = coupling::design_patch(2.2, 1.588e-3, 10.0);
  d.patch.substrate.tan_delta = 0.001;
  d.patch.substrate.conductivity = 5.8e7;
  d.feed.position_m = 3.0e-3;
  d.model = &coupling::rect_patch::model_steps();
  d.points_per_edge = 6;
  return array::PatchElementInOhms(d);
}

const std::vector<float> kX = {0.0f, 0.015f, 0.030f, 0.001f, 0.016f, 0.031f, 0.045f};
const std::vector<float> kY = {0.0f, 0.0f, 0.001f, 0.016f, 0.015f, 0.016f, 0.008f};

TEST(PatchBand, ColumnsInBlocksAreTheWholeScatteringMatrix) {
  const array::PatchElementInOhms p = element();
  const array::PatchArrayNetwork net = array::patch_array_network(p, kX, kY, 10.1);
  const numeric::DenseComplex s = array::scattering_matrix(net);
  const array::ScatteringColumns cols(net);
  const int n = s.n;
  for (const int block : {1, 3, n}) {
    std::vector<CD> out(static_cast<std::size_t>(n * block));
    for (int j0 = 0; j0 < n; j0 += block) {
      const int j1 = std::min(n - 1, j0 + block - 1);
      cols.columns(j0, j1, out);
      // Two factorisations of the same matrix: to 1e-13 of |S| <= 1.
      for (int j = j0; j <= j1; ++j)
        for (int i = 0; i < n; ++i) EXPECT_NEAR(std::abs(out[static_cast<std::size_t>((j - j0) * n + i)] - s(i, j)), 0.0, 1e-13);
    }
  }
}

TEST(PatchBand, ActiveReflectionFromSIsThePortVoltageSolve) {
  const array::PatchElementInOhms p = element();
  for (const double f : {9.5, 10.0, 10.5}) {
    const array::PatchArrayNetwork net = array::patch_array_network(p, kX, kY, f);
    const numeric::DenseComplex s = array::scattering_matrix(net);
    std::vector<CD> a(kX.size());
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::polar(1.0 + 0.1 * static_cast<double>(i), -2.1 * kX[i] / 0.015);
    const std::vector<CD> gamma = array::active_reflection_in_ohms(net, a);
    for (int i = 0; i < s.n; ++i) {
      CD sa = 0.0;
      for (int j = 0; j < s.n; ++j) sa += s(i, j) * a[static_cast<std::size_t>(j)];
      EXPECT_NEAR(std::abs(sa / a[static_cast<std::size_t>(i)] - gamma[static_cast<std::size_t>(i)]), 0.0, 1e-12) << f;
    }
  }
}

TEST(PatchBand, TheAnalysesSolveSeesThePortImpedance) {
  // The engine's single-precision solve (LUDCMC, LUBKSC, two MPROVC) on Z0 Y + I: its
  // Gamma = 2 x / b - 1 is the double-precision active reflection in ohms to 1e-5 (the
  // single-precision matrix and solve).
  const array::PatchElementInOhms p = element();
  const int n = static_cast<int>(kX.size());
  for (const double f : {9.6, 10.0, 10.4}) {
    const array::PatchArrayNetwork net = array::patch_array_network(p, kX, kY, f);
    const numeric::ComplexMatrix y = array::port_normalised_matrix(net);
    numeric::ComplexMatrix lu = y;
    std::vector<int> pivots(static_cast<std::size_t>(n));
    float sign = 0.0f;
    numeric::LUDCMC(lu, n, pivots, sign, [] {});
    std::vector<numeric::Complex> b(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n));
    std::vector<CD> a(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const CD e = std::polar(1.0, -1.3 * i);
      b[static_cast<std::size_t>(i)] = {static_cast<float>(e.real()), static_cast<float>(e.imag())};
      a[static_cast<std::size_t>(i)] = CD(b[static_cast<std::size_t>(i)].re, b[static_cast<std::size_t>(i)].im) / (2.0 * std::sqrt(50.0));
    }
    array::solve_coupled({y, lu, pivots, n}, b, x);
    const std::vector<CD> want = array::active_reflection_in_ohms(net, a);
    for (int i = 0; i < n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const CD gamma = 2.0 * CD(x[k].re, x[k].im) / CD(b[k].re, b[k].im) - 1.0;
      EXPECT_NEAR(std::abs(gamma - want[k]), 0.0, 1e-5) << f << " " << i;
    }
  }
}

// The numbers after the option line (and after [Network Data] in version 2), in order.
std::vector<double> numbers_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    if (line[0] == '#') { data = text.find("[Network Data]") == std::string::npos; continue; }
    if (line[0] == '[') { if (line == "[Network Data]") data = true; continue; }
    if (!data) continue;
    std::istringstream l(line);
    double x;
    while (l >> x) v.push_back(x);
  }
  return v;
}

TEST(PatchBand, TouchstoneOverTheBandReadsBackAsS) {
  const array::PatchElementInOhms p = element();
  const std::vector<double> f = {9.5, 9.75, 10.0, 10.25, 10.5};
  const int n = static_cast<int>(kX.size());
  const array::NetworkAt at = [&](double fg) { return array::patch_array_network(p, kX, kY, fg); };
  for (const auto version : {files::touchstone_band::Version::one, files::touchstone_band::Version::two_upper}) {
    std::string first;
    for (const int block : {1, 3, 64}) {
      files::touchstone_band::BandDescription d;
      d.version = version;
      d.block_columns = block;
      std::ostringstream out;
      files::touchstone_band::write(out, n, f, array::band_columns(at), d);
      if (first.empty()) first = out.str();
      EXPECT_EQ(out.str(), first) << "block " << block;  // the same bytes for any block
    }
    EXPECT_NE(first.find("# GHZ S RI R 50"), std::string::npos);
    const std::vector<double> v = numbers_of(first);
    const bool upper = version == files::touchstone_band::Version::two_upper;
    const std::size_t per = 1 + 2 * static_cast<std::size_t>(upper ? n * (n + 1) / 2 : n * n);
    ASSERT_EQ(v.size(), per * f.size());
    for (std::size_t k = 0; k < f.size(); ++k) {
      const numeric::DenseComplex s = array::scattering_matrix(at(f[k]));
      EXPECT_EQ(v[k * per], f[k]);
      std::size_t at_v = k * per + 1;
      for (int i = 0; i < n; ++i) {
        for (int j = upper ? i : 0; j < n; ++j, at_v += 2) {
          // 17 digits read back exactly; the file's rows are the columns (S symmetric to 1e-15).
          EXPECT_NEAR(std::abs(CD(v[at_v], v[at_v + 1]) - s(i, j)), 0.0, 1e-14);
        }
      }
    }
  }
  // A 16 384-port export holds one block of 64 columns: 16 MiB, not the 4.3 GB matrix.
  EXPECT_EQ(files::touchstone_band::export_bytes(16384, 64), 16384u * 64u * 16u);
}

TEST(PatchBand, RefusesABandThatIsNot) {
  const std::vector<double> down = {10.0, 9.0};
  std::ostringstream out;
  const files::touchstone_band::ColumnSource none = [](double, int, int, std::span<CD>) {};
  EXPECT_THROW(files::touchstone_band::write(out, 2, down, none, {}), std::invalid_argument);
  EXPECT_THROW(files::touchstone_band::write(out, 0, std::vector<double>{10.0}, none, {}), std::invalid_argument);
}

}  // namespace
