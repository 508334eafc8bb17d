// The cavity of a rectangular patch and the admittances of its edges against the
// textbook's closed forms, worked here from their formulas and not from the code's:
//  - the design example of the transmission-line model (eps_r 2.2, h 0.1588 cm, 10 GHz:
//    W 1.186 cm, eps_eff 1.972, dL 0.081 cm, L 0.906 cm, as printed to 3-4 digits);
//  - the resonance c / (2 (L + 2 dL) sqrt(eps_eff)) for a table of substrates and patches;
//  - the conductance of one radiating edge and the mutual conductance of the two edges of
//    a patch against the thin-slot integrals
//      G1  = 1/(pi eta0) int_0^pi sin^2(X cos t / 2) / cos^2 t  sin^3 t dt,
//      G12 = 1/(pi eta0) int_0^pi sin^2(X cos t / 2) / cos^2 t  J0(k0 L sin t) sin^3 t dt,
//    X = k0 W: the element models' sampled edges (the near-field reaction between the two
//    edges for G12, the far-field power of one edge for G1) give them in siemens;
//  - the scale of the programs' normalised matrix: G YMUT equals the siemens fill.
#include "coupling/patch_cavity.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "coupling/edge_admittance.hpp"
#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kC = 0.299792458;  // m/ns
constexpr double kEta0 = 376.730313668;

// Simpson's rule on 4000 panels: the integrands are smooth (the 1/cos^2 is removable).
template <class F>
double simpson(F f, double a, double b, int n = 4000) {
  const double h = (b - a) / n;
  double s = f(a) + f(b);
  for (int i = 1; i < n; ++i) s += f(a + i * h) * (i % 2 ? 4.0 : 2.0);
  return s * h / 3.0;
}

double slot_factor(double x, double t) {
  const double c = std::cos(t);
  if (std::abs(c) < 1e-9) return x * x / 4.0;
  const double s = std::sin(x * c / 2.0) / c;
  return s * s;
}

double textbook_g1(double w, double f_ghz) {
  const double k0 = 2.0 * kPi * f_ghz / kC;
  return simpson([&](double t) { return slot_factor(k0 * w, t) * std::pow(std::sin(t), 3); }, 0.0, kPi) / (kPi * kEta0);
}

double textbook_g12(double w, double l, double f_ghz) {
  const double k0 = 2.0 * kPi * f_ghz / kC;
  return simpson([&](double t) {
           return slot_factor(k0 * w, t) * std::cyl_bessel_j(0.0, k0 * l * std::sin(t)) * std::pow(std::sin(t), 3);
         }, 0.0, kPi) / (kPi * kEta0);
}

TEST(PatchCavity, TextbookDesignExample) {
  // The textbook takes c = 3e8 m/s: its 10 GHz design is ours at 10 c / 3e8 GHz.
  const double f = 10.0 * kC / 0.3;
  const coupling::PatchGeometry p = coupling::design_patch(2.2, 0.1588e-2, f);
  // The printed values are rounded to their last digit: half a unit of it.
  EXPECT_NEAR(p.width_m * 100.0, 1.186, 0.0005);
  EXPECT_NEAR(coupling::effective_permittivity(2.2, 0.1588e-2, p.width_m), 1.972, 0.0005);
  EXPECT_NEAR(coupling::fringing_extension(2.2, 0.1588e-2, p.width_m) * 100.0, 0.081, 0.0005);
  EXPECT_NEAR(p.length_m * 100.0, 0.906, 0.0005);
  EXPECT_NEAR(coupling::resonant_frequency_ghz(p), f, 1e-12);
}

TEST(PatchCavity, ResonanceOfTheDominantModeAgainstTheClosedForms) {
  const struct {
    double eps_r, h_mm, w_mm, l_mm;
  } cases[] = {{2.2, 1.588, 11.86, 9.06}, {4.4, 1.6, 38.0, 29.0}, {10.2, 0.635, 6.0, 4.6}, {3.0, 0.76, 20.0, 16.0}};
  for (const auto& c : cases) {
    const double h = c.h_mm * 1e-3, w = c.w_mm * 1e-3, l = c.l_mm * 1e-3;
    const double ee = (c.eps_r + 1) / 2 + (c.eps_r - 1) / 2 * std::pow(1 + 12 * h / w, -0.5);
    const double dl = 0.412 * h * (ee + 0.3) * (w / h + 0.264) / ((ee - 0.258) * (w / h + 0.8));
    const double want = kC / (2 * (l + 2 * dl) * std::sqrt(ee));
    coupling::PatchGeometry p;
    p.width_m = w;
    p.length_m = l;
    p.substrate.eps_r = c.eps_r;
    p.substrate.height_m = h;
    const coupling::CavityResonator r = coupling::cavity_resonator(p);
    // The resonator's susceptance vanishes at the closed form's frequency: both are
    // double-precision evaluations of one formula, so to 1e-12.
    EXPECT_NEAR(r.f_r_ghz / want, 1.0, 1e-12) << c.eps_r;
    EXPECT_NEAR(r.susceptance(want) / (2 * kPi * want * 1e9 * r.capacitance_f), 0.0, 1e-12) << c.eps_r;
    // The stored energy is the transmission line's: C = pi / (2 omega_r Z0).
    const double u = w / h;
    const double z0 = kEta0 / (std::sqrt(ee) * (u + 1.393 + 0.667 * std::log(u + 1.444)));
    // (mu0 and eta0 are given to 12 digits: 1e-10.)
    EXPECT_NEAR(r.capacitance_f * 2 * (2 * kPi * want * 1e9) * z0 / kPi, 1.0, 1e-10) << c.eps_r;
  }
}

coupling::EdgeModel rect_edges(double w, double l, int npts) {
  coupling::EdgeModel m;
  m.steps = &coupling::rect_patch::model_steps();
  m.width_m = static_cast<float>(w);
  m.length_m = static_cast<float>(l);
  m.npts = npts;
  return m;
}

TEST(EdgeAdmittance, EdgeConductancesAgainstTheThinSlotIntegrals) {
  // The sampled edges converge as 1/NPTS^2 on the line current; the near-field reaction's
  // single-precision sum over 40 x 40 points keeps about 1e-5 of it. 40 points per edge:
  // 0.3 % for G1, and for G12 0.5 % of G1 (G12 is a difference of the edges' fields).
  const struct {
    double w_mm, l_mm, f_ghz;
  } cases[] = {{11.86, 9.06, 10.0}, {11.86, 9.06, 9.5}, {15.0, 9.0, 10.0}, {6.0, 6.0, 10.0}};
  for (const auto& c : cases) {
    const coupling::EdgeModel m = rect_edges(c.w_mm * 1e-3, c.l_mm * 1e-3, 40);
    const float f = static_cast<float>(c.f_ghz);
    const double g1 = textbook_g1(c.w_mm * 1e-3, c.f_ghz);
    const double g12 = textbook_g12(c.w_mm * 1e-3, c.l_mm * 1e-3, c.f_ghz);
    EXPECT_NEAR(coupling::edge_conductance(m, f) / g1, 1.0, 3e-3) << c.w_mm << " " << c.f_ghz;
    EXPECT_NEAR(coupling::edge_mutual_admittance(m, f).real(), g12, 5e-3 * g1) << c.w_mm << " " << c.f_ghz;
    // The mode's conductance: both edges and their mutual conductance (the side edges'
    // currents, the models' sin(pi s / 2) with s in metres, change it by -4e-4).
    EXPECT_NEAR(coupling::mode_radiation_conductance(m, f) / (2.0 * (g1 + g12)), 1.0, 5e-3) << c.w_mm;
  }
}

TEST(EdgeAdmittance, TextbookExampleEdgeConductances) {
  // The design example's printed G1 = 0.00157 S; its edge resistance with G12,
  // 1 / (2 (G1 + G12)), about 228 ohm (to the 1-2 % the printed G12 carries).
  const coupling::EdgeModel m = rect_edges(0.01186, 0.00906, 40);
  EXPECT_NEAR(coupling::edge_conductance(m, 10.0f), 0.00157, 0.00001);
  EXPECT_NEAR(1.0 / coupling::mode_radiation_conductance(m, 10.0f), 228.0, 5.0);
}

TEST(EdgeAdmittance, ScaleOfTheProgramsNormalisedMatrix) {
  // Three patches; the programs' fill gives YMUT, G = Q^2 its self conductance in siemens,
  // and G YMUT off the diagonal is the siemens fill, to the single-precision rounding of
  // the two scalings (1e-6 of the largest entry).
  const float xs[] = {0.0f, 0.016f, 0.003f}, ys[] = {0.0f, 0.002f, 0.019f};
  for (const bool square : {true, false}) {
    coupling::EdgeModel m;
    m.steps = square ? &coupling::edge_pair::model_steps() : &coupling::rect_patch::model_steps();
    m.length_m = 0.009f;
    m.width_m = square ? 0.009f : 0.012f;
    m.npts = 10;
    coupling::PatchElement e;
    e.length_m = m.length_m;
    e.width_m = m.width_m;
    e.npts = 10;
    e.ratio = 1.0f;
    std::vector<files::ArrayElement> elems;
    const float to_rad = 2.0f * 3.1415927f * 10.0f / 0.299792498f;
    for (int i = 0; i < 3; ++i) elems.push_back({xs[i] * to_rad, ys[i] * to_rad, 0.0f, {1.0f, 0.0f}});
    const files::ArrayFile array = files::ArrayFile::in_memory("three", 10.0f, elems);
    const std::string scratch = ::testing::TempDir() + "scale_currents.cur";
    const coupling::FillPreparation prep = coupling::prepare_fill(*m.steps, array, 1.0f, e, scratch);
    numeric::ComplexMatrix ymut(3), abs(3);
    coupling::fill_prepared_matrix(prep, ymut, {}, {});
    coupling::fill_mutual_siemens(abs, m, 10.0f, prep.x, prep.y);
    const double g = static_cast<double>(prep.q) * prep.q;
    double largest = 0.0;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) largest = std::max(largest, static_cast<double>(std::hypot(abs(i, j).re, abs(i, j).im)));
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        if (i == j) continue;
        EXPECT_NEAR(g * ymut(i, j).re, abs(i, j).re, 1e-6 * largest) << square << i << j;
        EXPECT_NEAR(g * ymut(i, j).im, abs(i, j).im, 1e-6 * largest) << square << i << j;
      }
    }
  }
}

}  // namespace
