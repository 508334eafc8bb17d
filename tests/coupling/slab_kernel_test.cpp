// The finite array's coupling through a grounded slab, checked against what does not
// come from its own formulas: the tabulated point kernel against its direct Sommerfeld
// integral; the real part of two elements' entry against the power their currents deliver
// to the space wave and the surface waves (the spectral path of pair_power, with the
// poles' residues on the real axis); the approach to free space as the slab tends to air;
// the surface wave far along the surface (cylindrical spreading and the propagation
// constant of the slab's dispersion equation); reciprocity; and the fill's hook.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>
#include <algorithm>
#include <filesystem>
#include <string>

#include "coupling/displacement_coupling.hpp"
#include "coupling/edge_pair_model.hpp"
#include "coupling/element_model.hpp"
#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"
#include "coupling/grounded_slab.hpp"
#include "coupling/grounded_slab_element.hpp"
#include "coupling/slab_coupling.hpp"
#include "coupling/slab_kernel.hpp"

namespace {

using CD = std::complex<double>;
constexpr double kPi = 3.141592653589793;
constexpr float kFileGHz = 10.0f;
const double kLambda = 0.299792458 / 10.0;

// veskan's element (square, 4 points per edge) of side `length_wl` wavelengths.
coupling::ElementCoupling patch(double length_wl) {
  const coupling::PatchElement e{static_cast<float>(length_wl * kLambda), 0.0f, 0.0f, 4, 1.0f,
                                 coupling::SelfConductance::radiated};
  return coupling::element_coupling(coupling::edge_pair::model_steps(), e, kFileGHz, 1.0f);
}

CD free_entry(const coupling::ElementCoupling& e, double dx, double dy) {
  const float x = static_cast<float>(dx), y = static_cast<float>(dy);
  const numeric::Complex v = coupling::mutual_at_displacements(e, {&x, 1}, {&y, 1}, {})[0];
  return {v.re, v.im};
}

struct Board {
  coupling::GroundedSlab slab;
  double patch_wl;
};
// The PTFE board and the GaAs wafer of the infinite array's checks.
const Board kBoards[] = {{{2.55, 0.06 * kLambda, 0.0}, 0.30}, {{12.8, 0.02 * kLambda, 0.0}, 0.15}};

TEST(SlabKernel, TableIsTheDirectIntegral) {
  for (const Board& b : kBoards) {
    const double k0 = 2.0 * kPi / kLambda;
    const coupling::SlabKernel table(b.slab, k0, 20.0 * kLambda, 0);
    double worst = 0.0, largest = 0.0;
    for (double r = 0.05; r < 19.5; r *= 1.037) {
      const double rho = r * kLambda;
      const coupling::SlabKernelValue d = coupling::slab_kernel_direct(b.slab, k0, rho);
      const coupling::SlabKernelValue t = table.scaled_at(rho);
      worst = std::max({worst, std::abs(d.radial * rho - t.radial), std::abs(d.azimuthal * rho - t.azimuthal)});
      largest = std::max({largest, std::abs(d.radial * rho), std::abs(d.azimuthal * rho)});
    }
    // Four-point interpolation on grids of lambda/64 (h/4 near the source), lambda/32 far
    // out: measured 1e-6 (PTFE) and 2.2e-5 (GaAs, the closest points) of the largest.
    EXPECT_LT(worst, 5e-5 * largest) << b.slab.permittivity;
  }
}

TEST(SlabKernel, RealPartIsThePowerToSpaceAndSurfaceWaves) {
  const std::pair<double, double> displacements[] = {{0.5, 0.0}, {0.0, 0.5}, {0.7, 0.7}, {1.5, 0.0}, {0.4, 2.9}};
  for (const Board& b : kBoards) {
    const coupling::ElementCoupling e = patch(b.patch_wl);
    const double k0 = e.model.k;
    const coupling::SlabCoupling s = coupling::slab_coupling(e, b.slab, k0, 5.0 * kLambda, 0);
    for (auto [dx, dy] : displacements) {
      const double x = dx * kLambda, y = dy * kLambda;
      const double re = (free_entry(e, x, y) + coupling::slab_change(s, x, y)).real();
      const double power = coupling::pair_power(e, b.slab, k0, x, y).total();
      // Two quadratures (Gauss-Legendre and the poles' rings against the Sommerfeld
      // integrals and the table) and the free-space entry's single precision: 5e-5 of the
      // lone element's conductance (measured below 1.5e-5).
      EXPECT_NEAR(re, power, 5e-5 * s.lone_slab) << b.slab.permittivity << " " << dx << " " << dy;
    }
  }
}

TEST(SlabKernel, TendsToFreeSpaceAsTheSlabTendsToAir) {
  const coupling::ElementCoupling e = patch(0.30);
  const double k0 = e.model.k, x = 0.5 * kLambda;
  const double free = std::abs(free_entry(e, x, 0.0));
  double previous = 0.0;
  for (double excess : {1e-3, 1e-4, 1e-5}) {
    const coupling::GroundedSlab slab{1.0 + excess, 0.06 * kLambda, 0.0};
    const coupling::SlabCoupling s = coupling::slab_coupling(e, slab, k0, 2.0 * kLambda, 0);
    const double change = std::abs(coupling::slab_change(s, x, 0.0));
    // The change is first order in eps_r - 1 (the slab's polarisation; the surface wave's
    // share is of the second order): tenfold smaller per decade, to 15 % (measured 8.7
    // from 1e-3 to 1e-4, 9.9 from 1e-4 to 1e-5), and at 1e-5 below 1e-5 of the free-space
    // diagonal 2 (measured 4.3e-6).
    if (previous > 0.0) EXPECT_NEAR(previous / change, 10.0, 1.5) << excess;
    previous = change;
    if (excess <= 1e-5) EXPECT_LT(change, 2e-5);
    // And the diagonal tends to the free-space 2 (measured 2 + 1.2 (eps_r - 1)).
    EXPECT_NEAR(s.diagonal, 2.0, 2.0 * excess) << excess;
    EXPECT_GT(free, 0.0);
  }
}

// Far along x (across the radiating edges' y-directed currents) the entry is TM0's
// cylindrical wave: |Y| sqrt(d) constant and the phase falling at beta per metre; the
// space wave along a grounded slab falls as 1/d^2 and is left behind.
TEST(SlabKernel, FarAlongTheSurfaceTheSurfaceWaveSpreadsCylindrically) {
  for (const Board& b : kBoards) {
    const coupling::ElementCoupling e = patch(b.patch_wl);
    const double k0 = e.model.k;
    const coupling::SlabCoupling s = coupling::slab_coupling(e, b.slab, k0, 41.0 * kLambda, 0);
    const double beta = coupling::surface_waves(b.slab, k0).at(0).beta.real();
    double phase = 0.0, last = 0.0, amplitude_30 = 0.0, amplitude_40 = 0.0;
    for (double d = 20.0; d <= 40.0 + 1e-9; d += 0.05) {
      const double x = d * kLambda;
      const CD y = free_entry(e, x, 0.0) + coupling::slab_change(s, x, 0.0);
      const double arg = std::arg(y);
      if (d > 20.0) phase += std::remainder(arg - last, 2.0 * kPi);
      last = arg;
      if (std::fabs(d - 30.0) < 1e-6) amplitude_30 = std::abs(y) * std::sqrt(x);
      amplitude_40 = std::abs(y) * std::sqrt(x);
    }
    // The phase over 20 wavelengths against beta (the H0's phase converges as 1/(8 beta d)),
    // and the amplitude's 1/sqrt(d) from 30 to 40 wavelengths, beside the space wave's
    // 1/d^2 beating with it: on the PTFE board 2e-4 of beta and 2 % (measured 1e-5 and
    // 1.3 %); TM0 on the thin GaAs wafer is bound so weakly (beta - k0 = 0.0076 k0) that
    // the space wave still beats with it over 1/(beta - k0) = 21 wavelengths: 1e-3 and 5 %.
    const bool weak = beta < 1.01 * k0;
    EXPECT_NEAR(-phase / (20.0 * kLambda), beta, (weak ? 1e-3 : 2e-4) * beta) << b.slab.permittivity;
    EXPECT_NEAR(amplitude_40 / amplitude_30, 1.0, weak ? 0.05 : 0.02) << b.slab.permittivity;
  }
}

TEST(SlabKernel, ReciprocalBetweenTheTwoElements) {
  for (const Board& b : kBoards) {
    const coupling::ElementCoupling e = patch(b.patch_wl);
    const coupling::SlabCoupling s = coupling::slab_coupling(e, b.slab, e.model.k, 5.0 * kLambda, 0);
    for (auto [dx, dy] : std::vector<std::pair<double, double>>{{0.5, 0.0}, {0.6, 0.45}, {-1.3, 2.2}}) {
      const CD there = coupling::slab_change(s, dx * kLambda, dy * kLambda);
      const CD back = coupling::slab_change(s, -dx * kLambda, -dy * kLambda);
      // The element is symmetric through its centre: the entry of J seen from I is the
      // entry of I seen from J; summed in another order, 1e-9 of the entry.
      EXPECT_NEAR(std::abs(there - back), 0.0, 1e-9 * std::abs(there));
    }
  }
}

// The fill's hook: the whole matrix is the free-space fill plus the slab's change of each
// entry (the lone element's entry on the diagonal), and any block of it the same bits.
TEST(SlabKernel, TheFillIsTheFreeSpaceFillPlusTheChangeInAnyBlock) {
  const float to_radians = static_cast<float>(2.0 * kPi / kLambda);
  std::vector<files::ArrayElement> elements;
  for (int i = 0; i < 20; ++i)
    elements.push_back({static_cast<float>((i % 5) * 0.55 * kLambda + 1e-4 * (i % 3)) * to_radians,
                        static_cast<float>((i / 5) * 0.5 * kLambda) * to_radians, 0.0f, {1.0f, 0.0f}});
  const std::string name = (std::filesystem::temp_directory_path() / "pa_slab_fill_test.arr").string();
  files::write_array_file(name, kFileGHz, elements);
  const files::ArrayFile array = files::ArrayFile::open(name);
  const coupling::PatchElement e{static_cast<float>(0.3 * kLambda), 0.0f, 0.0f, 4, 1.0f, coupling::SelfConductance::radiated};
  const std::string scratch = (std::filesystem::temp_directory_path() / "pa_slab_fill_test.cur").string();
  coupling::FillPreparation fill = coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, e, scratch);
  numeric::ComplexMatrix free(20), slab(20);
  coupling::fill_prepared_matrix(fill, free, {}, {});
  coupling::attach_slab(fill, kBoards[0].slab, 0);
  coupling::fill_prepared_matrix(fill, slab, {}, {});
  for (int j = 1; j <= 20; ++j)
    for (int i = 1; i <= 20; ++i) {
      if (i == j) {
        EXPECT_EQ(slab(i, j).re, static_cast<float>(fill.slab->diagonal));
        continue;
      }
      const int a = std::min(i, j) - 1, b = std::max(i, j) - 1;
      const CD change = coupling::slab_change(*fill.slab, double(fill.x[b] - fill.x[a]), double(fill.y[b] - fill.y[a]));
      // The change at the displacement's 0.1-micrometre grid point: within 1e-5 of itself.
      EXPECT_NEAR(slab(i, j).re, free(i, j).re + change.real(), 1e-5 * std::abs(change) + 1e-6);
      EXPECT_NEAR(slab(i, j).im, free(i, j).im + change.imag(), 1e-5 * std::abs(change) + 1e-6);
    }
  std::vector<numeric::Complex> block(7 * 9);
  coupling::fill_prepared_block(fill, {4, 10, 9, 17}, {block, 7}, {});
  for (int c = 0; c < 9; ++c)
    for (int r = 0; r < 7; ++r) ASSERT_EQ(block[c * 7 + r], slab(4 + r, 9 + c)) << r << " " << c;
  // The lone element on the slab: its conductance over the free-space one, twice (the
  // matched source beside it), 28.5 % of it in TM0 (the infinite array's table).
  EXPECT_NEAR(fill.slab->surface_wave_share, 0.285, 5e-4);
}

TEST(SlabKernel, RefusesALossySlab) {
  EXPECT_THROW(coupling::slab_kernel_direct({2.55, 0.06 * kLambda, 0.002}, 2.0 * kPi / kLambda, 0.1),
               std::invalid_argument);
}

}  // namespace
