/*
 * Turns the free-space infinite array's active admittance into that of the same array on a
 * grounded slab, and measures how close each scan comes to a surface wave. prepare must come
 * first: it stores the element's currents, the surface waves and the lone element's figures, which
 * the const methods then only read. scan lets the free-space array fill in its points, then
 * replaces their admittance and what follows from it, with floquet_sum supplying both the exact
 * conductance and the slab's change. floquet_sum works in radians per metre, while the
 * surface-wave functions at the end work in direction cosines, that is, wave numbers divided by
 * k0.
 */
#include "array/infinite_array_slab.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "numeric/parallel.hpp"

namespace array {
namespace {

using CD = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;

// Reciprocal lattice vectors in direction cosines (times the wavelength): b1, b2 with
// a_i . b_j = delta_ij for a1 = (dx, 0), a2 = (offset, dy).
struct Reciprocal {
  double b1x, b1y, b2y;
};
// With dx = dy = half a wavelength and offset dx/2 this gives b1 = (2, -1) and b2 = (0, 2). The -1
// keeps b1 perpendicular to a2: offset * 2 - dy * 1 = 0.
Reciprocal reciprocal(const PlanarLattice& l, double wavelength_m) {
  return {wavelength_m / l.dx, -wavelength_m * l.offset / (l.dx * l.dy), wavelength_m / l.dy};
}

}  // namespace

InfiniteArraySlab InfiniteArraySlab::prepare(const InfiniteArraySlabInput& in) {
  InfiniteArraySlab a;
  a.free_ = InfiniteArray::prepare(in.array);
  const double lambda = a.free_.wavelength_m();
  coupling::require_patch_substrate(in.slab, lambda);
  // Written as a negated comparison so that NaN is refused too; infinity passes the comparison and
  // needs the second test.
  if (!(in.spectral_reach >= 4.0) || !std::isfinite(in.spectral_reach)) {
    throw std::invalid_argument("Infinite array on a substrate: the spectral reach must be at least 4 k0, not " +
                                std::to_string(in.spectral_reach));
  }
  a.slab_ = in.slab;
  a.k0_ = kTwoPi / lambda;
  a.reach_ = in.spectral_reach * a.k0_;
  a.threads_ = in.array.threads;
  a.element_ = coupling::element_coupling(in.array.model.steps(), in.array.element, in.array.f_file_ghz, in.array.fnorm);
  a.smear_ = coupling::edge_segment_m(a.element_);
  a.waves_ = coupling::surface_waves(in.slab, a.k0_);
  // The lossless copy serves only the lone element's figures; slab_ and waves_ keep the loss
  // tangent as given.
  coupling::GroundedSlab lossless = in.slab;
  lossless.loss_tangent = 0.0;
  a.lone_ = coupling::lone_element_power(a.element_, lossless, a.k0_);
  // The reach goes in as a multiple of k0, where reach_ holds radians per metre. Reach and smear
  // match those of floquet_sum, so active_admittance subtracts a figure cut off in the same way as
  // the sum it corrects.
  a.lone_susceptance_ = coupling::lone_element_slab_susceptance(a.element_, lossless, a.k0_, in.spectral_reach, a.smear_);
  a.reference_ = in.array.reference.value ? *in.array.reference.value
                                          : numeric::Complex{static_cast<float>(a.lone_.total()), 0.0f};
  return a;
}

CD InfiniteArraySlab::floquet_sum(double u, double v, bool propagating_only, Medium medium) const {
  const PlanarLattice& l = free_.lattice();
  const double k0 = k0_, reach = propagating_only ? k0 : reach_;
  const double gx = kTwoPi / l.dx, gy = kTwoPi / l.dy, shear = -kTwoPi * l.offset / (l.dx * l.dy);
  // |p gx| can be at most reach + k0 |u|, and |u| <= 1 for a real direction. With dx half a
  // wavelength, gx = 2 k0, so a reach of 120 k0 gives ceil(121 / 2) + 1 = 62.
  const int p_most = static_cast<int>(std::ceil((reach + k0) / gx)) + 1;
  CD sum = 0.0;
  for (int p = -p_most; p <= p_most; ++p) {
    const double kx = p * gx - k0 * u;
    if (std::fabs(kx) > reach) continue;
    const double ky0 = p * shear - k0 * v;
    // The integers q with |ky| <= reach; where there are none, q_lo exceeds q_hi and the row adds
    // nothing. This bounds a square in (kx, ky), which the test of kt below trims to the disk.
    const int q_lo = static_cast<int>(std::ceil((-reach - ky0) / gy)), q_hi = static_cast<int>(std::floor((reach - ky0) / gy));
    for (int q = q_lo; q <= q_hi; ++q) {
      const double ky = ky0 + q * gy;
      double kt = std::hypot(kx, ky);
      // A mode grazing the plane (a grating-lobe onset) is singular in both media alike;
      // it is taken as just propagating, in every sum alike.
      if (std::fabs(kt - k0) < 1e-10 * k0) kt = k0 * (1.0 - 1e-10);
      if (kt > reach) continue;
      // Tested after the grazing shift, so a mode moved just inside k0 counts as propagating,
      // passes the propagating-only filter and keeps its point samples.
      const bool visible = kt < k0;
      if (propagating_only && !visible) continue;
      const coupling::SlabAdmittance ya = coupling::air_admittance(k0, kt);
      coupling::SlabAdmittance y = ya;
      if (medium != Medium::air) {
        const coupling::SlabAdmittance ys = coupling::slab_admittance(slab_, k0, kt);
        y = medium == Medium::slab ? ys : coupling::SlabAdmittance{ys.tm - ya.tm, ys.te - ya.te};
      }
      const coupling::ReactionDensity f =
          coupling::reaction_density(coupling::pair_spectrum(element_, kx, ky, visible ? 0.0 : smear_), kx, ky);
      // The taper takes reach_, not the local reach, so a propagating mode has the same weight in
      // the propagating-only sums as in the full one.
      sum += coupling::spectral_taper(kt, k0, reach_) * (y.te * f.te + y.tm * f.tm);
    }
  }
  return sum * coupling::spectral_entry_scale(element_) / l.cell_area();
}

std::complex<double> InfiniteArraySlab::slab_change(double u, double v) const {
  if (slab_.is_air()) return 0.0;
  return floquet_sum(u, v, false, Medium::change);
}

double InfiniteArraySlab::floquet_conductance(double u, double v) const {
  return floquet_sum(u, v, true, Medium::slab).real();
}

std::complex<double> InfiniteArraySlab::active_admittance(std::complex<double> free_space, double u, double v) const {
  // The free space's conductance exactly (the windowed lattice sum's is close to it away from
  // grating-lobe onsets and smoothed near them), then the slab's change, less the change of
  // the lone element's own susceptance.
  const double exact = floquet_sum(u, v, true, Medium::air).real();
  // Of free_space only the imaginary part is used; its conductance gives way to the exact one.
  return CD(exact, free_space.imag()) + slab_change(u, v) - CD(0.0, lone_susceptance_);
}

InfiniteArraySlabScan InfiniteArraySlab::scan(std::span<const ScanAngle> scans) const {
  InfiniteArraySlabScan out;
  out.scan = free_.scan(scans);
  out.blindness_distance.resize(scans.size());
  out.nearest_wave.resize(scans.size());
  constexpr double kDeg = 57.29577951308232;
  // Each part writes only the entries of its own index s, and the vectors have their full size
  // beforehand, so the threads need no lock.
  numeric::run_parts(scans.size(), threads_, [&](std::size_t s) {
    const double th = scans[s].theta_deg / kDeg, ph = scans[s].phi_deg / kDeg;
    const double u = std::sin(th) * std::cos(ph), v = std::sin(th) * std::sin(ph);
    InfiniteArrayPoint& p = out.scan.points[s];
    const CD y = active_admittance(CD(p.admittance.re, p.admittance.im), u, v);
    // Must precede gamma and vswr, which are derived from the updated admittance.
    p.admittance = {static_cast<float>(y.real()), static_cast<float>(y.imag())};
    p.gamma = reflection_coefficient(reference_, p.admittance);
    p.vswr = vswr(numeric::modulus(p.gamma));
    const auto [distance, wave] = blindness_distance(free_.lattice(), free_.wavelength_m(), waves_, u, v);
    out.blindness_distance[s] = static_cast<float>(distance);
    out.nearest_wave[s] = wave;
  });
  return out;
}

std::vector<SurfaceWaveCircle> surface_wave_circles(const PlanarLattice& lattice, double wavelength_m,
                                                    std::span<const coupling::SurfaceWave> waves) {
  const Reciprocal b = reciprocal(lattice, wavelength_m);
  const double k0 = kTwoPi / wavelength_m;
  std::vector<SurfaceWaveCircle> out;
  for (std::size_t w = 0; w < waves.size(); ++w) {
    const double r = waves[w].beta.real() / k0;
    const int most = static_cast<int>(std::ceil((1.0 + r) / std::min(b.b1x, b.b2y))) + 1;
    for (int p = -most; p <= most; ++p) {
      for (int q = -most; q <= most; ++q) {
        const double cu = -(p * b.b1x), cv = -(p * b.b1y + q * b.b2y);
        const double c = std::hypot(cu, cv);
        // A circle of radius r crosses the unit disk when its centre distance c lies within 1 of
        // r. For r = 1.1, c = 2 is kept (0.9), c = 2.2 is dropped (1.1), and so is c = 0, where
        // the circle runs wholly outside the disk.
        if (std::fabs(c - r) < 1.0) out.push_back({p, q, static_cast<int>(w), cu, cv, r});
      }
    }
  }
  return out;
}

std::pair<double, int> blindness_distance(const PlanarLattice& lattice, double wavelength_m,
                                          std::span<const coupling::SurfaceWave> waves, double u, double v) {
  const Reciprocal b = reciprocal(lattice, wavelength_m);
  const double k0 = kTwoPi / wavelength_m;
  // Without waves the loops never run and the result stays infinity with index -1, which scan
  // passes on as they are.
  double best = std::numeric_limits<double>::infinity();
  int which = -1;
  for (std::size_t w = 0; w < waves.size(); ++w) {
    const double r = waves[w].beta.real() / k0;
    const int most = static_cast<int>(std::ceil((2.0 + r) / std::min(b.b1x, b.b2y))) + 1;
    for (int p = -most; p <= most; ++p) {
      for (int q = -most; q <= most; ++q) {
        // The distance from (u, v) to the rim of the circle of mode (p, q), the same whether the
        // point lies inside or outside. At broadside with b1x = b2y = 2, no offset and r = 1.1,
        // mode (0, 0) gives 1.1 and mode (1, 0) gives 0.9, the nearest.
        const double d = std::fabs(std::hypot(u + p * b.b1x, v + p * b.b1y + q * b.b2y) - r);
        if (d < best) best = d, which = static_cast<int>(w);
      }
    }
  }
  return {best, which};
}

}  // namespace array
