#pragma once
// The sum over an infinite planar lattice of a quantity that depends on the displacement
// d alone and is even in it (f(-d) = f(d)), phased towards a scan direction (u, v):
//   S(u, v) = sum over lattice points d != 0 of f(d) exp(-j k (u d_x + v d_y)).
// The mutual admittance of two patches falls off as 1/|d| along the plane where they
// couple most strongly, so over a plane of elements this sum converges only
// conditionally; where a Floquet mode starts to propagate (a grating lobe enters visible
// space) it does not converge at all.
//
// Method: a smooth window in the distance, w(r) = erfc((r - R)/sigma)/2 with R = 4 sigma,
// the terms out to R + 4 sigma (w < 1e-8 beyond). By Poisson's sum formula the windowed
// sum is the sum of the Floquet modes of f seen through the window's transform, whose
// edge falls as exp(-(q sigma)^2/4) in the transverse wave number q. The spectrum of f is
// smooth except on the circle where a mode grazes the array plane (|k_t| = k), so the
// error in a direction is of the order of exp(-(k sigma delta)^2/4), with delta the
// distance in direction cosines from the nearest Floquet mode to the unit circle:
// Gaussian in sigma away from grating-lobe onsets. Within delta ~ 2/(k sigma) of an
// onset the result is the exact (singular) sum smoothed over that width in u, v: the
// anomaly shows where it is, with a finite height, as in a finite array of radius ~ R.
// The measured errors are in docs/analyses.md and the infinite-array tests.
//
// The terms are kept as a half lattice (rows n >= 0; in row 0 only m > 0), each standing
// for d and -d: S = sum over the half of 2 f(d) cos(k s.d), evaluated per direction as
// sum over rows of (sum over m of c(m, n) e^{-j m alpha}) e^{-j n beta}, with no sine or
// cosine per term, eight directions at a time in vector lanes, directions over threads.

#include <complex>
#include <span>
#include <vector>

#include "numeric/complex.hpp"

namespace array {

// A planar lattice: a1 = (dx, 0), a2 = (offset, dy), lengths in metres. A rectangular
// lattice has offset 0; a triangular one offset dx/2 (every other row shifted by half a
// column).
struct PlanarLattice {
  double dx = 0.0;
  double dy = 0.0;
  double offset = 0.0;
  double cell_area() const { return dx * dy; }
};

// The window's edge width sigma in wavelengths; its radius is 4 sigma, its reach 8 sigma.
struct LatticeWindow {
  double edge_wavelengths = 8.0;
};

class LatticeSum {
 public:
  // The half lattice of `lattice` within the window's reach at `wavelength_m`. Throws
  // std::invalid_argument for spacings that are not positive or an edge below one
  // wavelength (a window that narrow leaves the sum unconverged everywhere).
  static LatticeSum within_window(const PlanarLattice& lattice, double wavelength_m, const LatticeWindow& window);

  std::size_t terms() const { return dx_.size(); }
  // The displacement of every term, metres, in the order set_values expects.
  std::span<const float> dx() const { return dx_; }
  std::span<const float> dy() const { return dy_; }
  // Index (m, n) of every term: d = m a1 + n a2.
  std::span<const int> m() const { return m_; }
  std::span<const int> n() const { return n_; }

  // f(d) of every term (in the order of dx(), dy()); kept as 2 w(|d|) f(d).
  void set_values(std::span<const numeric::Complex> f);

  // S(u, v) for every direction (u[i], v[i]), on `threads` threads (0: all cores).
  std::vector<std::complex<double>> phased(std::span<const double> u, std::span<const double> v, int threads) const;

  // The window weight at distance r (metres).
  double weight(double r) const;

 private:
  PlanarLattice lattice_;
  double k_ = 0.0;      // wave number, radians per metre
  double sigma_ = 0.0;  // window edge, metres
  double radius_ = 0.0;
  int m_reach_ = 0;     // |m| <= m_reach_
  std::vector<int> row_begin_;  // terms of row n: row_begin_[n] .. row_begin_[n + 1] - 1, m increasing
  std::vector<float> dx_, dy_;
  std::vector<int> m_, n_;
  std::vector<double> c_re_, c_im_;
};

}  // namespace array
