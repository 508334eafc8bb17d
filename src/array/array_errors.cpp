#include "array/array_errors.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "numeric/parallel.hpp"

namespace array {
namespace {

constexpr double kPi = 3.141592653589793;

// Normal deviates from a Mersenne twister by Box-Muller (both deviates of a pair used).
class Normal {
 public:
  explicit Normal(std::uint64_t seed) : engine_(seed) {}
  // The first call of a pair returns the cosine deviate and keeps the sine one for the next call.
  // A zero u1 is drawn again because log(0) is infinite.
  double next() {
    if (have_spare_) {
      have_spare_ = false;
      return spare_;
    }
    double u1 = uniform();
    while (u1 <= 0.0) u1 = uniform();
    const double u2 = uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    spare_ = r * std::sin(2.0 * kPi * u2);
    have_spare_ = true;
    return r * std::cos(2.0 * kPi * u2);
  }
  // Uniform in [0, 1) from the top 53 bits.
  double uniform() { return static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740992.0); }
  // Truncation gives 0..n-1: a uniform of 0.37 with n = 10 gives 3.
  std::uint64_t below(std::uint64_t n) { return static_cast<std::uint64_t>(uniform() * static_cast<double>(n)); }

 private:
  std::mt19937_64 engine_;
  bool have_spare_ = false;
  // Holds a deviate to hand out only while have_spare_ is true.
  double spare_ = 0.0;
};

}  // namespace

std::vector<numeric::Complex> perturbed_coefficients(std::span<const numeric::Complex> c, const ErrorModel& m,
                                                     std::uint64_t trial) {
  const std::size_t n = c.size();
  // Written as a negated range so that NaN is rejected too.
  if (!(m.failed_share >= 0.0 && m.failed_share <= 1.0)) throw std::invalid_argument("failed share must be 0 to 1");
  std::vector<bool> failed(n, false);
  for (int e : m.failed) {
    if (e < 1 || static_cast<std::size_t>(e) > n) {
      throw std::invalid_argument("element " + std::to_string(e) + " is not in the array of " + std::to_string(n));
    }
    failed[static_cast<std::size_t>(e - 1)] = true;
  }
  // Each trial has its own generator, so it can be repeated without running those before it.
  Normal random(m.seed + trial);
  // Random failures: the first k of a shuffled order of the elements.
  const std::size_t k = static_cast<std::size_t>(std::llround(m.failed_share * static_cast<double>(n)));
  // llround takes halves away from zero: a share of 0.25 of 10 elements gives k = 3.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  // A partial shuffle: step i swaps a random entry of the part not yet drawn into place i, so no
  // element is drawn twice. It can still pick one already listed in m.failed, in which case the
  // two sets overlap. Each step uses one uniform before the error draws begin.
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t j = i + static_cast<std::size_t>(random.below(n - i));
    std::swap(order[i], order[j]);
    failed[order[i]] = true;
  }
  std::vector<numeric::Complex> out(c.begin(), c.end());
  for (std::size_t i = 0; i < n; ++i) {
    // Every element draws its pair, failed or not, so the errors of an element do not
    // depend on which others failed.
    const double a = m.amplitude_sd_db * random.next();
    // The shuffle takes uniforms and leaves no spare deviate, so a and p are the cosine and sine
    // deviates of one pair.
    const double p = m.phase_sd_deg * random.next() * kPi / 180.0;
    if (failed[i]) {
      out[i] = {0.0f, 0.0f};
      continue;
    }
    // The error is an amplitude in dB, hence 20: a = 6.02 gives g of about 2. With both deviations
    // zero, g is 1 and p is 0, and the coefficient is unchanged.
    const double g = std::pow(10.0, a / 20.0);
    const double re = c[i].re, im = c[i].im;
    out[i] = {static_cast<float>(g * (re * std::cos(p) - im * std::sin(p))),
              static_cast<float>(g * (re * std::sin(p) + im * std::cos(p)))};
  }
  return out;
}

double amplitude_sd_db_of_relative(double relative) {
  const double e = (1.0 + std::sqrt(1.0 + 4.0 * relative * relative)) / 2.0;
  return 20.0 / std::log(10.0) * std::sqrt(std::log(e));
}

Distribution distribution_of(std::vector<double> v) {
  Distribution d;
  if (v.empty()) return d;
  std::sort(v.begin(), v.end());
  double sum = 0.0;
  for (double x : v) sum += x;
  d.mean = sum / static_cast<double>(v.size());
  // A figure may be -inf in every trial (no sidelobe at all): equal values then spread by
  // nothing and have themselves as every quantile, where inf - inf and inf * 0 would be NaN.
  double ss = 0.0;
  for (double x : v) {
    const double deviation = x == d.mean ? 0.0 : x - d.mean;
    ss += deviation * deviation;
  }
  d.sd = v.size() > 1 ? std::sqrt(ss / static_cast<double>(v.size() - 1)) : 0.0;
  auto quantile = [&](double q) {
    const double pos = q * static_cast<double>(v.size() - 1);
    const std::size_t i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    if (i + 1 >= v.size() || f == 0.0 || v[i] == v[i + 1]) return v[i];
    return v[i] * (1.0 - f) + v[i + 1] * f;
  };
  d.min = v.front();
  d.p10 = quantile(0.1);
  d.median = quantile(0.5);
  d.p90 = quantile(0.9);
  d.max = v.back();
  return d;
}

TrialFigures excitation_figures(const ArrayLayout& layout, const NetworkSolver& network, const ElementPattern& element,
                                ScanAngle scan, std::span<const numeric::Complex> coefficients,
                                int efficiency_mode, const FigureOptions& figures,
                                std::span<const numeric::Complex> start, std::vector<numeric::Complex>* solved) {
  const std::vector<numeric::Complex> b = layout.excitation(scan, coefficients);
  std::vector<numeric::Complex> x(b.size());
  std::vector<float> power(b.size());
  if (start.size() == x.size()) {
    std::copy(start.begin(), start.end(), x.begin());
    network.solve_from(b, x, 1, figures.threads);
  } else {
    network.solve(b, x, 1, figures.threads);
  }
  if (solved) *solved = x;
  // The power balance of the sources and the currents they drive (before normalising).
  const PortPowerBalance balance = port_power_balance(network, b, x, {});
  TrialFigures t;
  if (!normalise_currents(x, power)) {
    t.sidelobe_db = t.directivity_db = t.realized_gain_db = -INFINITY;
    t.efficiency = 0.0f;
    return t;
  }
  t.efficiency = network.efficiencies(efficiency_mode, x, 1).front().value_or(0.0f);
  const RadiatingArray radiating{&layout, element, x};
  BeamFigures f = beam_figures(radiating, scan, t.efficiency, figures);
  add_port_balance(f, balance);
  t.sidelobe_db = f.sidelobe.level_db;
  t.directivity_db = f.directivity_db;
  t.realized_gain_db = f.realized_gain_db;
  return t;
}

namespace {

// The network's workers for trials side by side (none when it has none, or one thread).
std::vector<std::unique_ptr<NetworkSolver>> trial_workers(const NetworkSolver& network, const MonteCarloOptions& o) {
  return workers_of(network, std::min({kTrialsAtOnce, numeric::worker_count(o.figures.threads), o.trials}));
}

}  // namespace

MonteCarloResult monte_carlo(const ArrayLayout& layout, const NetworkSolver& network, const ElementPattern& element,
                             ScanAngle scan, const ErrorModel& model, const MonteCarloOptions& options) {
  MonteCarloResult r;
  // Each trial's solve starts from the nominal currents: a few failures or small errors
  // move them little, and every trial starts alike whatever its order.
  std::vector<numeric::Complex> nominal;
  r.nominal = excitation_figures(layout, network, element, scan, layout.coefficient, options.efficiency_mode,
                                 options.figures, {}, &nominal);
  const auto trial = [&](const NetworkSolver& on, int k, const FigureOptions& figures) {
    const std::vector<numeric::Complex> c = perturbed_coefficients(layout.coefficient, model, static_cast<std::uint64_t>(k));
    return excitation_figures(layout, on, element, scan, c, options.efficiency_mode, figures, nominal);
  };
  r.trials.resize(static_cast<std::size_t>(std::max(0, options.trials)));
  // Side by side on the network's workers, one thread each, a round of them at a time
  // (each trial's figures are the same bits on any number of threads); else one by one.
  const std::vector<std::unique_ptr<NetworkSolver>> workers = trial_workers(network, options);
  const int round = workers.empty() ? 1 : static_cast<int>(workers.size());
  FigureOptions single = options.figures;
  single.threads = 1;
  if (!workers.empty()) single.quadrature = std::make_shared<const HemisphereQuadrature>(figure_quadrature(layout, single));
  for (int first = 0; first < options.trials; first += round) {
    const int count = std::min(round, options.trials - first);
    if (workers.empty()) {
      r.trials[static_cast<std::size_t>(first)] = trial(network, first, options.figures);
    } else {
      numeric::run_parts(static_cast<std::size_t>(count), count, [&](std::size_t i) {
        r.trials[static_cast<std::size_t>(first) + i] = trial(*workers[i], first + static_cast<int>(i), single);
      });
      for (const auto& w : workers) w->settle();
    }
    if (options.progress) options.progress(static_cast<double>(first + count) / options.trials);
  }
  std::vector<double> sll, directivity, eff, realized, change;
  for (const TrialFigures& t : r.trials) {
    sll.push_back(t.sidelobe_db);
    directivity.push_back(t.directivity_db);
    eff.push_back(t.efficiency);
    realized.push_back(t.realized_gain_db);
    change.push_back(t.realized_gain_db - r.nominal.realized_gain_db);
  }
  r.sidelobe_db = distribution_of(sll);
  r.directivity_db = distribution_of(directivity);
  r.efficiency = distribution_of(eff);
  r.realized_gain_db = distribution_of(realized);
  r.realized_gain_change_db = distribution_of(change);
  return r;
}

}  // namespace array
