/*
 * Builds the admittance of one patch at its radiating edge from cavity and edge radiation, carries
 * it through the feed to the port, and does the same for a coupled array. PatchElementInOhms fixes
 * the design, cavity and edge model at construction and computes each frequency-dependent value
 * anew when asked. For an array, patch_array_network puts the lone patch's edge admittance on the
 * diagonal, the mutual admittances beside it, and applies the same feed ratio and probe reactance.
 * The resulting port matrix is what the impedance and scattering functions take.
 */
#include "array/patch_network.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace array {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEulerGamma = 0.5772156649015329;

using CD = std::complex<double>;

void require_design(const PatchDesign& d) {
  // Must come first: the next test reads through the pointer.
  if (d.model == nullptr) throw std::invalid_argument("patch in ohms: no element model chosen");
  const coupling::PatchGeometry& p = d.patch;
  if (d.model->square && std::abs(p.width_m - p.length_m) > 1e-9 * p.length_m)
    throw std::invalid_argument("patch in ohms: the edge-pair model's patch is square; width " +
                                std::to_string(p.width_m) + " m is not its length " + std::to_string(p.length_m) + " m");
  // The negated comparison also refuses NaN. The centre is excluded because the feed ratio falls
  // to zero there and the array network divides by its square.
  if (!(d.feed.position_m >= 0.0) || d.feed.position_m >= p.length_m / 2.0)
    throw std::invalid_argument("patch in ohms: feed position " + std::to_string(d.feed.position_m) +
                                " m must lie from the edge to short of the centre (L/2 = " +
                                std::to_string(p.length_m / 2.0) + " m)");
  if (d.feed.kind == FeedKind::probe && !(d.feed.probe_radius_m > 0.0))
    throw std::invalid_argument("patch in ohms: probe radius " + std::to_string(d.feed.probe_radius_m) + " m must be positive");
  if (!(d.port_ohm > 0.0) || !std::isfinite(d.port_ohm))
    throw std::invalid_argument("patch in ohms: port impedance " + std::to_string(d.port_ohm) + " ohm must be positive");
}

coupling::EdgeModel edge_model_of(const PatchDesign& d) {
  coupling::EdgeModel m;
  m.steps = d.model;
  m.length_m = static_cast<float>(d.patch.length_m);
  m.width_m = static_cast<float>(d.patch.width_m);
  m.npts = d.points_per_edge;
  return m;
}

}  // namespace

PatchElementInOhms::PatchElementInOhms(const PatchDesign& design)
    : design_(design), cavity_(coupling::cavity_resonator(design.patch)), edges_(edge_model_of(design)) {
  // The member initialisers have already run, so edge_model_of may copy the model pointer but must
  // not follow it: it is known to be set only after this check.
  require_design(design);
  coupling::require_valid_points_per_edge(design.points_per_edge);
}

double PatchElementInOhms::feed_ratio() const { return std::cos(kPi * design_.feed.position_m / design_.patch.length_m); }

double PatchElementInOhms::probe_reactance(double f_ghz) const {
  // Exactly zero, which patch_array_network tests for to skip its two inversions.
  if (design_.feed.kind != FeedKind::probe) return 0.0;
  const double k0 = 2.0 * kPi * f_ghz / coupling::kLightSpeedExact;
  const double k = k0 * std::sqrt(design_.patch.substrate.eps_r);
  const double h = design_.patch.substrate.height_m;
  // The bracket is positive, and the probe inductive, while k a stays below about 1.12. For k a =
  // 0.02 it is ln(100) - 0.577 = 4.03.
  return coupling::kEta0Exact * k0 * h / (2.0 * kPi) * (std::log(2.0 / (k * design_.feed.probe_radius_m)) - kEulerGamma);
}

EdgeConductances PatchElementInOhms::conductances(double f_ghz) const {
  EdgeConductances g;
  // Radiation comes from edges_, the model that also fills the mutual admittances, so the diagonal
  // and the coupling of an array rest on the same edge currents. The cavity supplies only the
  // losses here.
  g.radiated = coupling::mode_radiation_conductance(edges_, static_cast<float>(f_ghz));
  g.dielectric = cavity_.dielectric_conductance(f_ghz);
  g.conductor = cavity_.conductor_conductance(f_ghz);
  return g;
}

CD PatchElementInOhms::edge_admittance(double f_ghz) const { return {conductances(f_ghz).total(), cavity_.susceptance(f_ghz)}; }

CD PatchElementInOhms::input_impedance(double f_ghz) const {
  const double n = feed_ratio();
  // The edge impedance falls by the square of the feed ratio: at d = L / 4 the ratio is 0.707, so
  // 200 ohm at the edge is 100 ohm at the feed. The probe's reactance is in series and is added
  // after that scaling.
  return n * n / edge_admittance(f_ghz) + CD(0.0, probe_reactance(f_ghz));
}

CD PatchElementInOhms::reflection(double f_ghz) const {
  const CD z = input_impedance(f_ghz);
  return (z - design_.port_ohm) / (z + design_.port_ohm);
}

double PatchElementInOhms::radiation_q() const {
  const double wr = 2.0 * kPi * cavity_.f_r_ghz * 1e9;
  return wr * cavity_.capacitance_f / conductances(cavity_.f_r_ghz).radiated;
}

double PatchElementInOhms::total_q() const {
  const double wr = 2.0 * kPi * cavity_.f_r_ghz * 1e9;
  // The conductances add, so the reciprocal Qs add too: a radiation Q of 50 with a loss Q of 200
  // gives a total of 40.
  return wr * cavity_.capacitance_f / conductances(cavity_.f_r_ghz).total();
}

ImpedanceBand PatchElementInOhms::impedance_band(double lo, double hi, double vswr_limit, int samples) const {
  // A VSWR limit of 2 becomes |Gamma| = 1/3; `excess` is then zero or negative inside the band.
  const double gamma_limit = (vswr_limit - 1.0) / (vswr_limit + 1.0);
  const auto excess = [&](double f) { return std::abs(reflection(f)) - gamma_limit; };
  ImpedanceBand band;
  int best = 0;
  double best_gamma = 2.0;
  for (int i = 0; i < samples; ++i) {
    // Needs at least two samples, as the step divides by samples - 1. From 9 to 11 GHz, 2001
    // samples lie 1 MHz apart, and a match narrower than the step can fall between them.
    const double f = lo + (hi - lo) * i / (samples - 1);
    const double g = std::abs(reflection(f));
    if (g < best_gamma) best_gamma = g, best = i;
  }
  const auto at = [&](int i) { return lo + (hi - lo) * i / (samples - 1); };
  band.best_ghz = at(best);
  band.best_vswr = (1.0 + best_gamma) / (1.0 - best_gamma);
  // The best frequency and VSWR are already set, while both band edges stay zero, so fractional()
  // gives 0.
  if (best_gamma > gamma_limit) return band;
  const auto edge = [&](double inside, double outside) {
    // `inside` always meets the limit and `outside` does not; each pass halves the gap between
    // them. A 1 MHz gap at 10 GHz takes 17 halvings.
    while (std::abs(outside - inside) > 1e-9 * inside) {
      const double mid = 0.5 * (inside + outside);
      (excess(mid) <= 0.0 ? inside : outside) = mid;
    }
    return 0.5 * (inside + outside);
  };
  // Walks outward from the best sample while the neighbours meet the limit, so a separate band
  // beyond a gap is not joined to this one.
  int i = best;
  while (i > 0 && excess(at(i - 1)) <= 0.0) --i;
  // Reaching the first sample means the band may go on below the search range; `lo` is then the
  // search limit, not a computed crossing.
  band.lower_ghz = i == 0 ? lo : edge(at(i), at(i - 1));
  int j = best;
  while (j < samples - 1 && excess(at(j + 1)) <= 0.0) ++j;
  band.upper_ghz = j == samples - 1 ? hi : edge(at(j), at(j + 1));
  return band;
}

double inset_for_resistance(double length_m, double edge_resistance, double resistance) {
  // A resistance above the edge's would put the argument of acos above 1, and no feed position can
  // give it.
  if (!(resistance > 0.0) || resistance > edge_resistance)
    throw std::invalid_argument("inset: resistance " + std::to_string(resistance) + " ohm is not between 0 and the edge's " +
                                std::to_string(edge_resistance) + " ohm");
  // Inverts R = R_edge cos^2(pi d / L). For 50 ohm from an edge of 200 ohm, acos(0.5) = pi / 3 and
  // d = L / 3; R = R_edge gives d = 0.
  return length_m / kPi * std::acos(std::sqrt(resistance / edge_resistance));
}

PatchArrayNetwork patch_array_network(const PatchElementInOhms& element, std::span<const float> x,
                                      std::span<const float> y_pos, double f_ghz, const coupling::FillOptions& options) {
  const int n = static_cast<int>(x.size());
  numeric::ComplexMatrix mutual(n);
  coupling::fill_mutual_siemens(mutual, element.edges(), static_cast<float>(f_ghz), x, y_pos, options);
  return patch_array_network(element, mutual, n, f_ghz);
}

PatchArrayNetwork patch_array_network(const PatchElementInOhms& element, const numeric::ComplexMatrix& mutual, int n,
                                      double f_ghz) {
  numeric::DenseComplex edge(n);
  const CD self = element.edge_admittance(f_ghz);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const numeric::Complex m = mutual(i + 1, j + 1);
      edge(i, j) = i == j ? self : CD(m.re, m.im);
    }
  }
  PatchArrayNetwork net;
  net.port_ohm = element.design().port_ohm;
  const double ratio = element.feed_ratio();
  const double xp = element.probe_reactance(f_ghz);
  // With no series reactance the feed only rescales the admittances, so a division replaces both
  // inversions and their rounding.
  if (xp == 0.0) {
    for (CD& v : edge.v) v /= ratio * ratio;
    net.y = std::move(edge);
    return net;
  }
  numeric::DenseComplex z = numeric::inverse(edge);
  for (CD& v : z.v) v *= ratio * ratio;
  // A series reactance adds to the port's own impedance, which is why the matrix is taken to Z,
  // scaled by the squared ratio there, and inverted back.
  for (int i = 0; i < n; ++i) z(i, i) += CD(0.0, xp);
  net.y = numeric::inverse(z);
  return net;
}

numeric::DenseComplex impedance_matrix(const PatchArrayNetwork& net) { return numeric::inverse(net.y); }

numeric::DenseComplex scattering_matrix(const PatchArrayNetwork& net) {
  const int n = net.y.n;
  const double y0 = 1.0 / net.port_ohm;
  // `minus` is negated before Y0 goes on its diagonal, giving Y0 - Y. A lone 100 ohm port against
  // 50 ohm gives (0.02 - 0.01) / (0.02 + 0.01) = 1/3.
  numeric::DenseComplex plus = net.y, minus = net.y;
  for (CD& v : minus.v) v = -v;
  for (int i = 0; i < n; ++i) plus(i, i) += y0, minus(i, i) += y0;
  // (Y0 - Y) and (Y0 + Y)^-1 are both functions of Y and commute: S = (Y0 + Y)^-1 (Y0 - Y).
  return numeric::solve(std::move(plus), std::move(minus));
}

}  // namespace array
