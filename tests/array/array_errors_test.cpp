// Failures and random errors: the draws do what they say, and the mean gain of an array
// with random phase errors falls as exp(-sigma^2) (array theory for N large), failed
// elements as the share of working ones.
#include "array/array_errors.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis_fixtures.hpp"

namespace {

TEST(ArrayErrors, FailuresAndErrorsAreDrawnAsAsked) {
  const std::vector<numeric::Complex> c(400, numeric::Complex{1.0f, 0.0f});
  array::ErrorModel m;
  m.failed = {3, 17};
  m.failed_share = 0.1;
  m.amplitude_sd_db = 1.0;
  m.phase_sd_deg = 10.0;
  m.seed = 7;
  const std::vector<numeric::Complex> a = array::perturbed_coefficients(c, m, 0);
  int zeros = 0;
  double s_db = 0.0, s_ph = 0.0;
  for (const numeric::Complex& x : a) {
    if (x.re == 0.0f && x.im == 0.0f) {
      ++zeros;
      continue;
    }
    const double adb = 20.0 * std::log10(numeric::modulus(x)), ph = std::atan2(x.im, x.re) * 180.0 / analysis_fixtures::kPi;
    s_db += adb * adb;
    s_ph += ph * ph;
  }
  EXPECT_EQ(a[2], (numeric::Complex{0.0f, 0.0f}));
  EXPECT_EQ(a[16], (numeric::Complex{0.0f, 0.0f}));
  // The listed two, and 40 more drawn (one may coincide with a listed one).
  EXPECT_GE(zeros, 41);
  EXPECT_LE(zeros, 42);
  const int working = 400 - zeros;
  EXPECT_NEAR(std::sqrt(s_db / working), 1.0, 0.1);
  EXPECT_NEAR(std::sqrt(s_ph / working), 10.0, 1.0);
  // A seed and trial give the same draws; another trial gives others.
  EXPECT_EQ(array::perturbed_coefficients(c, m, 0), a);
  EXPECT_NE(array::perturbed_coefficients(c, m, 1), a);
  // No errors asked: the coefficients unchanged.
  EXPECT_EQ(array::perturbed_coefficients(c, array::ErrorModel{}, 5), c);
  // Refused: an element not in the array, a share above 1.
  array::ErrorModel bad;
  bad.failed = {401};
  EXPECT_THROW(array::perturbed_coefficients(c, bad, 0), std::invalid_argument);
  bad.failed.clear();
  bad.failed_share = 1.5;
  EXPECT_THROW(array::perturbed_coefficients(c, bad, 0), std::invalid_argument);
}

TEST(ArrayErrors, MeanGainLossOfRandomPhaseErrorsIsExpMinusSigmaSquared) {
  // Independent phase errors of standard deviation sigma (radians): the expected beam
  // power falls to exp(-sigma^2) + (1 - exp(-sigma^2))/N of the error-free value. A line
  // of isotropic elements half a wavelength apart radiates the sum of its elements'
  // powers whatever their phases, so the mean gain ratio is that.
  const int n = 64;
  const array::ArrayLayout layout = analysis_fixtures::lattice(1, n, 0.5, 0.5);
  const array::CoupledNetwork network = array::CoupledNetwork::uncoupled(n);
  array::MonteCarloOptions options;
  options.trials = 100;
  options.figures.sidelobe_map = false;
  for (double sigma_deg : {20.0, 40.0}) {
    array::ErrorModel m;
    m.phase_sd_deg = sigma_deg;
    m.seed = 11;
    const array::MonteCarloResult r =
        array::monte_carlo(layout, network, array::ElementPattern::isotropic(), {0.0f, 0.0f}, m, options);
    double mean_ratio = 0.0;
    for (const array::TrialFigures& t : r.trials) mean_ratio += std::pow(10.0, (t.gain_db - r.nominal.gain_db) / 10.0);
    mean_ratio /= static_cast<double>(r.trials.size());
    const double s2 = std::pow(sigma_deg * analysis_fixtures::kPi / 180.0, 2);
    const double want = std::exp(-s2) + (1.0 - std::exp(-s2)) / n;
    // The trial-to-trial spread of the ratio is about sqrt(2 e^-s2 (1 - e^-s2)/N): 1.5% of
    // the mean over 100 trials at 40 degrees.
    EXPECT_NEAR(mean_ratio / want, 1.0, 0.04) << "sigma " << sigma_deg;
    // Without coupling the efficiency is 1 in every trial.
    EXPECT_DOUBLE_EQ(r.efficiency.min, 1.0);
  }
}

TEST(ArrayErrors, FailedElementsCostTheirShareOfTheGain) {
  // The directivity of a line of isotropic elements half a wavelength apart is
  // (sum a)^2 / sum a^2 (their powers add): failing 20% of a uniform line costs
  // 10 log10(0.8) = -0.97 dB, whichever elements fail.
  const array::ArrayLayout layout = analysis_fixtures::lattice(1, 60, 0.5, 0.5);
  const array::CoupledNetwork network = array::CoupledNetwork::uncoupled(60);
  array::ErrorModel m;
  m.failed_share = 0.2;
  array::MonteCarloOptions options;
  options.trials = 8;
  options.figures.sidelobe_map = false;
  const array::MonteCarloResult r =
      array::monte_carlo(layout, network, array::ElementPattern::isotropic(), {0.0f, 0.0f}, m, options);
  EXPECT_NEAR(r.gain_change_db.min, 10.0 * std::log10(0.8), 0.01);
  EXPECT_NEAR(r.gain_change_db.max, 10.0 * std::log10(0.8), 0.01);
}

TEST(ArrayErrors, DistributionFigures) {
  const array::Distribution d = array::distribution_of({5, 1, 4, 2, 3});
  EXPECT_DOUBLE_EQ(d.mean, 3.0);
  EXPECT_DOUBLE_EQ(d.median, 3.0);
  EXPECT_DOUBLE_EQ(d.min, 1.0);
  EXPECT_DOUBLE_EQ(d.max, 5.0);
  EXPECT_DOUBLE_EQ(d.p10, 1.4);
  EXPECT_NEAR(d.sd, std::sqrt(2.5), 1e-12);
}

}  // namespace
