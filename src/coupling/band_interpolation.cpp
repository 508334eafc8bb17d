#include "coupling/band_interpolation.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "numeric/parallel.hpp"

namespace coupling {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kMaxAnchors = 16;

// The wave number in double precision (radians per metre, f in GHz, c in m/ns).
double wave_number(double f_ghz) { return 2.0 * kPi * f_ghz / 0.299792458; }

// The Lagrange weights of the anchors at f.
std::vector<double> lagrange_weights(const std::vector<double>& anchors, double f) {
  std::vector<double> w(anchors.size(), 1.0);
  for (std::size_t a = 0; a < anchors.size(); ++a)
    for (std::size_t b = 0; b < anchors.size(); ++b)
      if (a != b) w[a] *= (f - anchors[b]) / (anchors[a] - anchors[b]);
  return w;
}

}  // namespace

std::vector<double> band_anchors(double lo, double hi, int count) {
  if (!(lo > 0.0) || !(hi > lo) || !std::isfinite(hi))
    throw std::invalid_argument("band coupling: the band " + std::to_string(lo) + " to " + std::to_string(hi) +
                                " GHz (a positive lower and a larger upper frequency)");
  if (count < 1 || count > kMaxAnchors)
    throw std::invalid_argument("band coupling: " + std::to_string(count) + " anchors (1 to " +
                                std::to_string(kMaxAnchors) + ")");
  std::vector<double> f(static_cast<std::size_t>(count));
  for (int a = 0; a < count; ++a) {
    const double node = -std::cos((2.0 * a + 1.0) * kPi / (2.0 * count));
    f[static_cast<std::size_t>(a)] = 0.5 * (lo + hi) + 0.5 * (hi - lo) * node;
  }
  if (count == 1) f[0] = 0.5 * (lo + hi);
  return f;
}

std::size_t BandCoupling::pair_index(int i, int j) const {
  // Row i's pairs (i, i+1..n-1) follow those of rows 0..i-1.
  const std::size_t si = static_cast<std::size_t>(i), sn = static_cast<std::size_t>(n_);
  return si * (2 * sn - si - 1) / 2 + static_cast<std::size_t>(j - i - 1);
}

BandCoupling::BandCoupling(const EdgeModel& model, std::span<const float> x, std::span<const float> y, double lo,
                           double hi, int anchors, const FillOptions& options)
    : n_(static_cast<int>(x.size())), anchors_(band_anchors(lo, hi, anchors)) {
  const std::size_t pairs = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_ > 0 ? n_ - 1 : 0) / 2;
  distance_.resize(pairs);
  for (int i = 0; i < n_; ++i)
    for (int j = i + 1; j < n_; ++j)
      distance_[pair_index(i, j)] = std::hypot(static_cast<double>(x[static_cast<std::size_t>(j)]) - x[static_cast<std::size_t>(i)],
                                               static_cast<double>(y[static_cast<std::size_t>(j)]) - y[static_cast<std::size_t>(i)]);
  numeric::ComplexMatrix fill(std::max(n_, 1));
  for (const double fa : anchors_) {
    fill_mutual_siemens(fill, model, static_cast<float>(fa), x, y, options);
    const double k = wave_number(fa);
    std::vector<std::complex<float>> reduced(pairs);
    for (int i = 0; i < n_; ++i) {
      for (int j = i + 1; j < n_; ++j) {
        const std::size_t p = pair_index(i, j);
        const numeric::Complex e = fill(i + 1, j + 1);
        reduced[p] = std::complex<float>(std::complex<double>(e.re, e.im) * std::polar(1.0, k * distance_[p]));
      }
    }
    reduced_.push_back(std::move(reduced));
  }
}

void BandCoupling::mutual_at(double f, numeric::ComplexMatrix& y, int threads) const {
  if (y.ldim() < n_) throw std::invalid_argument("band coupling: a matrix of " + std::to_string(y.ldim()) + " rows for " + std::to_string(n_) + " elements");
  const std::vector<double> w = lagrange_weights(anchors_, f);
  const double k = wave_number(f);
  numeric::run_parts(static_cast<std::size_t>(n_), threads, [&](std::size_t row) {
    const int i = static_cast<int>(row);
    y(i + 1, i + 1) = {0.0f, 0.0f};
    for (int j = i + 1; j < n_; ++j) {
      const std::size_t p = pair_index(i, j);
      std::complex<double> sum = 0.0;
      for (std::size_t a = 0; a < anchors_.size(); ++a) sum += w[a] * std::complex<double>(reduced_[a][p]);
      const std::complex<double> v = sum * std::polar(1.0, -k * distance_[p]);
      y(i + 1, j + 1) = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
    }
  });
  // The lower triangle mirrors the upper one, as the fill's does (after every row is done).
  for (int j = 1; j <= n_; ++j)
    for (int i = j + 1; i <= n_; ++i) y(i, j) = y(j, i);
}

}  // namespace coupling
