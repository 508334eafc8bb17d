#pragma once
// The patch array's N-port in ohms at every frequency of a band study. With more
// frequencies than fills it needs, the patches' mutual admittances are interpolated
// across the band between a few anchor fills (coupling/band_interpolation.hpp): as many
// anchors as the band's width needs for 1e-4 of the self conductance (the table of
// docs/analyses.md: up to 2 % wide 2, to 10 % 3, to 40 % 4, to 60 % 6, beyond 8), or the
// count the study gives. The interpolation's error is measured, not assumed: one direct
// fill at the band's lowest frequency (an edge, where the Chebyshev interpolation's error
// is largest) against the interpolated entries, relative to the patch's own radiation
// conductance there; the run says it, and every band output carries it.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "array/patch_network.hpp"
#include "coupling/band_interpolation.hpp"

namespace study {

// The anchors a band of relative width (f_hi - f_lo) / f_centre needs.
int anchors_for_band(double f_lo_ghz, double f_hi_ghz);

// While it lives, the BLAS library (OpenBLAS, when it is the one loaded) runs on one
// thread: the band's Touchstone export solves each column of S on its own in double
// precision, thousands of small solves per frequency, which the library's own threads
// would fight the engine's worker team over (for 256 ports over 5 frequencies, 12.9 s
// against 0.5 s on the shared 15-core machine). Any other BLAS is left as it is.
class OneBlasThread {
 public:
  OneBlasThread();
  ~OneBlasThread();
  OneBlasThread(const OneBlasThread&) = delete;
  OneBlasThread& operator=(const OneBlasThread&) = delete;

 private:
  int before_ = 0;  // 0: nothing to restore
};

class BandNetworks {
 public:
  // The patches at x, y (metres); `f_ghz` the study's frequencies, rising; `anchors` 0:
  // anchors_for_band.
  BandNetworks(const array::PatchElementInOhms& element, std::vector<float> x_m, std::vector<float> y_m,
               const std::vector<double>& f_ghz, int anchors, int threads);

  array::PatchArrayNetwork at(double f_ghz) const;
  int elements() const { return static_cast<int>(x_.size()); }
  // Whether the coupling is interpolated (else filled directly at each frequency).
  bool interpolated() const { return coupling_.has_value(); }
  int anchors() const { return interpolated() ? static_cast<int>(coupling_->anchors().size()) : 0; }
  // The largest interpolated entry's error against the direct fill at the band's edge,
  // relative to the patch's radiation conductance (0 when filled directly).
  double error() const { return error_; }
  // How the coupling is had, in words, for the notes and the '#' lines.
  std::string description() const;

 private:
  const array::PatchElementInOhms& element_;
  std::vector<float> x_, y_;
  int threads_ = 0;
  std::optional<coupling::BandCoupling> coupling_;
  double error_ = 0.0, checked_at_ = 0.0;
};

}  // namespace study
