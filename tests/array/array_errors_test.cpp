// Failures and random errors: the draws do what they say, and the mean gain of an array
// with random phase errors falls as exp(-sigma^2) (array theory for N large), failed
// elements as the share of working ones.
#include "array/array_errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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
    for (const array::TrialFigures& t : r.trials) mean_ratio += std::pow(10.0, (t.realized_gain_db - r.nominal.realized_gain_db) / 10.0);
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
  EXPECT_NEAR(r.realized_gain_change_db.min, 10.0 * std::log10(0.8), 0.01);
  EXPECT_NEAR(r.realized_gain_change_db.max, 10.0 * std::log10(0.8), 0.01);
}

TEST(ArrayErrors, RelativeAmplitudeSpreadIsTheSpreadOfTheAmplitudeRatio) {
  // A relative spread s becomes a dB spread; sampled, the amplitude ratios must have the
  // standard deviation s (and mean near 1). 40000 draws: the sampled sd is good to about
  // s / sqrt(2 * 40000) times the log-normal's kurtosis factor, well inside 2% of s.
  const std::vector<numeric::Complex> c(40000, numeric::Complex{1.0f, 0.0f});
  for (double s : {0.05, 0.2, 0.5}) {
    array::ErrorModel m;
    m.amplitude_sd_db = array::amplitude_sd_db_of_relative(s);
    m.seed = 3;
    const std::vector<numeric::Complex> a = array::perturbed_coefficients(c, m, 0);
    double sum = 0.0, sum2 = 0.0;
    for (const numeric::Complex& x : a) sum += numeric::modulus(x);
    const double mean = sum / static_cast<double>(a.size());
    for (const numeric::Complex& x : a) sum2 += std::pow(numeric::modulus(x) - mean, 2);
    EXPECT_NEAR(std::sqrt(sum2 / static_cast<double>(a.size() - 1)) / s, 1.0, 0.02) << "s " << s;
  }
  // Small spreads: s relative is about 20 log10(e) s dB = 8.69 s dB.
  EXPECT_NEAR(array::amplitude_sd_db_of_relative(1e-3), 8.685889638e-3, 1e-7);
  EXPECT_EQ(array::amplitude_sd_db_of_relative(0.0), 0.0);
}

TEST(ArrayErrors, TrialsReportTheRealizedGainOfThePowerBalance) {
  // Two isotropic elements half a wavelength apart on the network [[2, m], [m, 2]], driven
  // in phase without errors: each sees Gamma = -m/(2 + m), so the realized gain is the
  // directivity times 1 - |m|^2/|2 + m|^2 = 1 - 0.25/5.45 (worked by hand), below it.
  const numeric::Complex mutual{0.3f, -0.4f};
  const array::CoupledNetwork network = analysis_fixtures::network_of(2, [&](int, int) { return mutual; });
  const array::ArrayLayout layout = analysis_fixtures::lattice(1, 2, 0.5, 0.5);
  array::MonteCarloOptions options;
  options.trials = 2;
  options.figures.sidelobe_map = false;
  const array::MonteCarloResult r =
      array::monte_carlo(layout, network, array::ElementPattern::isotropic(), {0.0f, 0.0f}, array::ErrorModel{}, options);
  const double share_db = 10.0 * std::log10(1.0 - 0.25 / 5.45);
  for (const array::TrialFigures& t : {r.nominal, r.trials[0], r.trials[1]}) {
    EXPECT_NEAR(t.realized_gain_db - t.directivity_db, share_db, 1e-5);
    EXPECT_LT(t.realized_gain_db, t.directivity_db);
  }
  EXPECT_NEAR(r.realized_gain_change_db.max, 0.0, 1e-12);
}

// The trials tell their progress: after trial k of K the share k/K, ending at 1, and the
// figures are those of trials without a report. A report that throws stops the trials
// there with its exception (how a front end cancels).
TEST(ArrayErrors, TrialsReportTheirShareAndAThrowingReportStopsThem) {
  const array::ArrayLayout layout = analysis_fixtures::lattice(1, 16, 0.5, 0.5);
  const array::CoupledNetwork network = array::CoupledNetwork::uncoupled(16);
  array::ErrorModel m;
  m.phase_sd_deg = 20.0;
  m.seed = 3;
  array::MonteCarloOptions options;
  options.trials = 5;
  options.figures.sidelobe_map = false;
  const auto run = [&](const array::MonteCarloOptions& o) {
    return array::monte_carlo(layout, network, array::ElementPattern::isotropic(), {10.0f, 0.0f}, m, o);
  };
  const array::MonteCarloResult quiet = run(options);

  std::vector<double> shares;
  array::MonteCarloOptions watched = options;
  watched.progress = [&shares](double share) { shares.push_back(share); };
  const array::MonteCarloResult heard = run(watched);
  EXPECT_EQ(shares, (std::vector<double>{0.2, 0.4, 0.6, 0.8, 1.0}));
  ASSERT_EQ(heard.trials.size(), quiet.trials.size());
  for (std::size_t k = 0; k < quiet.trials.size(); ++k) {
    EXPECT_EQ(heard.trials[k].realized_gain_db, quiet.trials[k].realized_gain_db) << "trial " << k;
    EXPECT_EQ(heard.trials[k].sidelobe_db, quiet.trials[k].sidelobe_db) << "trial " << k;
  }

  struct Stop {};
  shares.clear();
  array::MonteCarloOptions stopping = options;
  stopping.progress = [&shares](double share) {
    shares.push_back(share);
    if (shares.size() == 2) throw Stop{};
  };
  EXPECT_THROW(run(stopping), Stop);
  EXPECT_EQ(shares, (std::vector<double>{0.2, 0.4}));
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

// A figure that is -inf in some or all trials (a peak sidelobe level where there is no
// sidelobe): the distribution keeps -inf where it belongs and never turns into NaN.
TEST(ArrayErrors, DistributionOfAFigureAbsentInSomeTrials) {
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  const array::Distribution all = array::distribution_of({kNone, kNone, kNone});
  for (const double v : {all.mean, all.min, all.p10, all.median, all.p90, all.max}) EXPECT_EQ(v, kNone);
  EXPECT_EQ(all.sd, 0.0);  // equal values spread by nothing
  // Sorted -inf, -20, -10: the 90 % point lies 0.8 of the way from -20 to -10 (by hand).
  const array::Distribution some = array::distribution_of({-10.0, kNone, -20.0});
  EXPECT_EQ(some.min, kNone);
  EXPECT_EQ(some.mean, kNone);
  EXPECT_EQ(some.median, -20.0);
  EXPECT_DOUBLE_EQ(some.p90, -12.0);
  EXPECT_EQ(some.max, -10.0);
  EXPECT_FALSE(std::isnan(some.p10));
  EXPECT_FALSE(std::isnan(some.sd));
  // A lone element has no sidelobe in any trial, errors or none.
  const array::ArrayLayout lone = analysis_fixtures::lattice(1, 1, 0.5, 0.5);
  array::ErrorModel m;
  m.amplitude_sd_db = 1.0;
  m.phase_sd_deg = 10.0;
  array::MonteCarloOptions options;
  options.trials = 4;
  const array::MonteCarloResult r = array::monte_carlo(lone, array::CoupledNetwork::uncoupled(1),
                                                       array::ElementPattern::isotropic(), {0.0f, 0.0f}, m, options);
  EXPECT_EQ(r.sidelobe_db.median, kNone);
  EXPECT_EQ(r.sidelobe_db.sd, 0.0);
}

}  // namespace
