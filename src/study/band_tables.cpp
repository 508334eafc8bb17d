/*
 * Fills the two band tables, reflection and gain, with rows for each frequency and scan direction.
 * For a direction, add() solves the network for the port voltages under the scan's excitation,
 * takes the active reflections from them, and then uses the same voltages for the radiated field,
 * the power balance and the beam's peak. Values that cannot be formed, such as the reflection of a
 * centre element that is not fed, go in as NaN so that the columns stay equally long.
 */
#include "study/band_tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "array/active_reflection.hpp"
#include "array/array_extent.hpp"
#include "array/hemisphere_quadrature.hpp"
#include "pattern/array_field.hpp"

namespace study {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A reflection of 1/3 gives 2. At 1 or above, which an active element can reach through coupling,
// the ratio has no finite value and infinity is written.
double vswr_of(double g) { return g < 1.0 ? (1.0 + g) / (1.0 - g) : INFINITY; }
double return_loss_db(double g) { return -20.0 * std::log10(g); }
double db(double ratio) { return 10.0 * std::log10(ratio); }

// The direction at angle t (degrees) from the scan direction along its plane of scan.
pattern::Direction in_plane_of_scan(const ScanDirection& scan, double t_deg, ScanDirection* angles = nullptr) {
  double theta = scan.theta + t_deg, phi = scan.phi;
  // A negative theta is the same direction seen from the other side: theta 10, phi 200 and t = -15
  // give theta -5, which becomes theta 5, phi 380, and so phi 20.
  if (theta < 0.0) theta = -theta, phi += 180.0;
  if (phi >= 360.0) phi -= 360.0;
  if (angles) *angles = {static_cast<float>(theta), static_cast<float>(phi)};
  return pattern::direction_from_angles(static_cast<float>(theta * kDegree), static_cast<float>(phi * kDegree));
}

// The share of the power the ports accept that the patches radiate: P_acc less the
// dielectric and conductor losses across each patch's edge, whose voltage is the port's
// (less the probe's drop) over the feed ratio.
double radiated_share(const BandFrequency& in, std::span<const numeric::Complex> x) {
  // Without a patch in ohms there are no losses to count, so all the accepted power is radiated.
  if (!in.patch || !in.net) return 1.0;
  const int n = in.net->y.n;
  const array::EdgeConductances g = in.patch->conductances(in.f_ghz);
  const double loss = g.dielectric + g.conductor;
  const double ratio = in.patch->feed_ratio();
  const double xp = in.patch->probe_reactance(in.f_ghz);
  double accepted = 0.0, lost = 0.0;
  for (int i = 0; i < n; ++i) {
    std::complex<double> current = 0.0;
    // The port currents are the admittance matrix times the voltages, so x must hold a voltage for
    // each of the n ports.
    for (int j = 0; j < n; ++j) current += in.net->y(i, j) * std::complex<double>(x[j].re, x[j].im);
    const std::complex<double> v(x[i].re, x[i].im);
    accepted += std::real(std::conj(v) * current);
    // The probe's reactance drops j xp times the current before the patch, and the feed ratio
    // scales the rest to the edge. Both sums leave out the same factor for peak values, which
    // cancels in the quotient.
    lost += loss * std::norm((v - std::complex<double>(0.0, xp) * current) / ratio);
  }
  // With no net power accepted the share has no meaning.
  return accepted > 0.0 ? (accepted - lost) / accepted : kNaN;
}

}  // namespace

ScanDirection beam_peak(const array::RadiatingArray& radiating, const ScanDirection& scan) {
  const auto power = [&](double t) { return radiating.power(in_plane_of_scan(scan, t)); };
  // A coarse look about the scan direction, then golden sections about the best step.
  constexpr double kReach = 30.0, kStep = 0.25;
  // Power is not negative, so starting at -1 lets the first direction tried become the best so
  // far.
  double best = 0.0, best_power = -1.0;
  for (double t = -kReach; t <= kReach; t += kStep) {
    // Steps past the horizon are left out: at theta 80 the search stops at t = 10.
    if (std::fabs(scan.theta + t) > 90.0) continue;
    const double p = power(t);
    if (p > best_power) best_power = p, best = t;
  }
  // The peak is sought within one step either side of the best sample, a bracket half a degree
  // wide.
  double a = best - kStep, b = best + kStep;
  // r is about 0.618 and satisfies r * r = 1 - r. One inner point of the old bracket is therefore
  // an inner point of the new one, and each turn needs only one new power, which matters as each
  // sums the field of the array. About 28 turns bring 0.5 degrees below 1e-6.
  const double r = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - r * (b - a), d = a + r * (b - a), pc = power(c), pd = power(d);
  while (b - a > 1e-6) {
    if (pc > pd) b = d, d = c, pd = pc, c = b - r * (b - a), pc = power(c);
    else a = c, c = d, pc = pd, d = a + r * (b - a), pd = power(d);
  }
  ScanDirection peak;
  in_plane_of_scan(scan, 0.5 * (a + b), &peak);
  return peak;
}

BandTables::BandTables()
    : reflection_("reflection against frequency of the isolated patch (against the port impedance), the centre "
                  "element and the worst element (active, under the scan's excitation as built), per scan direction"),
      gain_("directivity and realized gain towards each scan direction against frequency, and where the beam "
            "points; realized gain: the directivity times the share of the sources' available power radiated") {
  r_f_ = &reflection_.add<double>("frequency_ghz", "GHz");
  r_element_ = &reflection_.add<std::string>("element");
  r_index_ = &reflection_.add<int>("element_index");
  r_theta_ = &reflection_.add<double>("theta_deg", "deg");
  r_phi_ = &reflection_.add<double>("phi_deg", "deg");
  r_gamma_ = &reflection_.add<double>("gamma_abs");
  r_vswr_ = &reflection_.add<double>("vswr");
  r_loss_ = &reflection_.add<double>("return_loss_db", "dB");
  // The order of these columns must match the values array in add(), which fills them by position.
  for (const auto& [name, unit] : {std::pair{"frequency_ghz", "GHz"}, {"theta_deg", "deg"}, {"phi_deg", "deg"},
                                   {"directivity_dbi", "dBi"}, {"realized_gain_dbi", "dBi"}, {"beam_theta_deg", "deg"},
                                   {"beam_phi_deg", "deg"}})
    gain_columns_.push_back(&gain_.add<double>(name, unit));
}

// One value goes to every column, which keeps the rows aligned.
void BandTables::add_reflection(double f, const char* element, int index, const ScanDirection& d, double g) {
  r_f_->push_back(f);
  r_element_->push_back(element);
  r_index_->push_back(index);
  r_theta_->push_back(d.theta);
  r_phi_->push_back(d.phi);
  r_gamma_->push_back(g);
  r_vswr_->push_back(vswr_of(g));
  r_loss_->push_back(return_loss_db(g));
}

void BandTables::add(const BandFrequency& in, std::span<const ScanDirection> scan) {
  const array::ArrayLayout& layout = *in.layout;
  const auto n = static_cast<std::size_t>(layout.size());
  const int centre = array::centre_element(layout);
  // An element without a patch in ohms is entered as matched: reflection 0, VSWR 1 and an infinite
  // return loss.
  const double isolated = in.patch ? std::abs(in.patch->reflection(in.f_ghz)) : 0.0;
  // The quadrature depends on the array's extent in wavelengths, not on the scan, so one serves
  // all directions of this frequency.
  const array::HemisphereQuadrature q =
      array::hemisphere_quadrature_for_extent(array::array_extent_wavelengths(layout));
  std::vector<numeric::Complex> x(n);
  for (const ScanDirection& d : scan) {
    const std::vector<numeric::Complex> b = layout.excitation({d.theta, d.phi});
    in.network->solve(b, x, 1, in.threads);
    double worst = -1.0;
    int worst_index = 0;
    double centre_gamma = kNaN;
    for (std::size_t m = 0; m < n; ++m) {
      const std::complex<double> bm(b[m].re, b[m].im), xm(x[m].re, x[m].im);
      if (bm == 0.0) continue;  // an unfed element reflects nothing it is sent
      // x is the port's voltage and b its source's. A matched port has x = b / 2, which gives 0;
      // an open one has x = b, which gives 1.
      const double g = std::abs(2.0 * xm / bm - 1.0);
      // Elements are numbered from 1 in the table. On a tie the lowest number stays, and 0 remains
      // when no element is fed.
      if (g > worst) worst = g, worst_index = static_cast<int>(m + 1);
      if (static_cast<int>(m + 1) == centre) centre_gamma = g;
    }
    add_reflection(in.f_ghz, "isolated", 0, d, isolated);
    add_reflection(in.f_ghz, "centre", centre, d, centre_gamma);
    add_reflection(in.f_ghz, "worst", worst_index, d, worst < 0.0 ? kNaN : worst);

    const array::RadiatingArray radiating{&layout, in.element, x};
    // Directivity is 4 pi times the power per solid angle towards the scan direction, over the
    // total radiated power. It is taken at the scan direction itself, not at the beam's peak.
    const double directivity = 4.0 * kPi * radiating.power(in_plane_of_scan(d, 0.0)) /
                               array::radiated_power(radiating, q, in.threads);
    double accepted = 0.0, available = 0.0;
    std::vector<std::complex<double>> ya(n);
    in.network->network_currents(x, ya, 1, in.threads);
    for (std::size_t m = 0; m < n; ++m) {
      const std::complex<double> v(x[m].re, x[m].im);
      accepted += std::real(std::conj(v) * ya[m]);
      // A source of voltage b behind a unit resistance can deliver |b|^2 / 4. With b = 2 and a
      // matched port, x and the current are both 1, so accepted and available are both 1.
      available += std::norm(std::complex<double>(b[m].re, b[m].im)) / 4.0;
    }
    // Mismatch and coupling enter through accepted over available, losses through the radiated
    // share. With 0.9 accepted and 0.8 of that radiated, the gain is 0.72 of the directivity,
    // about 1.4 dB lower.
    const double realized = directivity * (accepted / available) * radiated_share(in, x);
    const ScanDirection peak = beam_peak(radiating, d);
    const double values[] = {in.f_ghz, d.theta, d.phi, db(directivity), db(realized), peak.theta, peak.phi};
    for (std::size_t i = 0; i < gain_columns_.size(); ++i) gain_columns_[i]->push_back(values[i]);
  }
}

}  // namespace study
