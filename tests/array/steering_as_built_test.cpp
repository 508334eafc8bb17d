// Steering as built: true time delay is the programs' excitation bit for bit; phase
// shifters set at a design frequency squint the beam as sin theta(f) = (f0/f) sin theta0.
// The beam's direction is found here from the array factor of the excitation (the sum
// sum_i x_i e^{j k x_i sin theta}), not from the excitation's formula.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "array/excitation.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A line of 64 elements along x at half a wavelength of the file frequency.
std::vector<files::ArrayElement> line() {
  std::vector<files::ArrayElement> e(64);
  for (int i = 0; i < 64; ++i) e[static_cast<std::size_t>(i)] = {static_cast<float>(kPi * i), 0.0f, 0.0f, {1.0f, 0.0f}};
  return e;
}

double array_factor(const std::vector<files::ArrayElement>& e, const std::vector<numeric::Complex>& x, double fnorm,
                    double theta) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < e.size(); ++i)
    sum += std::complex<double>(x[i].re, x[i].im) * std::polar(1.0, e[i].x * fnorm * std::sin(theta));
  return std::abs(sum);
}

// The beam peak in the plane phi = 0 near `guess` (radians): a scan on 0.01 degree steps
// over +-10 degrees, then golden section.
double beam_peak(const std::vector<files::ArrayElement>& e, const std::vector<numeric::Complex>& x, double fnorm,
                 double guess) {
  double best = guess, best_af = -1.0;
  for (int i = -1000; i <= 1000; ++i) {
    const double t = guess + i * 1e-4 * kPi / 1.8;
    const double af = array_factor(e, x, fnorm, t);
    if (af > best_af) best_af = af, best = t;
  }
  double a = best - 2e-4, b = best + 2e-4;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int it = 0; it < 80; ++it) {
    const double c = b - g * (b - a), d = a + g * (b - a);
    if (array_factor(e, x, fnorm, c) > array_factor(e, x, fnorm, d)) {
      b = d;
    } else {
      a = c;
    }
  }
  return (a + b) / 2;
}

TEST(SteeringAsBuilt, TrueTimeDelayIsTheProgramsExcitation) {
  const std::vector<files::ArrayElement> e = line();
  for (const int bits : {0, 3}) {
    for (const float fnorm : {0.9f, 1.0f, 1.07f}) {
      std::vector<numeric::Complex> want(e.size()), got(e.size());
      array::form_excitation(e, fnorm, 30.0f, 0.0f, bits, want);
      array::form_excitation_as_built(e, fnorm, 30.0f, 0.0f, bits, {array::SteeringDevice::true_time_delay, 1.0f}, got);
      for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(got[i].re, want[i].re);
        EXPECT_EQ(got[i].im, want[i].im);
      }
    }
  }
}

TEST(SteeringAsBuilt, PhaseShiftersSquintAsTheClosedForm) {
  // 64 elements, 30 degrees at f0: the squinted peak to 2e-5 in sin theta (the
  // single-precision phases over 64 elements move the peak by about 1e-6; the golden
  // section resolves 1e-9). True time delay keeps the beam at 30 degrees.
  const std::vector<files::ArrayElement> e = line();
  const double theta0 = 30.0 * kPi / 180.0;
  for (const double ratio : {0.9, 0.95, 1.0, 1.05, 1.1}) {
    std::vector<numeric::Complex> x(e.size());
    array::form_excitation_as_built(e, static_cast<float>(ratio), 30.0f, 0.0f, 0,
                                    {array::SteeringDevice::phase_shifters, 1.0f}, x);
    const double want = std::asin(std::sin(theta0) / ratio);
    EXPECT_NEAR(std::sin(beam_peak(e, x, ratio, want)), std::sin(theta0) / ratio, 2e-5) << ratio;
    array::form_excitation_as_built(e, static_cast<float>(ratio), 30.0f, 0.0f, 0, {}, x);
    EXPECT_NEAR(std::sin(beam_peak(e, x, ratio, theta0)), std::sin(theta0), 2e-5) << ratio;
  }
}

}  // namespace
