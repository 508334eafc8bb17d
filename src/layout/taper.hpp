#pragma once
// Amplitude tapers of a line of array elements: uniform, cosine on a pedestal, Taylor
// (n-bar, sidelobe level) and Dolph-Chebyshev (sidelobe level). A planar array takes the
// product of one taper along x and one along y.

#include <string>
#include <string_view>
#include <vector>

namespace layout::taper {

enum class Kind { uniform, cosine, taylor, chebyshev };

// A taper as the user names it, e.g. "taylor:30:5", "chebyshev:26", "cosine:-10".
struct Choice {
  Kind kind = Kind::uniform;
  double pedestal_db = -1000.0;  // cosine: level of the illumination at the aperture edge
  double sidelobe_db = 30.0;     // taylor, chebyshev: sidelobes this many dB below the peak
  int nbar = 5;                  // taylor: number of nearly equal sidelobes next to the main beam
};

// Reads a taper name; throws files::RequestError with a message that lists the choices.
Choice parse(std::string_view text);

// The taper in words, for the summary of a run ("Taylor 30 dB, n-bar 5").
std::string describe(const Choice& choice);

// The taper of one axis of n elements, ready to be evaluated per element.
class Axis {
 public:
  Axis(const Choice& choice, int n);

  // Weight of element `index` (0-based along the axis) whose centre sits at `t`, its
  // position divided by the aperture length n*d and measured from the aperture's middle
  // (so -0.5 < t < 0.5). Continuous tapers use t; Dolph-Chebyshev uses the index.
  double weight(int index, double t) const;

 private:
  Choice choice_;
  int n_;
  std::vector<double> chebyshev_;  // weights by index, largest 1
  std::vector<double> taylor_;     // F(m), m = 1 .. nbar-1
};

// Dolph-Chebyshev weights of n equally spaced elements for sidelobes `sidelobe_db` below
// the peak, the largest weight 1.
std::vector<double> chebyshev_weights(int n, double sidelobe_db);

// Coefficients F(1) .. F(nbar-1) of Taylor's n-bar line source; the illumination is
// g(t) = 1 + 2 * sum F(m) cos(2 pi m t), t in [-0.5, 0.5].
std::vector<double> taylor_coefficients(double sidelobe_db, int nbar);

}  // namespace layout::taper
