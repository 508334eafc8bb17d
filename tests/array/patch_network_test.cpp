// The patch in ohms, alone and in arrays, against what is known without the code:
//  - the textbook design example (eps_r 2.2, h 0.1588 cm, 10 GHz): its edge resistance
//    1 / (2 (G1 + G12)) from the thin-slot integrals, and the inset for 50 ohm,
//    L/pi acos(sqrt(50 / R_edge)), against the printed 228 ohm and 0.3126 cm;
//  - the impedance bandwidth against the resonator's closed form (s - 1) / (Q sqrt(s));
//  - the power balance: the power into the port against the power the edges radiate
//    (one edge's far field and the two edges' near-field reaction), the dielectric's and
//    the plates' losses from the cavity's field integrals;
//  - lossless networks are passive (largest singular value of S below 1) and reciprocal
//    at every frequency of a band;
//  - two patches: S21 against the 2 x 2 network by hand, and the mutual conductance against
//    the far fields' cross power, in the E and the H plane.
#include "array/patch_network.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kC = 0.299792458;
constexpr double kEta0 = 376.730313668;
constexpr double kMu0 = 1.25663706212e-6;
using CD = std::complex<double>;

array::PatchDesign textbook_design(int npts = 40) {
  array::PatchDesign d;
  d.patch = coupling::design_patch(2.2, 0.1588e-2, 10.0);
  d.model = &coupling::rect_patch::model_steps();
  d.points_per_edge = npts;
  return d;
}

double slot_integral(double x, double kl) {
  // int_0^pi sin^2(x cos t / 2)/cos^2 t J0(kl sin t) sin^3 t dt by Simpson on 4000 panels.
  const int n = 4000;
  const double h = kPi / n;
  double s = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double t = i * h, c = std::cos(t);
    const double f = (std::abs(c) < 1e-9 ? x * x / 4 : std::pow(std::sin(x * c / 2) / c, 2)) *
                     std::cyl_bessel_j(0.0, kl * std::sin(t)) * std::pow(std::sin(t), 3);
    s += f * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
  }
  return s * h / 3.0 / (kPi * kEta0);
}

TEST(PatchInOhms, TextbookEdgeResistanceAndInset) {
  array::PatchDesign d = textbook_design();
  const array::PatchElementInOhms edge_fed(d);
  const double fr = edge_fed.cavity().f_r_ghz;
  const double k0 = 2 * kPi * fr / kC;
  const double g1 = slot_integral(k0 * d.patch.width_m, 0.0), g12 = slot_integral(k0 * d.patch.width_m, k0 * d.patch.length_m);
  const double r_edge = 1.0 / (2.0 * (g1 + g12));
  const CD z = edge_fed.input_impedance(fr);
  // 40 points per edge: the sampled edges within 0.3 % of the slot integrals.
  EXPECT_NEAR(z.real() / r_edge, 1.0, 3e-3);
  EXPECT_NEAR(z.imag(), 0.0, 1e-9 * z.real());
  // The printed 228 ohm (its G1, G12 rounded to 2-3 digits): 2 %.
  EXPECT_NEAR(z.real(), 228.0, 4.6);
  const double inset = array::inset_for_resistance(d.patch.length_m, z.real(), 50.0);
  EXPECT_NEAR(inset * 100.0, 0.3126, 0.004);  // the printed inset, to the 228's 2 %
  d.feed.position_m = inset;
  const array::PatchElementInOhms inset_fed(d);
  EXPECT_NEAR(inset_fed.input_impedance(fr).real(), 50.0, 1e-9);
  EXPECT_LT(std::abs(inset_fed.reflection(fr)), 1e-10);
}

TEST(PatchInOhms, ImpedanceBandwidthOfTheResonator) {
  // Matched at resonance, a parallel resonator of loaded Q has VSWR <= s over
  // (s - 1) / (Q sqrt(s)) of f_r. The radiation conductance varies slowly with frequency
  // (about 2 f / f_r across the band), so the closed form holds to 3 %.
  for (const double tand : {0.0, 0.001, 0.005}) {
    array::PatchDesign d = textbook_design(20);
    d.patch.substrate.tan_delta = tand;
    d.patch.substrate.conductivity = 5.8e7;
    const array::PatchElementInOhms edge_fed(d);
    const double fr = edge_fed.cavity().f_r_ghz;
    d.feed.position_m = array::inset_for_resistance(d.patch.length_m, edge_fed.input_impedance(fr).real(), 50.0);
    const array::PatchElementInOhms p(d);
    const array::ImpedanceBand band = p.impedance_band(0.9 * fr, 1.1 * fr, 2.0, 401);
    const double want = 1.0 / (p.total_q() * std::sqrt(2.0));
    EXPECT_NEAR(band.fractional() / want, 1.0, 0.03) << tand;
    EXPECT_NEAR(band.best_ghz, fr, 0.0006 * fr) << tand;  // the search grid's step
    // The Qs: Q_d = 1 / tan delta, Q_c = h sqrt(pi f mu0 sigma).
    if (tand > 0) {
      EXPECT_DOUBLE_EQ(p.cavity().dielectric_q(), 1.0 / tand);
    }
    EXPECT_NEAR(p.cavity().conductor_q(), d.patch.substrate.height_m * std::sqrt(kPi * fr * 1e9 * kMu0 * 5.8e7), 1e-9);
  }
}

TEST(PatchInOhms, PowerIntoThePortIsRadiatedOrLost) {
  // One ampere into the port; the mode voltage at the edge V = V_port / cos(pi d / L).
  // Radiated: |V|^2 (G1 + G12) with G1 from one edge's far field and G12 from the
  // edges' near-field reaction. Dielectric: (omega eps'' / 2) int |E|^2 over the cavity
  // W_e x L_e x h with E = (V/h) cos(pi x / L_e). Plates: (R_s / 2) int |H|^2 over both,
  // H = (pi / (L_e omega mu0)) (V/h) sin(pi x / L_e), R_s = sqrt(omega mu0 / (2 sigma)).
  // The two radiating edges by these two paths agree with their far field to 1e-8; the
  // models' side edges (currents sin(pi s / 2), s in metres) take a further -4.2e-4 of the
  // radiation, which this sum leaves out: 6e-4.
  array::PatchDesign d = textbook_design(20);
  d.patch.substrate.tan_delta = 0.002;
  d.patch.substrate.conductivity = 4.1e7;
  d.feed.position_m = 0.002;
  const array::PatchElementInOhms p(d);
  const coupling::Substrate& s = d.patch.substrate;
  const double ee = coupling::effective_permittivity(s.eps_r, s.height_m, d.patch.width_m);
  const double le = d.patch.length_m + 2 * coupling::fringing_extension(s.eps_r, s.height_m, d.patch.width_m);
  const double we = kEta0 * s.height_m / (coupling::microstrip_impedance(s.eps_r, s.height_m, d.patch.width_m) * std::sqrt(ee));
  const double eps0 = 1.0 / (kMu0 * kC * kC * 1e18);
  for (const double f : {9.6, 9.9, 10.0, 10.3}) {
    const CD z = p.input_impedance(f);
    const double p_in = 0.5 * z.real();
    const CD v_port = z;  // 1 A
    const double v = std::abs(v_port) / p.feed_ratio();
    const double w = 2 * kPi * f * 1e9;
    const double g1 = coupling::edge_conductance(p.edges(), static_cast<float>(f));
    const double g12 = coupling::edge_mutual_admittance(p.edges(), static_cast<float>(f)).real();
    const double p_rad = 0.5 * v * v * 2 * (g1 + g12);
    const double e0 = v / s.height_m;
    const double p_d = w * eps0 * ee * s.tan_delta / 2 * e0 * e0 * we * s.height_m * le / 2;
    const double rs = std::sqrt(w * kMu0 / (2 * s.conductivity));
    const double h0 = kPi / (le * w * kMu0) * e0;
    const double p_c = rs / 2 * h0 * h0 * 2 * we * le / 2;
    EXPECT_NEAR((p_rad + p_d + p_c) / p_in, 1.0, 6e-4) << f;
    const array::EdgeConductances g = p.conductances(f);
    EXPECT_NEAR(g.dielectric * v * v / 2 / p_d, 1.0, 1e-10) << f;
    // The plates' loss is the textbook Q_c at resonance only (there omega^2 = pi^2/(L_e^2 eps mu0)).
    EXPECT_NEAR(g.conductor * v * v / 2 / p_c, 1.0, 1e-10 + 5e-3 * std::abs(f / p.cavity().f_r_ghz - 1) * 100) << f;
  }
}

TEST(PatchInOhms, ProbeAddsItsReactanceInSeries) {
  // The probe (radius 0.325 mm through 1.588 mm of eps_r 2.2) at the 50-ohm point: the
  // inset's impedance plus j X_p, X_p = (eta0 k0 h / 2 pi)(ln(2/(k a)) - 0.5772) worked by
  // hand at 10 GHz: k0 = 209.585 /m, eta0 k0 h / 2 pi = 19.955 ohm, k a = 0.10103,
  // ln(2 / 0.10103) = 2.98556: 48.06 ohm (to the hand figures' 4 digits).
  array::PatchDesign d = textbook_design(10);
  d.feed.position_m = 3.123e-3;
  const array::PatchElementInOhms inset(d);
  d.feed.kind = array::FeedKind::probe;
  d.feed.probe_radius_m = 0.325e-3;
  const array::PatchElementInOhms probe(d);
  EXPECT_NEAR(probe.probe_reactance(10.0), 48.06, 0.01);
  for (const double f : {9.7, 10.0, 10.3}) {
    const CD dz = probe.input_impedance(f) - inset.input_impedance(f);
    EXPECT_NEAR(dz.real(), 0.0, 1e-9);
    EXPECT_NEAR(dz.imag(), probe.probe_reactance(f), 1e-9);
  }
}

struct ArrayCase {
  const char* name;
  bool square;
  array::FeedKind feed;
  std::vector<float> x, y;
};

std::vector<ArrayCase> array_cases() {
  std::vector<ArrayCase> cases;
  ArrayCase grid{"4x4 rect inset", false, array::FeedKind::inset, {}, {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) grid.x.push_back(0.015f * i), grid.y.push_back(0.016f * j);
  cases.push_back(grid);
  ArrayCase loose{"irregular square probe", true, array::FeedKind::probe,
                  {0.0f, 0.013f, 0.027f, 0.004f, 0.019f, 0.033f, 0.041f},
                  {0.0f, 0.002f, -0.001f, 0.015f, 0.016f, 0.014f, 0.030f}};
  cases.push_back(loose);
  return cases;
}

TEST(PatchArrayInOhms, LosslessNetworksArePassiveAndReciprocalAcrossTheBand) {
  // With tan delta = 0 and perfect conductors the conductance matrix is the Gram matrix of
  // the elements' far fields (to the near fields' 1e-5): the largest singular value of S
  // stays below 1 (1 + 1e-9 allows for rounding only); Y is symmetric to rounding.
  for (const ArrayCase& c : array_cases()) {
    array::PatchDesign d = textbook_design(10);
    d.model = c.square ? &coupling::edge_pair::model_steps() : &coupling::rect_patch::model_steps();
    if (c.square) d.patch.width_m = d.patch.length_m;
    d.feed.kind = c.feed;
    d.feed.position_m = 0.0025;
    const array::PatchElementInOhms p(d);
    for (int i = 0; i <= 20; ++i) {
      const double f = 8.5 + 0.15 * i;
      const array::PatchArrayNetwork net = array::patch_array_network(p, c.x, c.y, f);
      const numeric::DenseComplex s = array::scattering_matrix(net);
      const std::vector<double> sv = numeric::singular_values(s);
      EXPECT_LE(sv.front(), 1.0 + 1e-9) << c.name << " f " << f;
      double asym = 0.0, largest = 0.0;
      for (int a = 0; a < s.n; ++a)
        for (int b = 0; b < s.n; ++b) asym = std::max(asym, std::abs(s(a, b) - s(b, a))), largest = std::max(largest, std::abs(s(a, b)));
      EXPECT_LE(asym, 1e-12 * largest) << c.name << " f " << f;
    }
  }
}

// The far field of sampled edges (currents times segment length) in direction (t, p):
// (E_theta, E_phi) up to the common factor j k / (4 pi).
std::pair<CD, CD> far_field(const coupling::SampledEdges& e, double k, double t, double ph) {
  const double st = std::sin(t), ct = std::cos(t), sp = std::sin(ph), cp = std::cos(ph);
  CD et = 0, ep = 0;
  for (std::size_t i = 0; i < e.point.size(); ++i) {
    const double psi = k * (st * cp * e.point[i][0] + st * sp * e.point[i][1]);
    const CD ph_ = std::polar(static_cast<double>(e.weight[i]), psi);
    const double mx = e.current[i][0].re, my = e.current[i][1].re;
    et += (ct * cp * mx + ct * sp * my) * ph_;
    ep += (-sp * mx + cp * my) * ph_;
  }
  return {et, ep};
}

TEST(PatchArrayInOhms, TwoPatchesCouplingAgainstTheFarFieldCrossPower) {
  // G12(d) = (4 / eta0) int_upper |E|^2 cos(k r.d) dOmega, E = k/(4 pi) |sum r x M e^{jkr.p}|,
  // by 64 x 128 nodes (Gauss-Legendre is replaced by the midpoint rule in theta on 256
  // points: the integrand is smooth, 1e-7). The near-field reaction agrees to 2e-5 of the
  // self conductance (single precision). S21 against the hand 2 x 2 formula
  // S21 = -2 Y0 Ym / ((Y0 + Ys)^2 - Ym^2), to rounding.
  const array::PatchDesign d = textbook_design(10);
  const array::PatchElementInOhms p(d);
  const double f = 10.0, k = 2 * kPi * f / kC, lambda = kC / f;
  const coupling::SampledEdges e = coupling::model_edges(p.edges());
  const double g_self = coupling::mode_radiation_conductance(p.edges(), static_cast<float>(f));
  for (const bool e_plane : {true, false}) {
    double previous = 1e9;
    for (const double spacing : {0.6, 0.8, 1.0, 1.5, 2.0}) {
      const float dx = e_plane ? static_cast<float>(spacing * lambda) : 0.0f;
      const float dy = e_plane ? 0.0f : static_cast<float>(spacing * lambda);
      const std::vector<float> xs = {0.0f, dx}, ys = {0.0f, dy};
      const array::PatchArrayNetwork net = array::patch_array_network(p, xs, ys, f);
      const int nt = 256, np = 256;
      double sum = 0.0;
      for (int i = 0; i < nt; ++i) {
        const double t = (i + 0.5) * (kPi / 2) / nt;
        for (int j = 0; j < np; ++j) {
          const double ph = (j + 0.5) * 2 * kPi / np;
          const auto [et, ep] = far_field(e, k, t, ph);
          const double cosine = std::cos(k * std::sin(t) * (std::cos(ph) * dx + std::sin(ph) * dy));
          sum += (std::norm(et) + std::norm(ep)) * cosine * std::sin(t);
        }
      }
      const double scale = k / (4 * kPi);
      const double g12 = 4.0 / kEta0 * scale * scale * sum * (kPi / 2 / nt) * (2 * kPi / np);
      const double n2 = p.feed_ratio() * p.feed_ratio();
      EXPECT_NEAR(net.y(0, 1).real() * n2, g12, 2e-5 * g_self) << (e_plane ? "E" : "H") << " " << spacing;
      const CD ys_ = net.y(0, 0), ym = net.y(0, 1), y0 = 1.0 / net.port_ohm;
      const CD s21 = -2.0 * y0 * ym / ((y0 + ys_) * (y0 + ys_) - ym * ym);
      const numeric::DenseComplex s = array::scattering_matrix(net);
      EXPECT_NEAR(std::abs(s(1, 0) - s21), 0.0, 1e-12) << spacing;
      // Coupling weakens with distance, on either plane.
      EXPECT_LT(std::abs(ym), previous);
      previous = std::abs(ym);
    }
  }
}

}  // namespace
