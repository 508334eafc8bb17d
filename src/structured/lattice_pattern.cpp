/*
 * Evaluates the array sum of currents on a lattice by Gaussian gridding and multiplies it into the
 * element field. Building a LatticeSpectrum does the work that depends on no direction: the
 * currents are scaled mode by mode, laid on a zeroed, oversampled grid and transformed once. After
 * that sum() only reads the grid, blending the points around a direction's two lattice phases.
 * array_sums shares those reads among threads, and lattice_pattern turns the sums into dB and
 * degrees.
 */
#include "structured/lattice_pattern.hpp"

#include <cmath>
#include <complex>

#include "numeric/blocking.hpp"
#include "numeric/parallel.hpp"
#include "pattern/far_field.hpp"
#include "pattern/polarisation.hpp"
#include "structured/fft_grid.hpp"

namespace structured {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kHalfWidth = 7;  // grid points each side of a direction: gridding error ~ e^(-0.75 pi 7)

// One axis of the gridding: n sites (modes s - shift, shift = n/2), m grid points, the
// Gaussian e^{-d^2 / (4 tau)} of the spreading.
struct Axis {
  int n = 1, shift = 0, m = 1;
  double tau = 0.0;

  // Centring the modes keeps |q| <= n/2 and so the deconvolution factor small: with n = 8 and m =
  // 16, tau is 0.115 and exp(tau q^2) is at most 6.3, where an uncentred q = 7 would give about
  // 270.
  explicit Axis(int sites) : n(sites), shift(sites / 2), m(sites > 1 ? fft_friendly_size(2 * sites) : 1) {
    const double r = static_cast<double>(m) / n;
    tau = kPi * kHalfWidth / (double(n) * n * r * (r - 0.5));
  }
  // 1 / (Fourier coefficient of the periodic Gaussian) for mode q.
  double deconvolution(int q) const { return n > 1 ? std::sqrt(kPi / tau) * std::exp(tau * double(q) * q) : 1.0; }
  // The grid points nearest angle a and their weights (grid value / m times Gaussian).
  int nearest(double a, int* point, double* weight) const {
    // An axis of one site has only mode 0, so its series is constant and one point of weight 1 is
    // exact.
    if (m == 1) {
      point[0] = 0, weight[0] = 1.0;
      return 1;
    }
    const double step = 2.0 * kPi / m;
    const long m0 = std::lround(a / step);
    for (int j = -kHalfWidth; j <= kHalfWidth; ++j) {
      const double d = a - double(m0 + j) * step;
      // The angle is not reduced to one period, so the index is wrapped while d keeps the
      // unwrapped one: with m = 16 and a = -0.5, m0 is -1 and j = -7 gives -8, stored as point 8.
      // If m is below 15, points repeat, each time with the weight of another period.
      long p = (m0 + j) % m;
      if (p < 0) p += m;
      point[j + kHalfWidth] = static_cast<int>(p);
      weight[j + kHalfWidth] = std::exp(-d * d / (4.0 * tau)) / m;
    }
    return 2 * kHalfWidth + 1;
  }
};

}  // namespace

struct LatticeSpectrum::Grid {
  const LatticeSites& lattice;
  double k;
  // The axes must stay declared before the grid, whose constructor arguments are their m.
  Axis ax1, ax2;
  FftGrid grid;
  Grid(const LatticeSites& l, double wave_number, int threads)
      : lattice(l), k(wave_number), ax1(l.extent1), ax2(l.extent2), grid(ax1.m, ax2.m, threads) {}
};

LatticeSpectrum::LatticeSpectrum(const LatticeSites& l, std::span<const numeric::Complex> x, double k, int threads)
    : grid_(std::make_unique<Grid>(l, k, threads)) {
  const Axis& ax1 = grid_->ax1;
  const Axis& ax2 = grid_->ax2;
  grid_->grid.clear();
  std::complex<float>* g = grid_->grid.data();
  for (std::size_t e = 0; e < x.size(); ++e) {
    const int s = static_cast<int>(l.site[e] % l.extent1) - ax1.shift, t = static_cast<int>(l.site[e] / l.extent1) - ax2.shift;
    const double f = ax1.deconvolution(s) * ax2.deconvolution(t);
    // Negative modes go to the upper end of each axis: for 5 x 3 sites on a 10 x 6 grid, site 0 is
    // mode (-2, -1) and lands at 8 + 10 * 5 = 58.
    const std::size_t at = static_cast<std::size_t>((s + ax1.m) % ax1.m) + static_cast<std::size_t>(ax1.m) * static_cast<std::size_t>((t + ax2.m) % ax2.m);
    // Plain assignment suffices because no two elements share a site; empty sites keep the zero
    // from clear().
    g[at] = {static_cast<float>(x[e].re * f), static_cast<float>(x[e].im * f)};
  }
  grid_->grid.backward();  // h at the grid angles: sum of c e^{+j q a}
}

// Defined here, where Grid is complete, as unique_ptr needs to delete it.
LatticeSpectrum::~LatticeSpectrum() = default;

numeric::Complex LatticeSpectrum::sum(double u, double v) const {
  const LatticeSites& l = grid_->lattice;
  const Axis& ax1 = grid_->ax1;
  const Axis& ax2 = grid_->ax2;
  const double k = grid_->k;
  const std::complex<float>* g = grid_->grid.data();
  int p1[2 * kHalfWidth + 1], p2[2 * kHalfWidth + 1];
  double w1[2 * kHalfWidth + 1], w2[2 * kHalfWidth + 1];
  const double a = k * (u * l.a1[0] + v * l.a1[1]), b = k * (u * l.a2[0] + v * l.a2[1]);
  const int c1 = ax1.nearest(a, p1, w1), c2 = ax2.nearest(b, p2, w2);
  std::complex<double> sum = 0.0;
  for (int j2 = 0; j2 < c2; ++j2) {
    std::complex<double> row = 0.0;
    const std::complex<float>* column = g + static_cast<std::size_t>(ax1.m) * static_cast<std::size_t>(p2[j2]);
    for (int j1 = 0; j1 < c1; ++j1) row += w1[j1] * std::complex<double>(column[p1[j1]]);
    sum += w2[j2] * row;
  }
  // Back from the centred modes, and the phase of the lattice's origin.
  const double phase = ax1.shift * a + ax2.shift * b + k * (u * l.origin[0] + v * l.origin[1]);
  sum *= std::polar(1.0, phase);
  return {static_cast<float>(sum.real()), static_cast<float>(sum.imag())};
}

std::vector<numeric::Complex> array_sums(const LatticeSites& l, std::span<const numeric::Complex> x, double k,
                                         std::span<const pattern::Direction> directions, int threads) {
  const LatticeSpectrum spectrum(l, x, k, threads);
  std::vector<numeric::Complex> sums(directions.size());
  constexpr std::size_t kShare = 256;
  // Rounded up, so 1000 directions make 4 parts, the last holding 232; parts write disjoint
  // entries of sums.
  numeric::run_parts((directions.size() + kShare - 1) / kShare, threads, [&](std::size_t part) {
    for (std::size_t d = part * kShare; d < std::min(directions.size(), (part + 1) * kShare); ++d)
      sums[d] = spectrum.sum(directions[d].u, directions[d].v);
  });
  return sums;
}

void lattice_pattern(const files::CurrentModel& model, const LatticeSites& lattice, std::span<const numeric::Complex> x,
                     int code, std::span<const pattern::Direction> directions, std::span<float> db,
                     std::span<float> degrees, int threads) {
  const std::vector<numeric::Complex> s = array_sums(lattice, x, model.k, directions, threads);
  numeric::run_parts(directions.size(), threads, [&](std::size_t d) {
    const pattern::Direction& dir = directions[d];
    if (!dir.visible) {
      db[d] = -240.0f, degrees[d] = 0.0f;
      return;
    }
    pattern::FarField e = pattern::FFPATR(model, {0.0f, 0.0f, 0.0f}, numeric::BLOCKN, 0.0f, dir.theta, dir.phi);
    // Both components take the same complex factor, so the array sum leaves their ratio, and hence
    // the polarisation, unchanged.
    e.eth = (e.eth * s[d]) * pattern::kArrayFieldScale;
    e.eph = (e.eph * s[d]) * pattern::kArrayFieldScale;
    pattern::PMAGC(pattern::OUTCC(code, e.eth, e.eph), db[d], degrees[d]);
  });
}

}  // namespace structured
