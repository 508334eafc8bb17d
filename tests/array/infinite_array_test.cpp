// The infinite array checked against physics: the power the Floquet modes carry, the
// centre element of ever larger finite arrays, and the grating-lobe onset of the lattice.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "array/active_reflection.hpp"
#include "array/infinite_array_bounds.hpp"
#include "array/array_layout.hpp"
#include "array/element_pattern.hpp"
#include "array/hemisphere_quadrature.hpp"
#include "array/infinite_array.hpp"
#include "array/radiated_self_admittance.hpp"
#include "coupling/displacement_coupling.hpp"
#include "coupling/edge_pair_model.hpp"
#include "coupling/element_model.hpp"
#include "files/array_file.hpp"
#include "numeric/constants.hpp"
#include "test_support.hpp"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr float kFile = 10.0f;  // GHz
const double kLambda = numeric::kLightSpeed / kFile;  // metres

coupling::PatchElement patch(double length_wl, int npts = 4) {
  coupling::PatchElement e;
  e.length_m = static_cast<float>(length_wl * kLambda);
  e.width_m = e.length_m;
  e.npts = npts;
  e.pol = 0.0f;
  e.ratio = 1.0f;
  return e;
}

array::InfiniteArrayInput square_lattice(double d_wl, double length_wl = 0.3) {
  array::InfiniteArrayInput in;
  in.element = patch(length_wl);
  in.f_file_ghz = kFile;
  in.lattice = {d_wl * kLambda, d_wl * kLambda, 0.0};
  return in;
}

double eta0() { return static_cast<double>(numeric::kLightSpeed) * numeric::kMu0Factor * numeric::kPi; }

// The radiation intensity |E|^2 of the element pattern in a direction (theta, phi radians).
double intensity(const array::ElementPattern& pattern, double theta, double phi) {
  return array::power_of(pattern.field(pattern::direction_from_angles(static_cast<float>(theta), static_cast<float>(phi))));
}

// Sum over the propagating modes of lambda^2 U / (A cos theta), over the element's power into the half space.
double floquet_share(const array::InfiniteArray& a, const array::InfiniteArrayScan& s, std::size_t i) {
  const array::ElementPattern pattern = array::ElementPattern::of_model(a.current_model());
  const array::HemisphereQuadrature rule = array::hemisphere_quadrature(48, 96);
  double half = 0;
  for (std::size_t j = 0; j < rule.directions.size(); ++j) half += rule.weights[j] * array::power_of(pattern.field(rule.directions[j]));
  const double area = a.lattice().cell_area() / (a.wavelength_m() * a.wavelength_m());
  double sum = 0;
  for (const array::FloquetMode& m : s.modes_of(i)) {
    const double th = m.theta_deg * kDeg, ph = m.phi_deg * kDeg;
    sum += intensity(pattern, th, ph) / (area * std::cos(th));
  }
  return sum / half;
}


// The active admittance of the centre element of an N x N array (N odd) at d wavelengths,
// every element excited with the scan's phase (form_excitation), from the engine's fill of
// the centre row: Y(c, c)/2 + sum over j != c of Y(c, j) x(j)/x(c).
std::complex<double> finite_centre(int n, double d, array::ScanAngle scan) {
  std::vector<files::ArrayElement> el;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c)
      el.push_back({static_cast<float>(2 * kPi * d * (c - (n - 1) / 2)), static_cast<float>(2 * kPi * d * (r - (n - 1) / 2)), 0.0f, {1.0f, 0.0f}});
  const files::ArrayFile file = files::ArrayFile::in_memory("finite", kFile, el);
  const test_support::ScratchDir dir;
  const coupling::FillPreparation fill = coupling::prepare_fill(coupling::edge_pair::model_steps(), file, 1.0f, patch(0.3),
                                                                (dir.path() / "element.cur").string());
  const int nel = n * n, centre = (nel + 1) / 2;
  std::vector<numeric::Complex> row(static_cast<std::size_t>(nel));
  coupling::fill_prepared_block(fill, {centre, centre, 1, nel}, {row, 1}, {});
  const array::ArrayLayout layout = array::ArrayLayout::from_file(file, 1.0f);
  const std::vector<numeric::Complex> x = layout.excitation(scan);
  const std::complex<double> xc{x[centre - 1].re, x[centre - 1].im};
  std::complex<double> y{row[centre - 1].re / 2.0, row[centre - 1].im / 2.0};
  for (int j = 1; j <= nel; ++j)
    if (j != centre) y += std::complex<double>{row[j - 1].re, row[j - 1].im} * std::complex<double>{x[j - 1].re, x[j - 1].im} / xc;
  return y;
}

}  // namespace

namespace {

// The mutual conductance of two elements is the power their far fields carry together:
// Re Y(d) = (1/(2 eta0)) integral over the sphere of |E|^2 cos(k r.d) (FFPATR's phase
// convention; the free-space pattern is the same on both sides of the array plane). This
// ties the element models' admittance scale to the pattern's, and so fixes the self
// conductance that belongs with the mutual terms (radiated_self_admittance: the same
// integral at d = 0). Tolerance 1e-5: the near fields are summed in single precision
// (entries of 0.01 to 0.4, a few ulps each over 16 source points); the 96 x 192 point
// rule is converged to 1e-9 for d up to 2.1 wavelengths.
TEST(InfiniteArrayElement, MutualConductanceIsTheFarFieldsCrossPower) {
  const coupling::ElementCoupling c = coupling::element_coupling(coupling::edge_pair::model_steps(), patch(0.3), kFile, 1.0f);
  const array::ElementPattern pattern = array::ElementPattern::of_model(c.model);
  const array::HemisphereQuadrature rule = array::hemisphere_quadrature(96, 192);
  const double k = 2 * kPi / kLambda;
  struct Case { double d_wl, angle_deg; };
  for (const Case& cs : {Case{0.5, 0}, Case{0.5, 90}, Case{0.5, 45}, Case{0.7, 0}, Case{0.7, 90}, Case{1.3, 30},
                         Case{2.1, 0}, Case{2.1, 90}}) {
    const float dx = static_cast<float>(cs.d_wl * kLambda * std::cos(cs.angle_deg * kDeg));
    const float dy = static_cast<float>(cs.d_wl * kLambda * std::sin(cs.angle_deg * kDeg));
    const numeric::Complex y = coupling::mutual_at_displacements(c, std::vector<float>{dx}, std::vector<float>{dy}, {})[0];
    double upper = 0;
    for (std::size_t i = 0; i < rule.directions.size(); ++i) {
      const pattern::Direction& dir = rule.directions[i];
      upper += rule.weights[i] * array::power_of(pattern.field(dir)) * std::cos(k * (dir.u * dx + dir.v * dy));
    }
    EXPECT_NEAR(y.re, 2 * upper / (2 * eta0()), 1e-5) << "d " << cs.d_wl << " wavelengths at " << cs.angle_deg << " deg";
  }
  // The power-consistent self conductance of a 0.30 wavelength patch: 1/0.84 of the
  // closed form the programs use (the mutual terms carry 0.84 of the far fields' power
  // when normalised to it).
  EXPECT_NEAR(array::radiated_self_admittance(c.model).re, 1.19, 0.01);
}

// Every lattice entry is the one the engine's fill puts between two elements so displaced.
TEST(InfiniteArrayElement, LatticeEntriesAreTheFillsEntries) {
  const double d = 0.5;
  std::vector<files::ArrayElement> el;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) el.push_back({static_cast<float>(2 * kPi * d * c), static_cast<float>(2 * kPi * d * r), 0.0f, {1.0f, 0.0f}});
  const files::ArrayFile file = files::ArrayFile::in_memory("lattice", kFile, el);
  const test_support::ScratchDir dir;
  const std::string scratch = (dir.path() / "element.cur").string();
  numeric::ComplexMatrix y;
  files::CurrentModel model;
  coupling::edge_pair::SPMIMC(y, file, 1.0f, patch(0.3), scratch, model);
  const coupling::ElementCoupling c = coupling::element_coupling(coupling::edge_pair::model_steps(), patch(0.3), kFile, 1.0f);
  const coupling::FillPreparation fill = coupling::prepare_fill(coupling::edge_pair::model_steps(), file, 1.0f, patch(0.3), scratch);
  for (int j = 2; j <= 9; ++j) {
    const std::vector<float> dx{fill.x[j - 1] - fill.x[0]}, dy{fill.y[j - 1] - fill.y[0]};
    const numeric::Complex v = coupling::mutual_at_displacements(c, dx, dy, {})[0];
    EXPECT_EQ(v.re, y(1, j).re) << "element " << j;
    EXPECT_EQ(v.im, y(1, j).im) << "element " << j;
  }
}

// The active conductance of an element of the infinite array is the power the propagating
// Floquet modes carry, computed from the isolated element's pattern alone: per cell,
// Gact / Gself = sum over the modes of lambda^2 U / (A cos theta) over the element's power
// into the half space. Exact with the power-consistent self term; checked on square and
// triangular lattices, with one and with two propagating modes, wherever the nearest
// mode is at least 0.13 from the unit circle in direction cosines. Tolerance 3e-5: the
// single-precision entries (a few 1e-7 each) summed over about 25000 terms measured 1e-5
// at most; the window's own error, measured as 0.1 exp(-(k sigma delta)^2 / 4), is below
// 3e-6 there (closer to an onset it grows: 4e-5 at 0.111, 5e-4 at 0.087, the edge of the
// band the analysis marks).
TEST(InfiniteArrayPower, ActiveConductanceIsTheFloquetModesPower) {
  struct Case { double dx, dy, offset; };
  for (const Case& cs : {Case{0.5, 0.5, 0.0}, Case{0.7, 0.7, 0.0}, Case{0.6, 0.55, 0.3}, Case{0.9, 0.5, 0.0}}) {
    array::InfiniteArrayInput in = square_lattice(0.5);
    in.lattice = {cs.dx * kLambda, cs.dy * kLambda, cs.offset * kLambda};
    const array::InfiniteArray a = array::InfiniteArray::prepare(in);
    std::vector<array::ScanAngle> scans;
    for (float phi : {0.0f, 30.0f, 45.0f, 90.0f, 150.0f})
      for (float th = 0.0f; th <= 75.0f; th += 5.0f) scans.push_back({th, phi});
    const array::InfiniteArrayScan s = a.scan(scans);
    int checked = 0, with_lobes = 0;
    for (std::size_t i = 0; i < scans.size(); ++i) {
      if (s.points[i].onset_distance < 0.13f) continue;
      ++checked;
      with_lobes += s.points[i].modes > 1;
      EXPECT_NEAR(s.points[i].admittance.re / a.self_admittance().re, floquet_share(a, s, i), 3e-5)
          << "lattice " << cs.dx << " x " << cs.dy << " offset " << cs.offset << ", scan " << scans[i].theta_deg << ", "
          << scans[i].phi_deg;
    }
    EXPECT_GT(checked, 25) << "lattice " << cs.dx << " x " << cs.dy;
    if (cs.dx >= 0.7) {
      EXPECT_GT(with_lobes, 5) << "the lattice's grating lobes are among the directions checked";
    }
  }
}

// A passive network: with the power-consistent self term the active conductance is the
// Floquet power, never negative, so |Gamma| <= 1 over the whole visible disk, onsets and
// grazing scans included (margin 1e-3 for the smoothing there). (With the programs'
// closed-form self term, 1.0 against the 1.19 the mutual terms imply for this patch, the
// conductance is 0.19 lower everywhere; it goes negative only where under 16 % of the
// element's power leaves the cell.)
TEST(InfiniteArrayPower, ReflectionStaysWithinTheUnitCircleWithTheConsistentSelfTerm) {
  const array::UvGrid grid = array::visible_uv_grid(61, 0.999f);
  array::InfiniteArrayInput in = square_lattice(0.5);
  const array::InfiniteArrayScan consistent = array::InfiniteArray::prepare(in).scan(grid.scans);
  float worst = 0.0f;
  for (std::size_t i = 0; i < grid.scans.size(); ++i) worst = std::max(worst, numeric::modulus(consistent.points[i].gamma));
  EXPECT_LE(worst, 1.001f);
}

// The centre element of a finite N x N array approaches the infinite array's element as N
// grows. Both use the programs' self term, the finite one from the engine's own fill and
// excitation. The difference is the sum's truncation at the array's edge, which falls as
// N^-1/2 for terms of 1/r with oscillating phase; it is not monotone (the edge's
// contribution oscillates with N), so the test fits the slope of log|difference| against
// log N over N = 11, 21, 41, 81 (measured -0.33 to -0.67) and asks for at most -0.25, and
// for the 81 x 81 array to be within 0.6 of the 11 x 11 array's difference.
TEST(InfiniteArrayFinite, CentreElementApproachesTheInfiniteArray) {
  array::InfiniteArrayInput in = square_lattice(0.5);
  in.self_admittance = array::kProgramsSelfAdmittance;
  const array::InfiniteArray a = array::InfiniteArray::prepare(in);
  const std::vector<array::ScanAngle> scans{{0, 0}, {30, 0}, {45, 45}, {40, 90}};
  const array::InfiniteArrayScan s = a.scan(scans);
  const std::vector<int> sizes{11, 21, 41, 81};
  for (std::size_t i = 0; i < scans.size(); ++i) {
    const std::complex<double> infinite{s.points[i].admittance.re, s.points[i].admittance.im};
    std::vector<double> lx, ly;
    for (int n : sizes) {
      lx.push_back(std::log(n));
      ly.push_back(std::log(std::abs(finite_centre(n, 0.5, scans[i]) - infinite)));
    }
    double mx = 0, my = 0;
    for (std::size_t k = 0; k < lx.size(); ++k) mx += lx[k] / 4, my += ly[k] / 4;
    double sxy = 0, sxx = 0;
    for (std::size_t k = 0; k < lx.size(); ++k) sxy += (lx[k] - mx) * (ly[k] - my), sxx += (lx[k] - mx) * (lx[k] - mx);
    const std::string at = "scan " + std::to_string(scans[i].theta_deg) + ", " + std::to_string(scans[i].phi_deg);
    EXPECT_LT(sxy / sxx, -0.25) << at;
    EXPECT_LT(std::exp(ly.back()), 0.6 * std::exp(ly.front())) << at;
  }
}

// The anomaly sits at the grating-lobe onset: on a square lattice of spacing d scanned in
// the E-plane (along x, the plane where the patches' magnetic currents radiate along the
// array), the first grating lobe enters at sin theta = lambda/d - 1, the conductance
// jumps there and the lattice's largest change between neighbouring directions of a
// 0.05 degree cut lies within 0.4 degree of it (the window smooths the singularity
// symmetrically in sin theta over about 0.085; the peak of the change stays at the onset
// to 0.27 degree in the measurement). The count of propagating modes steps from 1 to 2
// at the same angle.
TEST(InfiniteArrayOnset, AnomalyAtTheGratingLobeOnset) {
  for (double d : {0.6, 0.7, 0.8}) {
    const double onset = std::asin(1.0 / d - 1.0) / kDeg;
    const array::InfiniteArray a = array::InfiniteArray::prepare(square_lattice(d));
    std::vector<array::ScanAngle> scans;
    for (int i = 0; i <= 1400; ++i) scans.push_back({i * 0.05f, 0.0f});
    const array::InfiniteArrayScan s = a.scan(scans);
    std::size_t jump = 1;
    for (std::size_t i = 1; i < scans.size(); ++i) {
      const float step = numeric::modulus(s.points[i].admittance - s.points[i - 1].admittance);
      if (step > numeric::modulus(s.points[jump].admittance - s.points[jump - 1].admittance)) jump = i;
    }
    EXPECT_NEAR(scans[jump].theta_deg - 0.025, onset, 0.4) << "lattice " << d;
    for (std::size_t i = 0; i < scans.size(); ++i) {
      EXPECT_EQ(s.points[i].modes, scans[i].theta_deg < onset ? 1 : 2) << "lattice " << d << " at " << scans[i].theta_deg;
    }
  }
}

}  // namespace

namespace {

// What the analysis refuses, naming the value: patches that touch a neighbour (their edge
// points would coincide), spacings that are not positive, a window too narrow to converge.
TEST(InfiniteArrayInput, RefusesLatticesTheElementsCannotTake) {
  struct Case { double dx, dy, offset, edge; const char* names; };
  for (const Case& cs : {Case{0.3, 0.5, 0.0, 8.0, "touch or overlap"}, Case{0.5, 0.2, 0.0, 8.0, "touch or overlap"},
                         Case{0.5, 0.3, 0.25, 8.0, "touch or overlap"}, Case{0.0, 0.5, 0.0, 8.0, "must be positive"},
                         Case{0.5, 0.5, 0.0, 0.5, "window edge"}}) {
    array::InfiniteArrayInput in = square_lattice(0.5);
    in.lattice = {cs.dx * kLambda, cs.dy * kLambda, cs.offset * kLambda};
    in.window.edge_wavelengths = cs.edge;
    try {
      (void)array::InfiniteArray::prepare(in);
      ADD_FAILURE() << "accepted " << cs.dx << " x " << cs.dy << " offset " << cs.offset;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(cs.names), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

// Work weighed before it is done: a lattice of 1000 wavelengths (3.1 million propagating
// Floquet modes a direction), a row offset of 10^6 wavelengths (its scratch spans every
// column it passes), a low operating frequency (a 0.5-wavelength lattice at FNORM 0.03 is
// 0.015 wavelengths: about 14.6 million terms) are refused, naming the figure, before any
// mutual admittance is computed; the ordinary lattice is taken. The counts are checked
// against the hand figures: pi (1000)^2 modes; pi (64 / 0.015)^2 / 2 terms.
TEST(InfiniteArrayBounds, LatticesBeyondWhatTheSumAndTheModesTakeAreRefusedNamingTheFigure) {
  EXPECT_NEAR(array::floquet_modes_per_direction({1000 * kLambda, 1000 * kLambda, 0.0}, kLambda), M_PI * 1e6, 1e4);
  EXPECT_NEAR(array::lattice_sum_size({0.5 * kLambda, 0.5 * kLambda, 0.0}, kLambda / 0.03, {}, 1).terms,
              M_PI * std::pow(64 / 0.015, 2) / 2, 0.01 * 2.9e7);
  const struct {
    const char* what;
    double dx, offset, fnorm;  // wavelengths at the file frequency
    bool scan_only;            // refused at the scan (the modes), not at the sum
    const char* says;
  } cases[] = {
      {"1000 wavelengths", 1000, 0, 1, true, "propagating Floquet modes in each scan direction"},
      {"offset 1e6", 0.5, 1e6, 1, false, "GB for its tables and scratch"},
      {"FNORM 0.03", 0.5, 0, 0.03f, false, "million terms (a mutual admittance each)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    array::InfiniteArrayInput in = square_lattice(0.5);
    in.lattice = {c.dx * kLambda, c.dx * kLambda, c.offset * kLambda};
    in.fnorm = static_cast<float>(c.fnorm);
    in.window.edge_wavelengths = c.scan_only ? 1.0 : 8.0;
    try {
      const array::InfiniteArray a = array::InfiniteArray::prepare(in);
      EXPECT_TRUE(c.scan_only) << "prepared";
      const array::ScanAngle broadside{0.0f, 0.0f};
      a.scan(std::span(&broadside, 1));
      ADD_FAILURE() << "scanned";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(array::InfiniteArray::prepare(square_lattice(0.5)));
}

}  // namespace

namespace {

// An array the infinite array cannot take is refused saying why, naming the elements:
// one element, a line, scattered elements, two elements at one place, a step of 7e-4
// wavelength; a 3 x 3 lattice is taken.
TEST(InfiniteArrayBounds, ArraysOnNoPlanarLatticeAreRefusedSayingWhy) {
  const auto layout = [](int rows, int cols, double dx) {
    array::ArrayLayout a;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        a.x.push_back(static_cast<float>(2.0 * M_PI * dx * c));
        a.y.push_back(static_cast<float>(2.0 * M_PI * 0.5 * r));
        a.z.push_back(0.0f);
        a.coefficient.push_back({1.0f, 0.0f});
      }
    return a;
  };
  array::ArrayLayout scattered = layout(3, 3, 0.5);
  scattered.x[7] += 0.3f;  // 0.048 wavelength off its site
  array::ArrayLayout coincident = layout(3, 3, 0.5);
  coincident.x[5] = coincident.x[4], coincident.y[5] = coincident.y[4];  // on the middle element
  const struct {
    const char* what;
    array::ArrayLayout a;
    const char* says;
  } cases[] = {
      {"one element", layout(1, 1, 0.5), "it has one element, and a lattice needs two"},
      {"a line", layout(1, 6, 0.5), "the elements lie on a line"},
      {"scattered", scattered, "element 8 is 0.048 wavelength off the lattice of its nearest neighbours"},
      {"coincident", coincident, "elements 5 and 6 coincide"},
      {"7e-4 wavelength", layout(3, 3, 7e-4), "elements 4 and 5 are 0.0007 wavelength apart, less than the 0.001 wavelength"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      array::planar_lattice(array::find_lattice(c.a), kLambda);
      ADD_FAILURE() << "taken";
    } catch (const array::NotAPlanarLattice& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("do not lie on a planar lattice: ") + c.says), std::string::npos)
          << e.what();
    }
  }
  EXPECT_NO_THROW(array::planar_lattice(array::find_lattice(layout(3, 3, 0.5)), kLambda));
}

}  // namespace
