#pragma once
// The slab's change of the point-to-point kernel of the element models' magnetic edge
// currents, in the spatial domain: the field on the ground plane at distance rho from a
// horizontal magnetic point current on it, under a grounded slab, less the same field in
// free space (which the element models' near fields already give, image included).
//
// From the spectral form (grounded_slab.hpp, grounded_slab_element.hpp), the angle
// integral done in Bessel functions, the change is the dyad
//   D(rho) = D_rho rho^ rho^ + D_phi phi^ phi^,   D_rho = (S0 + S2) / (4 pi),  D_phi = (S0 - S2) / (4 pi),
//   S0 = int_0^inf k (dy_TE + dy_TM) J0(k rho) dk,   S2 = int_0^inf k (dy_TM - dy_TE) J2(k rho) dk,
// dy = y_slab - y_air, and two elements' entry changes by
//   dY(d) = 1/(2 eta0 Q) sum_p sum_q m_p . D(d + p - q) . M_q
// (m_p the receiving edges' currents times segment lengths, M_q the source's current model).
//
// The Sommerfeld integrals are done in three parts:
//  - each surface-wave pole, 2 beta R [1/(k^2 - beta^2) - 1/(k^2 + a^2)] (R the residue of
//    y at beta, a = k0), in closed form: K0 and K2 of j beta rho, the cylindrical waves
//    H0 and H2 of beta rho, less the same of a rho;
//  - the quasi-static tail, the dielectric's image: dy for large k is
//    j k0 [(eps - 1)/k + (eps^2 - 1) k0^2 / (2 k^3) + ...] (TM) and half the first and a
//    quarter of the second term (TE), fitted by A/sqrt(k^2 + a^2) + B/(k^2 + a^2)^(3/2),
//    in closed form (e^{-a rho} / rho and its kin);
//  - what is left, smooth past the branch point at k0 (taken out by k = k0 sin t below k0
//    and k = k0 cosh u above it) and falling as 1/k^4 and e^{-2 k h}, by Gauss-Legendre
//    panels of at most one period of the Bessel function, up to where it is below 1e-12 of
//    the image's or, far from the source, to a smooth (Gaussian-edged) cut some 40/rho
//    beyond the slab's wave numbers: what the cut leaves out is smooth in k there, so its
//    share falls faster than any power of rho times the edge's width (exp(-20)).
// The rest is tabulated once per slab and frequency against rho (rho e^{j k0 rho} times it:
// every piece left behind is a wave of the branch point k0, smooth once that phase is
// taken out), the whole kernel then tabulated as rho D on a fine grid and interpolated by
// four-point Lagrange.
//
// A lossless slab only (real poles); lengths in metres, wave numbers in radians per metre.

#include <complex>
#include <cstddef>
#include <vector>

#include "coupling/grounded_slab.hpp"

namespace coupling {

struct SlabKernelValue {
  std::complex<double> radial;     // D_rho: both currents along the line joining them
  std::complex<double> azimuthal;  // D_phi: both across it
};

// The change at distance rho > 0 by the three parts above, the last by quadrature (the
// reference the table is checked against). Throws std::invalid_argument for a lossy or
// invalid slab, k0 not above 0 or rho not above 0.
SlabKernelValue slab_kernel_direct(const GroundedSlab& slab, double k0, double rho);

// The change tabulated from 0 to `reach_m` (the farthest two points of the array can be
// apart) at one slab and frequency, built on `threads` threads (0: all).
class SlabKernel {
 public:
  SlabKernel(const GroundedSlab& slab, double k0, double reach_m, int threads);
  // rho D at 0 <= rho <= reach (the interpolated table; its limit rho -> 0 at 0).
  SlabKernelValue scaled_at(double rho) const;
  // The same as four values (Re, Im of rho D_rho, Re, Im of rho D_phi), for the fill's
  // inner loop: the interval's cubic in Horner's form.
  void scaled_at(double rho, double out[4]) const {
    const double u = rho * inverse_step_;
    int i = static_cast<int>(u);
    if (i >= last_interval_) i = last_interval_;
    const double t = u - static_cast<double>(i);
    const double* c = &cubics_[16 * static_cast<std::size_t>(i)];
    for (int v = 0; v < 4; ++v, c += 4) out[v] = c[0] + t * (c[1] + t * (c[2] + t * c[3]));
  }
  double reach_m() const { return reach_; }
  double step_m() const { return step_; }

 private:
  double reach_ = 0.0, step_ = 0.0, inverse_step_ = 0.0;
  std::size_t intervals_ = 0;
  int last_interval_ = 0;
  // Per interval between nodes, for each of the four values, the four-point Lagrange cubic
  // through the nodes around it as powers of the fraction of the interval.
  std::vector<double> cubics_;
};

}  // namespace coupling
