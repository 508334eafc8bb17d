// Beam figures against array theory: directivity of a large uniform planar array against
// 4 pi A / lambda^2, the hemisphere integral against the closed form of isotropic
// elements, the half-power beamwidth of a long uniform line against 0.886 lambda/(N d),
// and the grating lobes of rectangular, triangular and line lattices.
#include "array/beam_figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <complex>

#include "array/grating_lobes.hpp"
#include "analysis_fixtures.hpp"
#include "patch_array_fixtures.hpp"

namespace {

using analysis_fixtures::kPi;

std::vector<numeric::Complex> normalised(std::vector<numeric::Complex> x) {
  std::vector<float> power(x.size());
  array::normalise_currents(x, power);
  return x;
}

double db(double r) { return 10.0 * std::log10(r); }

TEST(BeamFigures, DirectivityOfALargeUniformArrayIsFourPiAreaOverLambdaSquared) {
  // 24 x 24 elements at half a wavelength: A = 576 / 4 wavelengths^2. Elements of power
  // pattern cos theta (matched at every scan): D = 4 pi A cos(theta0) / lambda^2 apart from
  // edge effects of order 1/sqrt(N).
  const array::ArrayLayout layout = analysis_fixtures::lattice(24, 24, 0.5, 0.5);
  const double area = 576 * 0.25;
  const struct {
    float theta;
    double tolerance_db;
  } cases[] = {{0.0f, 0.1}, {30.0f, 0.15}};
  for (const auto& c : cases) {
    const std::vector<numeric::Complex> x = normalised(layout.excitation({c.theta, 0.0f}));
    const array::RadiatingArray radiating{&layout, array::ElementPattern::cosine(), x};
    array::FigureOptions options;
    options.sidelobe_map = false;
    const array::BeamFigures f = array::beam_figures(radiating, {c.theta, 0.0f}, 1.0f, options);
    const double want = 4.0 * kPi * area * std::cos(c.theta * kPi / 180.0);
    EXPECT_NEAR(f.directivity_db, db(want), c.tolerance_db) << "theta " << c.theta;
    EXPECT_DOUBLE_EQ(f.directivity_efficiency_db, f.directivity_db);
  }
}

TEST(BeamFigures, HemisphereIntegralMatchesTheClosedFormForIsotropicElements) {
  // For isotropic elements in a plane, |S|^2 is even in w, and the integral over the whole
  // sphere is 4 pi sum x_i x_j* sin(k r_ij)/(k r_ij): the hemisphere holds half of it.
  array::ArrayLayout layout;
  const double pos[][2] = {{0.0, 0.0}, {0.37, 0.1}, {1.3, -0.45}, {-0.8, 0.9}, {2.1, 1.7}, {-1.6, -1.2}};
  for (const auto& p : pos) {
    layout.x.push_back(static_cast<float>(2.0 * kPi * p[0]));
    layout.y.push_back(static_cast<float>(2.0 * kPi * p[1]));
    layout.z.push_back(0.0f);
  }
  const std::vector<numeric::Complex> x = {{1.0f, 0.0f}, {0.5f, 0.2f}, {-0.3f, 0.7f}, {0.8f, -0.1f}, {0.2f, 0.2f}, {0.6f, 0.0f}};
  std::complex<double> exact = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::size_t j = 0; j < x.size(); ++j) {
      const double kr = std::hypot(layout.x[i] - layout.x[j], layout.y[i] - layout.y[j]);
      const double sinc = kr == 0.0 ? 1.0 : std::sin(kr) / kr;
      exact += std::complex<double>(x[i].re, x[i].im) * std::complex<double>(x[j].re, -x[j].im) * sinc;
    }
  }
  const double scale = 0.182637f * 0.182637f;
  const double want = 2.0 * kPi * exact.real() * scale;
  const array::RadiatingArray radiating{&layout, array::ElementPattern::isotropic(), x};
  const double extent = array::array_extent_wavelengths(layout);
  // The rule sized for the array, and twice as fine: both within single-precision rounding.
  const array::HemisphereQuadrature sized = array::hemisphere_quadrature_for_extent(extent);
  const array::HemisphereQuadrature fine = array::hemisphere_quadrature(2 * sized.theta_nodes, 2 * sized.phi_nodes);
  EXPECT_NEAR(array::radiated_power(radiating, sized) / want, 1.0, 2e-5);
  EXPECT_NEAR(array::radiated_power(radiating, fine) / want, 1.0, 2e-5);
  // A rule far too coarse for the array is visibly wrong: the sizing matters.
  EXPECT_GT(std::fabs(array::radiated_power(radiating, array::hemisphere_quadrature(4, 6)) / want - 1.0), 1e-3);
}

TEST(BeamFigures, BeamwidthOfALongUniformLine) {
  // Half-power beamwidth of N elements d apart at broadside: 0.886 lambda/(N d) radians
  // for large N, in the plane of the line; the plane across a line of isotropic elements
  // has no half-power point.
  const struct {
    int n;
    double d;
  } cases[] = {{100, 0.5}, {60, 0.7}};
  for (const auto& c : cases) {
    const array::ArrayLayout layout = analysis_fixtures::lattice(1, c.n, c.d, 0.5);
    const std::vector<numeric::Complex> x = normalised(layout.excitation({0.0f, 0.0f}));
    const array::RadiatingArray radiating{&layout, array::ElementPattern::isotropic(), x};
    array::FigureOptions options;
    options.sidelobe_map = false;
    const array::BeamFigures f = array::beam_figures(radiating, {0.0f, 0.0f}, 1.0f, options);
    const double want = 0.886 / (c.n * c.d) * 180.0 / kPi;
    EXPECT_NEAR(f.beamwidth_deg[0] / want, 1.0, 0.002) << c.n << " elements";
    EXPECT_TRUE(std::isnan(f.beamwidth_deg[1]));
    // The first sidelobe of a uniform line: -13.26 dB.
    EXPECT_NEAR(f.plane_sidelobe[0].level_db, -13.26, 0.05) << c.n << " elements";
  }
}

TEST(BeamFigures, GratingLobeOnsetFollowsSpacing) {
  // A grating lobe enters when sin theta = lambda/d - 1 in the plane of a spacing d.
  struct Case {
    const char* name;
    int rows, cols;
    double dx, dy;
    float phi;
    double want_deg;  // negative: none before 90 degrees
  };
  const Case cases[] = {
      {"line, d = 0.7", 1, 16, 0.7, 0.5, 0.0f, std::asin(1.0 / 0.7 - 1.0) * 180.0 / kPi},
      {"rectangle along x", 8, 8, 0.7, 0.6, 0.0f, std::asin(1.0 / 0.7 - 1.0) * 180.0 / kPi},
      {"rectangle along y", 8, 8, 0.7, 0.6, 90.0f, std::asin(1.0 / 0.6 - 1.0) * 180.0 / kPi},
      {"half wavelength", 8, 8, 0.5, 0.45, 0.0f, -1.0},
      {"spacing above a wavelength", 4, 4, 1.1, 0.5, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    const array::Lattice lattice = array::find_lattice(analysis_fixtures::lattice(c.rows, c.cols, c.dx, c.dy));
    ASSERT_EQ(lattice.dimension, c.rows == 1 ? 1 : 2) << c.name;
    const std::optional<float> onset = array::grating_lobe_onset_deg(lattice, c.phi);
    if (c.want_deg < 0.0) {
      EXPECT_FALSE(onset.has_value()) << c.name;
    } else {
      ASSERT_TRUE(onset.has_value()) << c.name;
      EXPECT_NEAR(*onset, c.want_deg, 1e-3) << c.name;
    }
  }
}

TEST(BeamFigures, PredictedGratingLobesCarryTheMainBeamPower) {
  // Isotropic elements on a lattice: the array sum repeats exactly at every grating lobe,
  // so each predicted lobe must be as strong as the beam. A triangular lattice (every other
  // row shifted by dx/2) and a rectangular one, both scanned off broadside.
  array::ArrayLayout tri;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      tri.x.push_back(static_cast<float>(2.0 * kPi * 0.9 * (c + (r % 2 ? 0.5 : 0.0))));
      tri.y.push_back(static_cast<float>(2.0 * kPi * 0.8 * r));
      tri.z.push_back(0.0f);
      tri.coefficient.push_back({1.0f, 0.0f});
    }
  }
  const array::ArrayLayout rect = analysis_fixtures::lattice(5, 7, 0.85, 0.75);
  for (const array::ArrayLayout* layout : std::vector<const array::ArrayLayout*>{&tri, &rect}) {
    const array::ScanAngle scan{30.0f, 20.0f};
    const std::vector<numeric::Complex> x = normalised(layout->excitation(scan));
    const array::RadiatingArray radiating{layout, array::ElementPattern::isotropic(), x};
    const std::vector<array::GratingLobe> lobes = array::grating_lobes(array::find_lattice(*layout), scan);
    ASSERT_FALSE(lobes.empty());
    const double beam = radiating.power(array::principal_plane_direction(scan, 0, 0.0));
    for (const array::GratingLobe& g : lobes) {
      pattern::Direction d;
      d.u = static_cast<float>(g.u);
      d.v = static_cast<float>(g.v);
      d.w = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - g.u * g.u - g.v * g.v)));
      EXPECT_NEAR(radiating.power(d) / beam, 1.0, 1e-3) << "lobe " << g.p << "," << g.q;
    }
    // The peak sidelobe counts every lobe but the main beam: a grating lobe is as strong
    // as the beam (0 dB). The figure besides the grating lobes sets them aside: a uniform
    // array still shows its ordinary sidelobes there, not a 0 dB lobe.
    const array::BeamFigures f = array::beam_figures(radiating, scan, 1.0f, {});
    EXPECT_NEAR(f.sidelobe.level_db, 0.0, 0.01);
    EXPECT_LT(f.sidelobe_besides_grating.level_db, -8.0);
  }
}

TEST(BeamFigures, LobeAtTheHorizonCountsAsASidelobe) {
  // 12 x 12 isotropic elements 0.6 wavelengths apart scanned to 40 degrees in phi = 0: the
  // grating lobe sits at u = sin 40 - 1/0.6 = -1.024, just beyond the horizon, and its
  // skirt peaks in visible space at the horizon (u = -1, v = 0). There the array factor
  // is sin(N psi/2)/sin(psi/2) with psi = 2 pi 0.6 (-1 - sin 40), against N at the beam.
  const array::ArrayLayout layout = analysis_fixtures::lattice(12, 12, 0.6, 0.6);
  const array::ScanAngle scan{40.0f, 0.0f};
  const std::vector<numeric::Complex> x = normalised(layout.excitation(scan));
  const array::RadiatingArray radiating{&layout, array::ElementPattern::isotropic(), x};
  const array::BeamFigures f = array::beam_figures(radiating, scan, 1.0f, {});
  EXPECT_TRUE(f.grating_lobes.empty());  // none in visible space
  const double psi = 2.0 * kPi * 0.6 * (-1.0 - std::sin(40.0 * kPi / 180.0));
  const double horizon_db = 20.0 * std::log10(std::fabs(std::sin(12.0 * psi / 2.0) / std::sin(psi / 2.0)) / 12.0);
  // The map holds the horizon point itself; single-precision phases leave ~1e-5 dB.
  EXPECT_NEAR(f.sidelobe.level_db, horizon_db, 0.01);
  EXPECT_NEAR(f.sidelobe.theta_deg, 90.0f, 0.1f);
  EXPECT_NEAR(std::fabs(f.sidelobe.phi_deg), 180.0f, 0.1f);
  // The principal plane of scan meets the same lobe at the horizon.
  EXPECT_NEAR(f.plane_sidelobe[0].level_db, horizon_db, 0.01);
  // Besides the grating lobes: the uniform array's first sidelobe, -13.26 dB for a long
  // line (12 elements: a little higher); the grating lobe's skirt is left out.
  EXPECT_LT(f.sidelobe_besides_grating.level_db, -12.0);
  EXPECT_GT(f.sidelobe_besides_grating.level_db, -13.5);
}

TEST(BeamFigures, ScatteredElementsHaveNoLattice) {
  array::ArrayLayout a = analysis_fixtures::lattice(3, 3, 0.5, 0.5);
  a.x[4] += 0.3f;
  EXPECT_EQ(array::find_lattice(a).dimension, 0);
  EXPECT_TRUE(array::grating_lobes(array::find_lattice(a), {30.0f, 0.0f}).empty());
}

// The powers of many directions at once (array sums batched over directions) against the
// power of one direction at a time, bit for bit, and the hemisphere integral against the
// row-by-row sum of those one-direction powers, also bit for bit: a patch element's
// current model, a jittered-looking 6 x 7 layout, on one and on three threads.
TEST(BeamFigures, BatchedPowersAreTheOneDirectionPowersBitForBit) {
  const patch_array_fixtures::PatchArray a(6, 7, 0.5, 0.6, patch_array_fixtures::square_patch(4));
  std::vector<numeric::Complex> x = a.layout.excitation({25.0f, 40.0f});
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = x[i] * numeric::Complex{1.0f + 0.01f * static_cast<float>(i), 0.0f};
  const array::HemisphereQuadrature q = array::hemisphere_quadrature(37, 61);
  for (const array::ElementPattern& element :
       {array::ElementPattern::of_model(a.currents), array::ElementPattern::cosine(), array::ElementPattern::isotropic()}) {
    const array::RadiatingArray r{&a.layout, element, x};
    double want = 0.0;
    for (int i = 0; i < q.theta_nodes; ++i) {
      double row = 0.0;
      for (int j = 0; j < q.phi_nodes; ++j) {
        const auto k = static_cast<std::size_t>(i * q.phi_nodes + j);
        row += q.weights[k] * r.power(q.directions[k]);
      }
      want += row;
    }
    for (int threads : {1, 3}) {
      std::vector<double> p(q.directions.size());
      r.powers(q.directions, p, threads);
      std::size_t mismatches = 0;
      for (std::size_t k = 0; k < p.size(); ++k)
        if (std::bit_cast<std::uint64_t>(p[k]) != std::bit_cast<std::uint64_t>(r.power(q.directions[k]))) ++mismatches;
      EXPECT_EQ(mismatches, 0u) << "element " << static_cast<int>(element.kind()) << " threads " << threads;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(array::radiated_power(r, q, threads)), std::bit_cast<std::uint64_t>(want));
    }
  }
}

}  // namespace
