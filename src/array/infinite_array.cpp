/*
 * Computes the active admittance of an element in an endless lattice, with its reflection, VSWR
 * and propagating Floquet modes for each scan direction. prepare does the costly work once: it
 * checks the input, fills the mutual admittance at the lattice displacements of the window and
 * settles the self and reference admittances. scan then turns each direction into (u, v), sums
 * those stored values with the scan's phase and adds the self admittance. The free functions
 * convert between the lattice in metres and the one in wavelengths that grating_lobes takes, and
 * measure how close a direction is to an onset.
 */
#include "array/infinite_array_bounds.hpp"
#include "array/infinite_array.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "array/grating_lobes.hpp"
#include "array/radiated_self_admittance.hpp"
#include "coupling/displacement_coupling.hpp"
#include "numeric/constants.hpp"

namespace array {
namespace {

constexpr double kDeg = 57.29577951308232;

// The lattice in wavelengths with its reciprocal vectors, as grating_lobes takes it.
Lattice in_wavelengths(const PlanarLattice& l, double wavelength_m) {
  Lattice out;
  // grating_lobes returns nothing for dimension 0, so this must be set by hand. The vectors are
  // the row form as given, not a reduced basis.
  out.dimension = 2;
  out.a1 = {l.dx / wavelength_m, 0.0};
  out.a2 = {l.offset / wavelength_m, l.dy / wavelength_m};
  const double det = out.a1[0] * out.a2[1] - out.a1[1] * out.a2[0];
  out.b1 = {out.a2[1] / det, -out.a2[0] / det};
  out.b2 = {-out.a1[1] / det, out.a1[0] / det};
  return out;
}

// Refuses patches that touch or overlap a neighbour: their edge points would meet.
void require_apart(const PlanarLattice& l, const coupling::PatchElement& e, bool square) {
  // Lengths within a few float roundings of a spacing count as touching.
  const double len = e.length_m * (1.0 + 1e-6), wid = (square ? e.length_m : e.width_m) * (1.0 + 1e-6);
  for (int n = -2; n <= 2; ++n) {
    for (int m = -3; m <= 3; ++m) {
      if (m == 0 && n == 0) continue;
      const double x = m * l.dx + n * l.offset, y = n * l.dy;
      // Two equal patches overlap only if their centres are closer than one length in x and also
      // one width in y. At dx = 0.015 m a patch 0.015 m long counts as touching through the 1e-6
      // allowance.
      if (std::fabs(x) <= len && std::fabs(y) <= wid) {
        throw std::invalid_argument("Infinite array: patches of " + std::to_string(len) + " x " + std::to_string(wid) +
                                    " m touch or overlap on a lattice of dx " + std::to_string(l.dx) + ", dy " +
                                    std::to_string(l.dy) + ", offset " + std::to_string(l.offset) + " m");
      }
    }
  }
}

}  // namespace

std::vector<FloquetMode> propagating_modes(const PlanarLattice& lattice, double wavelength_m, double u, double v) {
  std::vector<FloquetMode> out;
  const double r0 = std::hypot(u, v);
  // A scan outside the unit circle has no propagating main beam, so the list then holds grating
  // lobes alone.
  if (r0 <= 1.0) {
    out.push_back({0, 0, static_cast<float>(std::asin(r0) * kDeg), static_cast<float>(std::atan2(v, u) * kDeg)});
  }
  const Lattice l = in_wavelengths(lattice, wavelength_m);
  // grating_lobes takes the scan as angles; give it the exact (u, v) through them.
  const ScanAngle scan{static_cast<float>(std::asin(std::min(1.0, r0)) * kDeg),
                       static_cast<float>(std::atan2(v, u) * kDeg)};
  for (const GratingLobe& g : grating_lobes(l, scan)) out.push_back({g.p, g.q, g.theta_deg, g.phi_deg});
  return out;
}

double onset_distance(const PlanarLattice& lattice, double wavelength_m, double u, double v) {
  const Lattice l = in_wavelengths(lattice, wavelength_m);
  const double shortest = std::min(std::hypot(l.b1[0], l.b1[1]), std::hypot(l.b2[0], l.b2[1]));
  const int lim = static_cast<int>(std::ceil(3.0 / shortest)) + 2;
  double best = std::numeric_limits<double>::infinity();
  for (int p = -lim; p <= lim; ++p) {
    for (int q = -lim; q <= lim; ++q) {
      const double r = std::hypot(u + p * l.b1[0] + q * l.b2[0], v + p * l.b1[1] + q * l.b2[1]);
      // The step (0, 0) is included, so a beam near the horizon counts as near an onset too. With
      // 1 wavelength spacing and the beam at broadside the lobe (1, 0) has r = 1, and the distance
      // is 0.
      best = std::min(best, std::fabs(r - 1.0));
    }
  }
  return best;
}

PlanarLattice planar_lattice(const Lattice& l, double wavelength_m) {
  // A line of elements (dimension 1) is refused here as well, with its own why_not as the reason.
  if (l.dimension != 2)
    throw NotAPlanarLattice("Infinite array: the elements do not lie on a planar lattice: " +
                            (l.why_not.empty() ? std::string("they lie on no lattice") : l.why_not));
  constexpr double kFlat = 1e-6;  // wavelengths
  double dx = 0.0, dy = 0.0, offset = 0.0;
  for (int p = -8; p <= 8; ++p) {
    for (int q = -8; q <= 8; ++q) {
      const double x = p * l.a1[0] + q * l.a2[0], y = p * l.a1[1] + q * l.a2[1];
      // The basis found from the elements may point any way, so its small combinations are
      // searched for the shortest step along x, which becomes dx.
      if (std::fabs(y) < kFlat && x > kFlat && (dx == 0.0 || x < dx)) dx = x;
      // The kFlat margin stops a point of the same row, lower only by rounding, from replacing dy
      // and offset. Whichever x is met first will do, since it is folded into one period below.
      if (y > kFlat && (dy == 0.0 || y < dy - kFlat)) dy = y, offset = x;
    }
  }
  if (dx == 0.0 || dy == 0.0) throw std::invalid_argument("Infinite array: the lattice has no row of elements along x");
  // For dx = 0.5 an x of 0.7 becomes 0.2, and 0.3 becomes -0.2.
  offset -= std::floor(offset / dx + 0.5) * dx;  // the shift within -dx/2 .. dx/2
  return {dx * wavelength_m, dy * wavelength_m, offset * wavelength_m};
}

std::vector<std::array<double, 2>> onset_circle_centres(const PlanarLattice& lattice, double wavelength_m) {
  const Lattice l = in_wavelengths(lattice, wavelength_m);
  std::vector<std::array<double, 2>> out;
  for (int p = -6; p <= 6; ++p) {
    for (int q = -6; q <= 6; ++q) {
      const double gx = p * l.b1[0] + q * l.b2[0], gy = p * l.b1[1] + q * l.b2[1];
      // The lobe is on the horizon where |s + g| = 1, a unit circle about -g. It reaches inside
      // the visible disk only when |g| < 2: spacing 0.6 wavelength gives 1.667 and counts, 0.5
      // gives 2 and merely grazes.
      if ((p != 0 || q != 0) && std::hypot(gx, gy) < 2.0) out.push_back({-gx, -gy});
    }
  }
  return out;
}

namespace {

// The lattice sums of the directions (u, v), a block at a time with a report between: a
// block of about 2^28 terms in all (a fraction of a second on all cores), at least 1024
// directions so that every core has some.
std::vector<std::complex<double>> phased_in_blocks(const LatticeSum& sum, std::span<const double> u,
                                                   std::span<const double> v, int threads,
                                                   const numeric::Progress& progress) {
  if (!progress) return sum.phased(u, v, threads);
  // With 2^16 terms a block holds 4096 directions; with 2^20 the quotient is 256 and the floor of
  // 1024 applies. The inner max avoids dividing by zero for an empty sum.
  const std::size_t block = std::max<std::size_t>(1024, (std::size_t{1} << 28) / std::max<std::size_t>(1, sum.terms()));
  std::vector<std::complex<double>> out;
  out.reserve(u.size());
  progress(0.0);
  for (std::size_t first = 0; first < u.size(); first += block) {
    const std::size_t count = std::min(block, u.size() - first);
    const std::vector<std::complex<double>> part = sum.phased(u.subspan(first, count), v.subspan(first, count), threads);
    out.insert(out.end(), part.begin(), part.end());
    // An empty list of directions never gets here, so its only report is the 0 above.
    progress(static_cast<double>(first + count) / static_cast<double>(u.size()));
  }
  return out;
}

}  // namespace

InfiniteArray InfiniteArray::prepare(const InfiniteArrayInput& in) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(in.f_file_ghz > 0.0f) || !(in.fnorm > 0.0f)) {
    throw std::invalid_argument("Infinite array: frequency " + std::to_string(in.f_file_ghz) + " GHz and FNORM " +
                                std::to_string(in.fnorm) + " must be positive");
  }
  const coupling::ElementModelSteps& steps = in.model.steps();
  InfiniteArray a;
  a.lattice_ = in.lattice;
  a.wavelength_ = static_cast<double>(numeric::kLightSpeed) / (static_cast<double>(in.f_file_ghz) * in.fnorm);
  a.edge_wavelengths_ = in.window.edge_wavelengths;
  a.threads_ = in.threads;
  // A lattice with a spacing that is not positive or an offset that is not finite skips the size
  // estimate and goes straight on to within_window.
  if (in.lattice.dx > 0.0 && in.lattice.dy > 0.0 && std::isfinite(in.lattice.offset))
    check_lattice_sum_size(in.lattice, a.wavelength_, in.window, in.threads);
  a.sum_ = LatticeSum::within_window(in.lattice, a.wavelength_, in.window);
  // Done before the mutual entries are filled, so overlapping patches are refused ahead of the
  // long computation.
  require_apart(in.lattice, in.element, steps.square);

  const coupling::ElementCoupling coupling = coupling::element_coupling(steps, in.element, in.f_file_ghz, in.fnorm);
  coupling::FillOptions fill;
  fill.threads = in.threads;
  fill.progress = in.progress;
  // The values must stay in the order of the displacements the sum handed out, and must be set
  // before scan can use the sum.
  a.sum_.set_values(coupling::mutual_at_displacements(coupling, a.sum_.dx(), a.sum_.dy(), fill));
  a.model_ = coupling.model;
  // The order of these assignments matters: the default self admittance is computed from model_,
  // and the default reference is that self admittance.
  a.self_ = in.self_admittance ? *in.self_admittance : radiated_self_admittance(a.model_);
  a.reference_ = in.reference.value ? *in.reference.value : a.self_;
  return a;
}

double InfiniteArray::onset_band() const {
  // The error measured near onsets is about 0.1 exp(-(k sigma delta)^2 / 4): 1e-3 where
  // the exponential is 1e-2.
  return std::sqrt(4.0 * std::log(100.0)) / (6.283185307179586 * edge_wavelengths_);
}

InfiniteArrayScan InfiniteArray::scan(std::span<const ScanAngle> scans, const numeric::Progress& progress) const {
  check_floquet_modes(lattice_, wavelength_, scans.size());
  InfiniteArrayScan out;
  out.scans.assign(scans.begin(), scans.end());
  std::vector<double> u(scans.size()), v(scans.size());
  for (std::size_t s = 0; s < scans.size(); ++s) {
    const double th = scans[s].theta_deg / kDeg, ph = scans[s].phi_deg / kDeg;
    u[s] = std::sin(th) * std::cos(ph);
    v[s] = std::sin(th) * std::sin(ph);
  }
  // The sums for all directions are finished before any point is filled in, so a progress report
  // that throws leaves no partial result.
  const std::vector<std::complex<double>> mutual = phased_in_blocks(sum_, u, v, threads_, progress);
  const double band = onset_band();
  out.points.resize(scans.size());
  for (std::size_t s = 0; s < scans.size(); ++s) {
    InfiniteArrayPoint& p = out.points[s];
    // Self and mutual parts are added in double and rounded to float once.
    p.admittance = {static_cast<float>(self_.re + mutual[s].real()), static_cast<float>(self_.im + mutual[s].imag())};
    p.gamma = reflection_coefficient(reference_, p.admittance);
    p.vswr = vswr(numeric::modulus(p.gamma));
    p.onset_distance = static_cast<float>(onset_distance(lattice_, wavelength_, u[s], v[s]));
    p.near_onset = p.onset_distance < band;
    const std::vector<FloquetMode> modes = propagating_modes(lattice_, wavelength_, u[s], v[s]);
    // The modes of all directions share one vector, so the start must be taken before this
    // direction's modes are appended; modes_of cuts its span from these two numbers.
    p.first_mode = static_cast<int>(out.modes.size());
    p.modes = static_cast<int>(modes.size());
    out.modes.insert(out.modes.end(), modes.begin(), modes.end());
  }
  return out;
}

}  // namespace array
