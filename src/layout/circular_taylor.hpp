#pragma once
// Hansen's circular Taylor taper: the illumination of a circular aperture whose pattern
// has its first n-bar - 1 sidelobes near `sidelobe_db` below the peak, the further ones
// falling as the uniform disc's do. Over another outline it is taken over the outline's
// normalised radius (outline.hpp), 1 at the rim.

#include <string>
#include <string_view>
#include <vector>

namespace layout {

class CircularTaylor {
 public:
  CircularTaylor(double sidelobe_db, int nbar);

  // The illumination at normalised radius rho (0 centre, 1 rim), 1 at the centre. Beyond
  // the rim it keeps the rim's value.
  double weight(double rho) const;

  double sidelobe_db() const { return sidelobe_db_; }
  int nbar() const { return nbar_; }

 private:
  double sidelobe_db_;
  int nbar_;
  std::vector<double> mu_;      // zeros of J1(pi mu), mu_0 = 0
  std::vector<double> factor_;  // F(m) / J0(pi mu_m)^2, the Fourier-Bessel coefficients
  double centre_ = 1.0;         // the sum at rho = 0, to scale the centre to 1
};

// Reads "circular_taylor:SLL_DB[:NBAR]" (n-bar 5 when not given; 2 to 40); throws
// files::RequestError naming the text.
CircularTaylor parse_circular_taper(std::string_view text);

// "circular Taylor 35 dB, n-bar 6".
std::string describe(const CircularTaylor& taper);

// The n-th zero (n >= 1) of the Bessel function J1.
double bessel_j1_zero(int n);

}  // namespace layout
