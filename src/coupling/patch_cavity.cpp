/*
 * Closed-form microstrip formulas turn a patch's substrate and size into a parallel resonant
 * circuit with dielectric and conductor losses. Effective permittivity feeds the fringing
 * extension, the line impedance and the resonant frequency, and cavity_resonator combines them
 * into one capacitance and inductance. The resonator's methods then give susceptance, loss
 * conductances and quality factors from those stored values alone. Lengths are in metres and
 * frequencies in GHz, so the light speed constant is in metre-gigahertz and takes a factor 1e9
 * wherever SI units are needed.
 */
#include "coupling/patch_cavity.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace coupling {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEps0 = 1.0 / (kMu0Exact * kLightSpeedExact * 1e9 * kLightSpeedExact * 1e9);

void require_patch(double eps_r, double height_m, double width_m) {
  // The negated comparisons here and below also reject NaN, which would pass a plain "less than"
  // test.
  if (!(eps_r >= 1.0) || !std::isfinite(eps_r)) throw std::invalid_argument("patch: relative permittivity " + std::to_string(eps_r) + " (1 or more)");
  if (!(height_m > 0.0) || !(width_m > 0.0))
    throw std::invalid_argument("patch: substrate height " + std::to_string(height_m) + " m and width " +
                                std::to_string(width_m) + " m must be positive");
  if (width_m < height_m)
    throw std::invalid_argument("patch: width " + std::to_string(width_m) + " m below the substrate height " +
                                std::to_string(height_m) + " m (the microstrip closed forms hold for W/h >= 1)");
}

double omega(double f_ghz) { return 2.0 * kPi * f_ghz * 1e9; }

}  // namespace

double effective_permittivity(double eps_r, double h, double w) {
  require_patch(eps_r, h, w);
  // Lies between the mean of air and substrate and eps_r itself: for eps_r = 4 and w = h it is 2.5
  // + 1.5 / sqrt(13), about 2.92.
  return (eps_r + 1.0) / 2.0 + (eps_r - 1.0) / 2.0 / std::sqrt(1.0 + 12.0 * h / w);
}

double fringing_extension(double eps_r, double h, double w) {
  const double ee = effective_permittivity(eps_r, h, w);
  const double u = w / h;
  return 0.412 * h * (ee + 0.3) * (u + 0.264) / ((ee - 0.258) * (u + 0.8));
}

double microstrip_impedance(double eps_r, double h, double w) {
  const double ee = effective_permittivity(eps_r, h, w);
  const double u = w / h;
  return kEta0Exact / (std::sqrt(ee) * (u + 1.393 + 0.667 * std::log(u + 1.444)));
}

double resonant_frequency_ghz(const PatchGeometry& p) {
  const Substrate& s = p.substrate;
  const double ee = effective_permittivity(s.eps_r, s.height_m, p.width_m);
  const double le = p.length_m + 2.0 * fringing_extension(s.eps_r, s.height_m, p.width_m);
  return kLightSpeedExact / (2.0 * le * std::sqrt(ee));
}

PatchGeometry design_patch(double eps_r, double h, double f_r_ghz) {
  PatchGeometry p;
  p.substrate.eps_r = eps_r;
  p.substrate.height_m = h;
  // The width must come first, since the permittivity and the extension both depend on it. The
  // length then inverts resonant_frequency_ghz, which returns f_r_ghz again up to rounding.
  p.width_m = kLightSpeedExact / (2.0 * f_r_ghz) * std::sqrt(2.0 / (eps_r + 1.0));
  const double ee = effective_permittivity(eps_r, h, p.width_m);
  p.length_m = kLightSpeedExact / (2.0 * f_r_ghz * std::sqrt(ee)) - 2.0 * fringing_extension(eps_r, h, p.width_m);
  return p;
}

CavityResonator cavity_resonator(const PatchGeometry& p) {
  const Substrate& s = p.substrate;
  if (!(p.length_m > 0.0)) throw std::invalid_argument("patch: length " + std::to_string(p.length_m) + " m must be positive");
  if (!(s.tan_delta >= 0.0)) throw std::invalid_argument("patch: loss tangent " + std::to_string(s.tan_delta) + " (0 or more)");
  if (!(s.conductivity > 0.0))
    throw std::invalid_argument("patch: conductivity " + std::to_string(s.conductivity) + " S/m must be positive");
  const double ee = effective_permittivity(s.eps_r, s.height_m, p.width_m);
  const double z0 = microstrip_impedance(s.eps_r, s.height_m, p.width_m);
  // The width of an ideal parallel-plate line, without fringing, that has the same impedance and
  // permittivity.
  const double we = kEta0Exact * s.height_m / (z0 * std::sqrt(ee));
  const double le = p.length_m + 2.0 * fringing_extension(s.eps_r, s.height_m, p.width_m);
  CavityResonator r;
  // Half the static plate capacitance, because the squared cosine of the half-wave voltage
  // averages 1/2 along the length.
  r.capacitance_f = kEps0 * ee * we * le / (2.0 * s.height_m);
  r.f_r_ghz = resonant_frequency_ghz(p);
  const double wr = omega(r.f_r_ghz);
  // Chosen so that the susceptance vanishes at f_r_ghz.
  r.inductance_h = 1.0 / (wr * wr * r.capacitance_f);
  r.tan_delta = s.tan_delta;
  r.height_m = s.height_m;
  r.conductivity = s.conductivity;
  return r;
}

double CavityResonator::susceptance(double f_ghz) const {
  const double w = omega(f_ghz);
  // Negative (inductive) below resonance and positive above; at twice f_r_ghz it is 1.5 times the
  // capacitive part at resonance.
  return w * capacitance_f - 1.0 / (w * inductance_h);
}

double CavityResonator::dielectric_conductance(double f_ghz) const { return omega(f_ghz) * capacitance_f * tan_delta; }

double CavityResonator::conductor_conductance(double f_ghz) const {
  if (std::isinf(conductivity)) return 0.0;
  // The plates' currents follow the magnetic field, |H| ~ V / omega at a fixed edge
  // voltage, and their surface resistance grows as sqrt(f): the loss falls as f^(-3/2).
  const double at_resonance = omega(f_r_ghz) * capacitance_f / conductor_q();
  // At four times the resonant frequency the factor is (1/4)^1.5 = 1/8.
  return at_resonance * std::pow(f_r_ghz / f_ghz, 1.5);
}

double CavityResonator::dielectric_q() const {
  return tan_delta > 0.0 ? 1.0 / tan_delta : std::numeric_limits<double>::infinity();
}

double CavityResonator::conductor_q() const {
  if (std::isinf(conductivity)) return std::numeric_limits<double>::infinity();
  // The substrate height divided by the skin depth at resonance.
  return height_m * std::sqrt(kPi * f_r_ghz * 1e9 * kMu0Exact * conductivity);
}

}  // namespace coupling
