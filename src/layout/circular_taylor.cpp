/*
 * Computes a circular Taylor illumination as a sum of J0 terms over the normalised radius. The
 * constructor does the costly part once, from the zeros of J1 to the coefficients and their sum,
 * and weight then only evaluates the series and divides by that sum. The text parser checks the
 * ranges, which the constructor does not do itself.
 */
#include "circular_taylor.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "files/text_input.hpp"

namespace layout {
namespace {

constexpr double kPi = std::numbers::pi;

double j0(double x) { return std::cyl_bessel_j(0.0, x); }
double j1(double x) { return std::cyl_bessel_j(1.0, x); }

}  // namespace

double bessel_j1_zero(int n) {
  // McMahon's expansion as the start, then Newton on J1 (J1' = J0 - J1 / x).
  const double beta = (n + 0.25) * kPi;
  // For n = 1, beta is 3.92699 and the start 3.8315, already close to the zero at 3.8317, so
  // Newton stays with the zero asked for.
  double x = beta - 3.0 / (8.0 * beta);
  for (int i = 0; i < 50; ++i) {
    const double step = j1(x) / (j0(x) - j1(x) / x);
    x -= step;
    // The limit is relative to x, close to double rounding; the cap of 50 rounds ends the loop
    // should rounding keep the step above it.
    if (std::fabs(step) < 1e-15 * x) break;
  }
  return x;
}

// The sign of the level is dropped, so -35 and 35 give the same taper. nbar must be at least 1,
// since factor_[0] is written unconditionally.
CircularTaylor::CircularTaylor(double sidelobe_db, int nbar) : sidelobe_db_(std::fabs(sidelobe_db)), nbar_(nbar) {
  // The level as an amplitude ratio: 35 dB gives r = 56.23 and a = 1.503.
  const double r = std::pow(10.0, sidelobe_db_ / 20.0);
  const double a = std::acosh(r) / kPi;
  mu_.assign(static_cast<std::size_t>(nbar), 0.0);
  for (int n = 1; n < nbar; ++n) mu_[static_cast<std::size_t>(n)] = bessel_j1_zero(n) / kPi;
  // The pattern's zeros: the uniform disc's from n-bar on, moved for n < n-bar to
  // sigma sqrt(A^2 + (n - 1/2)^2) with sigma joining the two at n-bar.
  const double sigma = (bessel_j1_zero(nbar) / kPi) / std::sqrt(a * a + (nbar - 0.5) * (nbar - 0.5));
  std::vector<double> zero2(static_cast<std::size_t>(nbar), 0.0);
  // Squares are kept, as only they enter the products below. For 35 dB and n-bar 6 sigma is about
  // 1.095, and the first zero moves out from 1.220 to about 1.735, widening the main beam.
  for (int n = 1; n < nbar; ++n) zero2[static_cast<std::size_t>(n)] = sigma * sigma * (a * a + (n - 0.5) * (n - 0.5));
  factor_.assign(static_cast<std::size_t>(nbar), 0.0);
  factor_[0] = 1.0;
  for (int m = 1; m < nbar; ++m) {
    const double mu2 = mu_[static_cast<std::size_t>(m)] * mu_[static_cast<std::size_t>(m)];
    double num = 1.0, den = 1.0;
    for (int n = 1; n < nbar; ++n) {
      num *= 1.0 - mu2 / zero2[static_cast<std::size_t>(n)];
      // The factor for n = m would be 1 - 1 = 0 and make den vanish, so it is left out.
      if (n != m) den *= 1.0 - mu2 / (mu_[static_cast<std::size_t>(n)] * mu_[static_cast<std::size_t>(n)]);
    }
    // J0 and J1 share no zero, so j0m is not 0 and the division below is defined.
    const double j0m = j0(kPi * mu_[static_cast<std::size_t>(m)]);
    // The pattern sampled at mu_m, F(mu_m) = -J0(pi mu_m) num / den, over J0(pi mu_m)^2.
    factor_[static_cast<std::size_t>(m)] = -num / (den * j0m);
  }
  // J0(0) = 1, so at the centre the series is just the sum of its coefficients.
  centre_ = 0.0;
  for (double f : factor_) centre_ += f;
}

double CircularTaylor::weight(double rho) const {
  const double p = kPi * std::min(rho, 1.0);
  double g = 0.0;
  // mu_[0] is 0, so the first term is the constant 1 on which the others ride.
  for (std::size_t m = 0; m < factor_.size(); ++m) g += factor_[m] * j0(mu_[m] * p);
  return g / centre_;
}

CircularTaylor parse_circular_taper(std::string_view text) {
  const std::vector<std::string> parts = files::split_commas(text, ':');
  // The split returns at least one piece even for an empty text, so parts[0] exists.
  if (parts[0] != "circular_taylor" || parts.size() < 2 || parts.size() > 3)
    throw files::RequestError("unknown circular taper '" + std::string(text) +
                     "': use circular_taylor:SLL_DB[:NBAR] (for example circular_taylor:35:6)");
  double sll = 0;
  if (!files::read_real(parts[1], sll) || !(std::fabs(sll) >= 17.6 && std::fabs(sll) <= 80.0))
    throw files::RequestError("circular taper '" + std::string(text) + "': the sidelobe level '" + parts[1] +
                     "' must be 17.6 to 80 dB below the peak (the uniform disc's first sidelobe is 17.6 dB down)");
  long nbar = 5;
  // A trailing colon, as in "circular_taylor:35:", gives an empty third piece, which is refused; 5
  // applies only when the piece is absent.
  if (parts.size() == 3 && (!files::read_integer(parts[2], nbar) || nbar < 2 || nbar > 40))
    throw files::RequestError("circular taper '" + std::string(text) + "': n-bar '" + parts[2] + "' must be a whole number 2 to 40");
  return CircularTaylor(sll, static_cast<int>(nbar));
}

std::string describe(const CircularTaylor& t) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "circular Taylor %g dB, n-bar %d", t.sidelobe_db(), t.nbar());
  return buf;
}

}  // namespace layout
