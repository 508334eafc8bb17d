/*
 * Turns the text of a taper into a Choice and evaluates that choice as a weight per element of one
 * axis. parse checks the text and fills only the fields its kind uses. Axis then computes once
 * what is costly, the Dolph-Chebyshev weights or the Taylor coefficients, and weight looks them up
 * or sums them for each element. Uniform and cosine tapers need no table and are evaluated
 * directly.
 */
#include "taper.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "files/text_input.hpp"

namespace layout::taper {
namespace {

constexpr double kPi = std::numbers::pi;

const char* const kChoices =
    "uniform, cosine[:PEDESTAL_DB], taylor:SLL_DB[:NBAR] or chebyshev:SLL_DB "
    "(for example taylor:30:5, chebyshev:26, cosine:-10)";

double sidelobe_of(const std::string& text, std::string_view whole) {
  double v = 0;
  if (!files::read_real(text, v) || v == 0.0) {
    throw files::RequestError("taper '" + std::string(whole) + "': the sidelobe level '" + text +
                     "' must be a non-zero number of dB below the peak");
  }
  // The sign is dropped, so 30 and -30 both mean 30 dB below the peak.
  return std::fabs(v);
}

// Chebyshev polynomial T_m(x) for any real x.
double chebyshev_t(int m, double x) {
  if (std::fabs(x) <= 1.0) return std::cos(m * std::acos(x));
  // Outside -1 to 1 acos is undefined and cosh takes over. acosh needs an argument of at least 1,
  // hence the modulus; the next line restores the sign, since T_m is odd for odd m.
  const double v = std::cosh(m * std::acosh(std::fabs(x)));
  return (x < 0 && m % 2 == 1) ? -v : v;
}

}  // namespace

Choice parse(std::string_view text) {
  const std::vector<std::string> parts = files::split_commas(text, ':');
  const std::string& name = parts[0];
  Choice s;
  if (name == "uniform" && parts.size() == 1) {
    s.kind = Kind::uniform;
  } else if ((name == "cosine" || name == "cos") && parts.size() <= 2) {
    s.kind = Kind::cosine;
    if (parts.size() == 2) {
      double ped = 0;
      if (!files::read_real(parts[1], ped) || ped > 0) {
        throw files::RequestError("taper '" + std::string(text) + "': the pedestal '" + parts[1] +
                         "' must be an edge level in dB, 0 or below (for example -10)");
      }
      s.pedestal_db = ped;
    }
  } else if (name == "taylor" && (parts.size() == 2 || parts.size() == 3)) {
    s.kind = Kind::taylor;
    s.sidelobe_db = sidelobe_of(parts[1], text);
    if (parts.size() == 3) {
      long nbar = 0;
      if (!files::read_integer(parts[2], nbar) || nbar < 1 || nbar > 100) {
        throw files::RequestError("taper '" + std::string(text) + "': n-bar '" + parts[2] + "' must be a whole number 1 to 100");
      }
      s.nbar = static_cast<int>(nbar);
    }
  } else if ((name == "chebyshev" || name == "cheb" || name == "dolph") && parts.size() == 2) {
    s.kind = Kind::chebyshev;
    s.sidelobe_db = sidelobe_of(parts[1], text);
  } else {
    // A known name with the wrong number of fields, such as uniform:3 or a bare taylor, also ends
    // here.
    throw files::RequestError("unknown taper '" + std::string(text) + "': use " + kChoices);
  }
  return s;
}

std::string describe(const Choice& s) {
  char buf[96];
  switch (s.kind) {
    case Kind::uniform: return "uniform";
    case Kind::cosine:
      // A level of -1000 dB or below, the default, stands for no pedestal. Axis::weight uses the
      // same limit, so the two must change together.
      if (s.pedestal_db <= -1000.0) return "cosine";
      std::snprintf(buf, sizeof buf, "cosine on a %g dB pedestal", s.pedestal_db);
      return buf;
    case Kind::taylor: std::snprintf(buf, sizeof buf, "Taylor %g dB, n-bar %d", s.sidelobe_db, s.nbar); return buf;
    case Kind::chebyshev: std::snprintf(buf, sizeof buf, "Dolph-Chebyshev %g dB", s.sidelobe_db); return buf;
  }
  return "";
}

std::vector<double> chebyshev_weights(int n, double sidelobe_db) {
  // One element would make m zero and divide by it below; two elements have equal weights by
  // symmetry. A negative n gives an empty list.
  if (n <= 2) return std::vector<double>(static_cast<std::size_t>(std::max(n, 0)), 1.0);
  // The array factor of n elements is T_{n-1}(x0 cos(psi/2)), psi the inter-element phase;
  // times e^{j(n-1)psi/2} it is a polynomial of degree n-1 in e^{j psi}, whose coefficients,
  // the weights, follow from n samples by an inverse discrete Fourier transform.
  const int m = n - 1;
  const double r = std::pow(10.0, std::fabs(sidelobe_db) / 20.0);
  // x0 is where T_m reaches the peak-to-sidelobe ratio r, so the main beam peaks at r while the
  // sidelobes stay within 1. For n = 3 and 20 dB, r = 10 and 2 x0^2 - 1 = 10 give x0 = 2.345, and
  // the weights come out as 2.75, 4.5, 2.75, scaled to 0.611, 1, 0.611.
  const double x0 = std::cosh(std::acosh(r) / m);
  std::vector<std::complex<double>> samples(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double psi = 2.0 * kPi * k / n;
    // The phase factor shifts the exponents to 0..m. Without it an odd m would leave half-integer
    // powers of e^{j psi}, which the inverse transform cannot separate.
    samples[static_cast<std::size_t>(k)] =
        chebyshev_t(m, x0 * std::cos(psi / 2.0)) * std::polar(1.0, m * psi / 2.0);
  }
  std::vector<double> w(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::complex<double> sum = 0;
    for (int k = 0; k < n; ++k) sum += samples[static_cast<std::size_t>(k)] * std::polar(1.0, -2.0 * kPi * i * k / n);
    w[static_cast<std::size_t>(i)] = sum.real() / n;
  }
  // The largest weight is found by modulus and divided out by modulus, so each weight keeps its
  // sign.
  const double peak = *std::max_element(w.begin(), w.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  for (double& v : w) v /= std::fabs(peak);
  return w;
}

std::vector<double> taylor_coefficients(double sidelobe_db, int nbar) {
  const double r = std::pow(10.0, std::fabs(sidelobe_db) / 20.0);
  const double a = std::acosh(r) / kPi;
  // sigma^2 stretches the pattern so that its zero number nbar falls on the uniform source's:
  // sigma^2 (A^2 + (nbar - 1/2)^2) = nbar^2.
  const double sigma2 = nbar * nbar / (a * a + (nbar - 0.5) * (nbar - 0.5));
  std::vector<double> f;
  // With nbar = 1 the loop does not run, and the empty list makes Axis::weight return 1
  // everywhere.
  for (int m = 1; m < nbar; ++m) {
    // F(m) = [(nbar-1)!]^2 / ((nbar-1+m)! (nbar-1-m)!) * prod over n (1 - m^2 / (sigma^2 (A^2 + (n-1/2)^2))):
    // the Taylor pattern sampled at the zeros of the uniform line source.
    double ratio = 1.0;  // [(nbar-1)!]^2 / ((nbar-1+m)! (nbar-1-m)!)
    // Building the ratio factor by factor avoids large factorials: for nbar = 5 and m = 2 it is
    // 4/5 * 3/6 = 0.4.
    for (int k = 1; k <= m; ++k) ratio *= static_cast<double>(nbar - k) / static_cast<double>(nbar - 1 + k);
    double prod = 1.0;
    for (int n = 1; n < nbar; ++n) prod *= 1.0 - m * m / (sigma2 * (a * a + (n - 0.5) * (n - 0.5)));
    f.push_back(ratio * prod);
  }
  return f;
}

Axis::Axis(const Choice& choice, int n) : choice_(choice), n_(n) {
  if (choice.kind == Kind::chebyshev) chebyshev_ = chebyshev_weights(n, choice.sidelobe_db);
  if (choice.kind == Kind::taylor) taylor_ = taylor_coefficients(choice.sidelobe_db, choice.nbar);
}

double Axis::weight(int index, double t) const {
  switch (choice_.kind) {
    case Kind::uniform: return 1.0;
    case Kind::cosine: {
      const double p = choice_.pedestal_db <= -1000.0 ? 0.0 : std::pow(10.0, choice_.pedestal_db / 20.0);
      // The weight is 1 in the middle and p at t = +-0.5, where the cosine vanishes. A pedestal of
      // -10 dB gives p = 0.316, and 0.80 at t = 0.25.
      return p + (1.0 - p) * std::cos(kPi * t);
    }
    case Kind::taylor: {
      double g = 1.0;
      // The cosines average to zero over the aperture, so g has mean 1 there; its value in the
      // middle is not scaled to 1.
      for (std::size_t m = 1; m <= taylor_.size(); ++m) g += 2.0 * taylor_[m - 1] * std::cos(2.0 * kPi * static_cast<double>(m) * t);
      return g;
    }
    case Kind::chebyshev: return index >= 0 && index < n_ ? chebyshev_[static_cast<std::size_t>(index)] : 0.0;
  }
  return 1.0;
}

}  // namespace layout::taper
