/*
 * Tabulates the mutual coupling of element pairs at a few anchor frequencies and interpolates it
 * to other frequencies. The constructor does the costly matrix fills once, keeping for each pair i
 * < j its distance and, per anchor, the coupling with its distance phase removed. For one
 * frequency or an even sweep, column_at then combines the anchors, puts the phase back and writes
 * the upper triangle, which mirror copies below the diagonal. Both tables share the packed order
 * of pair_index and are only read after construction.
 */
#include "coupling/band_interpolation.hpp"

#include <algorithm>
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
  // With a single anchor the product is empty, so its weight stays 1 at every f. The anchors must
  // be distinct, or the division is by zero.
  std::vector<double> w(anchors.size(), 1.0);
  for (std::size_t a = 0; a < anchors.size(); ++a)
    for (std::size_t b = 0; b < anchors.size(); ++b)
      if (a != b) w[a] *= (f - anchors[b]) / (anchors[a] - anchors[b]);
  return w;
}

}  // namespace

std::vector<double> band_anchors(double lo, double hi, int count) {
  // Written as negated comparisons so that a NaN in either limit is refused too.
  if (!(lo > 0.0) || !(hi > lo) || !std::isfinite(hi))
    throw std::invalid_argument("band coupling: the band " + std::to_string(lo) + " to " + std::to_string(hi) +
                                " GHz (a positive lower and a larger upper frequency)");
  if (count < 1 || count > kMaxAnchors)
    throw std::invalid_argument("band coupling: " + std::to_string(count) + " anchors (1 to " +
                                std::to_string(kMaxAnchors) + ")");
  std::vector<double> f(static_cast<std::size_t>(count));
  for (int a = 0; a < count; ++a) {
    // Chebyshev nodes, ascending and strictly inside the band, which curb the interpolation error
    // near its ends. For 1 to 3 GHz and two anchors the nodes are -0.707 and 0.707, giving 1.293
    // and 2.707 GHz.
    const double node = -std::cos((2.0 * a + 1.0) * kPi / (2.0 * count));
    f[static_cast<std::size_t>(a)] = 0.5 * (lo + hi) + 0.5 * (hi - lo) * node;
  }
  // The computed cosine of pi/2 is not exactly zero; this makes the lone anchor the exact
  // midpoint.
  if (count == 1) f[0] = 0.5 * (lo + hi);
  return f;
}

// Needs i < j, both from 0. Column 3 starts at 3 * 2 / 2 = 3, so the pair (1, 3) is at 4.
std::size_t BandCoupling::pair_index(int i, int j) const {
  // Column j's pairs (0..j-1, j) follow those of columns 0..j-1: a column's upper part is
  // contiguous, as in the matrix.
  const std::size_t sj = static_cast<std::size_t>(j);
  return sj * (sj - 1) / 2 + static_cast<std::size_t>(i);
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
        // Multiplying by e^{+jkd} cancels the e^{-jkd} that turns quickly with frequency, leaving
        // a smoother value for a low-degree polynomial to follow. At 1 m that phase turns about 21
        // radians between 1 and 2 GHz.
        reduced[p] = std::complex<float>(std::complex<double>(e.re, e.im) * std::polar(1.0, k * distance_[p]));
      }
    }
    reduced_.push_back(std::move(reduced));
  }
}

// `phase` points at column j's own first pair and holds j entries, indexed by row. Only rows 0 to
// j of the column are written, with a zero diagonal, so columns can be computed in parallel.
void BandCoupling::column_at(int j, const std::vector<double>& w, const std::complex<double>* phase,
                             numeric::ComplexMatrix& y) const {
  const std::size_t first = j > 0 ? pair_index(0, j) : 0;
  std::span<numeric::Complex> column = y.column(j + 1);
  for (int i = 0; i < j; ++i) {
    const std::size_t p = first + static_cast<std::size_t>(i);
    std::complex<double> sum = 0.0;
    for (std::size_t a = 0; a < anchors_.size(); ++a) sum += w[a] * std::complex<double>(reduced_[a][p]);
    const std::complex<double> v = sum * phase[i];
    column[static_cast<std::size_t>(i)] = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
  }
  column[static_cast<std::size_t>(j)] = {0.0f, 0.0f};
}

void BandCoupling::mirror(numeric::ComplexMatrix& y, int threads) const {
  // The lower triangle from the upper one, in tiles that stay in the caches.
  constexpr int kTile = 64;
  const int tiles = (n_ + kTile - 1) / kTile;
  // The upper triangle must be complete first. Each part writes lower entries of its own columns
  // and reads only upper ones, so parts don't interfere. With 130 elements there are three tiles,
  // the last holding two columns.
  numeric::run_parts(static_cast<std::size_t>(tiles), threads, [&](std::size_t t) {
    const int j0 = static_cast<int>(t) * kTile, j1 = std::min(n_, j0 + kTile);
    for (int i0 = j0; i0 < n_; i0 += kTile) {
      const int i1 = std::min(n_, i0 + kTile);
      for (int j = j0; j < j1; ++j)
        for (int i = std::max(i0, j + 1); i < i1; ++i) y(i + 1, j + 1) = y(j + 1, i + 1);
    }
  });
}

void BandCoupling::require_fits(const numeric::ComplexMatrix& y) const {
  // A larger matrix is accepted; only its leading n_ x n_ part is written.
  if (y.ldim() < n_)
    throw std::invalid_argument("band coupling: a matrix of " + std::to_string(y.ldim()) + " rows for " +
                                std::to_string(n_) + " elements");
}

void BandCoupling::mutual_at(double f, numeric::ComplexMatrix& y, int threads) const {
  require_fits(y);
  const std::vector<double> w = lagrange_weights(anchors_, f);
  const double k = wave_number(f);
  numeric::run_parts(static_cast<std::size_t>(n_), threads, [&](std::size_t col) {
    const int j = static_cast<int>(col);
    std::vector<std::complex<double>> phase(static_cast<std::size_t>(j));
    const std::size_t first = j > 0 ? pair_index(0, j) : 0;
    for (std::size_t q = 0; q < phase.size(); ++q) phase[q] = std::polar(1.0, -k * distance_[first + q]);
    column_at(j, w, phase.data(), y);
  });
  mirror(y, threads);
}

void BandCoupling::sweep(double f_first, double f_step, int count, numeric::ComplexMatrix& y,
                         const std::function<void(int, double, const numeric::ComplexMatrix&)>& use,
                         int threads) const {
  require_fits(y);
  // The wave number is proportional to frequency, so a constant step in f turns each pair's phase
  // by a constant angle, and one complex multiplication per step replaces a sine and cosine.
  const double k0 = wave_number(f_first), dk = wave_number(f_step);
  std::vector<std::complex<double>> phase(distance_.size()), turn(distance_.size());
  numeric::run_parts(static_cast<std::size_t>(n_), threads, [&](std::size_t col) {
    const int j = static_cast<int>(col);
    for (int i = 0; i < j; ++i) {
      const std::size_t p = pair_index(i, j);
      phase[p] = std::polar(1.0, -k0 * distance_[p]);
      turn[p] = std::polar(1.0, -dk * distance_[p]);
    }
  });
  for (int s = 0; s < count; ++s) {
    // Computed from s rather than summed, so rounding does not build up in f.
    const double f = f_first + f_step * s;
    const std::vector<double> w = lagrange_weights(anchors_, f);
    numeric::run_parts(static_cast<std::size_t>(n_), threads, [&](std::size_t col) {
      const int j = static_cast<int>(col);
      const std::size_t first = j > 0 ? pair_index(0, j) : 0;
      column_at(j, w, phase.data() + first, y);
      // Turned only after column_at has used it: at step s the phase has had s turns, matching f.
      for (std::size_t p = first; p < first + static_cast<std::size_t>(j); ++p) phase[p] *= turn[p];
    });
    mirror(y, threads);
    // Runs once both triangles are filled. The next step overwrites y, so the callback must copy
    // what it wants to keep.
    use(s, f, y);
  }
}

}  // namespace coupling
