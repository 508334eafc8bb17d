#pragma once
// The radiation pattern of an array on a lattice: the array sum of the element currents in
// many directions through one FFT of the currents on the lattice's sites, then the element
// field and the polarisation output per direction as the pattern layer forms them
// (pattern/array_field.hpp). For a million elements and a 181 x 361 grid of directions
// the direct sums would take 6.5e10 terms; this takes one FFT of four times the sites and
// 225 terms per direction.
//
// The array sum S(u, v) = sum over l of x_l e^{j k (u x_l + v y_l)} with x_l at
// origin + s a1 + t a2 is a two-dimensional Fourier series in a = k (u, v).a1 and
// b = k (u, v).a2. It is evaluated between the points of a twice-oversampled FFT grid by
// Gaussian gridding (Greengard and Lee, "Accelerating the nonuniform fast Fourier
// transform", SIAM Review 2004): the currents are divided by the Gaussian's transform,
// transformed, and each direction sums the 15 x 15 grid values nearest it with Gaussian
// weights. The error of the gridding is about 1e-7 of sum |x_l|; with the single-precision
// transform, S is good to a few parts in 10^7 of that sum: a pattern level 130 dB below a
// uniform array's peak still has two correct digits.

#include <memory>
#include <span>
#include <vector>

#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "pattern/array_field.hpp"
#include "structured/lattice_sites.hpp"

namespace structured {

// S of the currents x of the elements of `lattice` (metres) at the wave number k, in any
// direction: one FFT when built, then 225 terms per direction. sum() may be called from
// several threads at once; the lattice must outlive the spectrum.
class LatticeSpectrum {
 public:
  LatticeSpectrum(const LatticeSites& lattice, std::span<const numeric::Complex> x, double k, int threads = 0);
  ~LatticeSpectrum();
  LatticeSpectrum(const LatticeSpectrum&) = delete;
  LatticeSpectrum& operator=(const LatticeSpectrum&) = delete;

  // S at direction cosines (u, v); elements in the plane z = 0.
  numeric::Complex sum(double u, double v) const;

 private:
  struct Grid;
  std::unique_ptr<Grid> grid_;
};

// S in each direction (its u, v; elements in the plane z = 0) for the currents x of the
// elements of `lattice` (metres) at the wave number k (radians per metre).
std::vector<numeric::Complex> array_sums(const LatticeSites& lattice, std::span<const numeric::Complex> x, double k,
                                         std::span<const pattern::Direction> directions, int threads = 0);

// The output `code` (OUTCC) of the array field (element field of `model` times S times
// 0.182637) in every direction, as dB and degrees (PMAGC); invisible directions at the
// -240 dB floor.
void lattice_pattern(const files::CurrentModel& model, const LatticeSites& lattice, std::span<const numeric::Complex> x,
                     int code, std::span<const pattern::Direction> directions, std::span<float> db,
                     std::span<float> degrees, int threads = 0);

}  // namespace structured
