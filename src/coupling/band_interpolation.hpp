#pragma once
// The mutual admittances of an array across a band from a few fills. An entry's phase
// turns fast with frequency (its propagation phase exp(-j k r), r the distance of the two
// patches' centres, tens of radians across an array) but what remains of it is smooth in
// frequency: the edges' spread about the centres (k L, under a radian) and the near-field
// terms' powers of 1/(k r). So each entry, with the propagation phase taken out, is
// interpolated by a polynomial through fills at a few anchor frequencies (the Chebyshev
// points of the band, where the interpolation error is smallest and spread evenly), and
// the phase put back at the frequency asked for:
//   Y(I, J; f) = exp(-j k r) sum_a l_a(f) Y(I, J; f_a) exp(+j k_a r).
// The anchors are the element models' own fills (edge_admittance.hpp), in siemens; the
// interpolated entries come out as the fill gives them (single precision, the diagonal 0),
// with the phase and the weights formed in double precision (k r reaches hundreds of
// radians, where single precision would lose 1e-5 of the phase).
//
// How many anchors: the error falls about as (band width)^A. For the textbook's 10 GHz
// patch (0.3 wavelength, 10 points per edge) in a jittered array at half a wavelength,
// 1e-4 of the self conductance takes 2 anchors over a 2 % band, 3 over 10 %, 4 over 20 to
// 40 % and 6 over 60 % (tests/coupling/band_interpolation_test.cpp).
//
// Storage: N(N-1)/2 pairs of 8 bytes per anchor and 8 for the distance, and 32 more during
// a sweep (the phase and its turn): 1024 elements with 3 anchors 17 MB, 34 MB sweeping.

#include <complex>
#include <functional>
#include <span>
#include <vector>

#include "coupling/edge_admittance.hpp"
#include "coupling/mutual_fill.hpp"
#include "numeric/complex_matrix.hpp"

namespace coupling {

// The anchors of a band: `count` Chebyshev points of the first kind in [f_lo, f_hi], GHz,
// in increasing order.
std::vector<double> band_anchors(double f_lo_ghz, double f_hi_ghz, int count);

class BandCoupling {
 public:
  // Fills the mutual admittances at every anchor of [f_lo, f_hi] (count anchors, 1 to 16)
  // and keeps the upper triangle of each with its propagation phase taken out. Throws
  // std::invalid_argument for a band that is not one or an anchor count outside 1..16.
  BandCoupling(const EdgeModel& model, std::span<const float> x, std::span<const float> y, double f_lo_ghz,
               double f_hi_ghz, int anchors, const FillOptions& options = {});

  int elements() const { return n_; }
  const std::vector<double>& anchors() const { return anchors_; }

  // The mutual admittances at f (inside the band, or a little outside it at a larger
  // error) into the leading N x N block of `y`, the diagonal 0, on `threads` threads.
  void mutual_at(double f_ghz, numeric::ComplexMatrix& y, int threads = 0) const;

  // `count` frequencies f_first + s f_step (s = 0 .. count-1), each handed to `use` with
  // its mutual admittances in `y` (as mutual_at gives them, to the 1e-14 drift of the
  // phase's recurrence: the propagation phase of each pair is turned by exp(-j dk r) from
  // one frequency to the next instead of formed anew).
  void sweep(double f_first, double f_step, int count, numeric::ComplexMatrix& y,
             const std::function<void(int index, double f_ghz, const numeric::ComplexMatrix& y)>& use,
             int threads = 0) const;

 private:
  int n_ = 0;
  std::vector<double> anchors_;
  std::vector<double> distance_;                              // per pair of the upper triangle
  std::vector<std::vector<std::complex<float>>> reduced_;     // per anchor, per pair
  std::size_t pair_index(int i, int j) const;                 // i < j, from 0, by columns
  // Column j's upper part and its diagonal 0 at the weights, each pair's propagation phase
  // from `phase` (the column's pairs in order).
  void column_at(int j, const std::vector<double>& weights, const std::complex<double>* phase,
                 numeric::ComplexMatrix& y) const;
  void mirror(numeric::ComplexMatrix& y, int threads) const;
  void require_fits(const numeric::ComplexMatrix& y) const;
};

}  // namespace coupling
