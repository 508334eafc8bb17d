/*
 * Builds the windowed half lattice, weights the caller's values on it, and turns them into phased
 * sums for many directions at once. Control runs in a fixed order: within_window lays out the
 * terms row by row, set_values stores one weighted value per term, and phased then reads both
 * without changing them. Phased packs directions into groups of eight lanes and spreads shares of
 * groups over threads, while lane_sums picks the instruction set for the shared loop body.
 */
#include "array/lattice_sum.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "numeric/parallel.hpp"
#include "numeric/vector_units.hpp"

namespace array {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRadiusInEdges = 4.0;  // R = 4 sigma: w(0) = 1 - 8e-9
constexpr double kReachInEdges = 4.0;   // terms to R + 4 sigma: w < 8e-9 beyond
constexpr int kLanes = 8;               // directions evaluated together
// A share is the unit of work given to a thread: up to 16 groups, or 128 directions, which reuse
// one pair of scratch tables.
constexpr std::size_t kGroupsPerShare = 16;

// What the lane loops read.
struct SumView {
  // Pointers into the vectors of a LatticeSum, which must outlive the view. row_begin has rows + 1
  // entries, so the end of the last row can be read like that of the others.
  const int* row_begin;
  const int* m;
  const double* c_re;
  const double* c_im;
  int rows;
  int m_reach;
};

// S of kLanes directions with phases alpha = k u dx, beta = k (u offset + v dy) per lattice
// step. zc, zs: scratch of (2 m_reach + 1) kLanes values.
inline void lane_sums_body(const SumView& s, const double* alpha, const double* beta, double* zc, double* zs,
                           double* out_re, double* out_im) {
  const int r = s.m_reach;
  for (int m = -r; m <= r; ++m) {
    double* c = zc + static_cast<std::size_t>(m + r) * kLanes;
    double* sn = zs + static_cast<std::size_t>(m + r) * kLanes;
    // The column phases do not depend on the row, so they are tabulated once for the whole
    // lattice. Negative m sits at the front: index m + r runs from 0 to 2r.
    for (int l = 0; l < kLanes; ++l) c[l] = std::cos(m * alpha[l]), sn[l] = std::sin(m * alpha[l]);
  }
  double sr[kLanes] = {}, si[kLanes] = {};
  for (int n = 0; n < s.rows; ++n) {
    double ar[kLanes] = {}, ai[kLanes] = {}, br[kLanes] = {}, bi[kLanes] = {};
    const int t0 = s.row_begin[n], t1 = s.row_begin[n + 1];
    // An empty row must be skipped before the table pointers are set: t0 then belongs to a later
    // row or lies past the last term.
    if (t0 == t1) continue;
    const double* zcm = zc + static_cast<std::size_t>(s.m[t0] + r) * kLanes;
    const double* zsm = zs + static_cast<std::size_t>(s.m[t0] + r) * kLanes;
    // The m of a row are consecutive, so stepping the table pointers by one block of lanes follows
    // m without reading it for each term.
    for (int t = t0; t < t1; ++t, zcm += kLanes, zsm += kLanes) {
      const double cr = s.c_re[t], ci = s.c_im[t];
      for (int l = 0; l < kLanes; ++l) {
        ar[l] += cr * zcm[l];
        ai[l] += ci * zcm[l];
        br[l] += cr * zsm[l];
        bi[l] += ci * zsm[l];
      }
    }
    // sum of c cos(m alpha + n beta) = A cos(n beta) - B sin(n beta)
    for (int l = 0; l < kLanes; ++l) {
      // The row phase is applied once to the finished column sums. The real and imaginary parts of
      // c stay apart because the paired terms d and -d leave a real cosine as their factor.
      const double cn = std::cos(n * beta[l]), snb = std::sin(n * beta[l]);
      sr[l] += ar[l] * cn - br[l] * snb;
      si[l] += ai[l] * cn - bi[l] * snb;
    }
  }
  for (int l = 0; l < kLanes; ++l) out_re[l] = sr[l], out_im[l] = si[l];
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same body built with AVX-512 instructions allowed. It must run on a processor that has them,
// hence the choice by `units` in lane_sums.
__attribute__((target("avx512f"))) void lane_sums_avx512(const SumView& s, const double* a, const double* b, double* zc,
                                                         double* zs, double* re, double* im) {
  lane_sums_body(s, a, b, zc, zs, re, im);
}
__attribute__((target("avx2"))) void lane_sums_avx2(const SumView& s, const double* a, const double* b, double* zc,
                                                    double* zs, double* re, double* im) {
  lane_sums_body(s, a, b, zc, zs, re, im);
}
#endif
void lane_sums_baseline(const SumView& s, const double* a, const double* b, double* zc, double* zs, double* re,
                        double* im) {
  lane_sums_body(s, a, b, zc, zs, re, im);
}

void lane_sums(numeric::VectorUnits units, const SumView& s, const double* a, const double* b, double* zc, double* zs,
               double* re, double* im) {
  switch (units) {
#if defined(__x86_64__) && defined(__GNUC__)
    case numeric::VectorUnits::avx512: return lane_sums_avx512(s, a, b, zc, zs, re, im);
    case numeric::VectorUnits::avx2: return lane_sums_avx2(s, a, b, zc, zs, re, im);
#endif
    // Takes the remaining values of `units`, and all of them on builds without the x86-64
    // variants.
    default: return lane_sums_baseline(s, a, b, zc, zs, re, im);
  }
}

}  // namespace

LatticeSum LatticeSum::within_window(const PlanarLattice& lattice, double wavelength_m, const LatticeWindow& window) {
  // The comparisons are written negated so that a NaN spacing is refused too.
  if (!(lattice.dx > 0.0) || !(lattice.dy > 0.0) || !std::isfinite(lattice.offset)) {
    throw std::invalid_argument("Lattice spacings must be positive (dx " + std::to_string(lattice.dx) + ", dy " +
                                std::to_string(lattice.dy) + " m)");
  }
  if (!(window.edge_wavelengths >= 1.0) || !(window.edge_wavelengths <= 64.0)) {
    throw std::invalid_argument("The lattice sum's window edge must be 1 to 64 wavelengths, not " +
                                std::to_string(window.edge_wavelengths));
  }
  LatticeSum s;
  s.lattice_ = lattice;
  s.k_ = kTwoPi / wavelength_m;
  s.sigma_ = window.edge_wavelengths * wavelength_m;
  s.radius_ = kRadiusInEdges * s.sigma_;
  const double reach = s.radius_ + kReachInEdges * s.sigma_;
  // The extra one counts row 0. With sigma of 8 wavelengths the reach is 64, so rows half a
  // wavelength apart give 128 + 1 = 129 rows.
  const int rows = static_cast<int>(std::floor(reach / lattice.dy)) + 1;
  s.row_begin_.push_back(0);
  for (int n = 0; n < rows; ++n) {
    const double y = n * lattice.dy;
    // Half the chord that row n cuts from the disk of the reach. The clamp keeps rounding in the
    // outermost row from putting a negative number under the root.
    const double half = std::sqrt(std::max(0.0, reach * reach - y * y));
    // m a1 + n a2 has x = m dx + n offset: the m whose x lies within -half .. half.
    const int m_lo = n == 0 ? 1 : static_cast<int>(std::ceil((-half - n * lattice.offset) / lattice.dx));
    // With dx = 1, offset = 0.5, n = 1 and half = 2.2, m runs from ceil(-2.7) = -2 to floor(1.7) =
    // 1, so x runs from -1.5 to 1.5. If m_hi falls below m_lo the row stays empty.
    const int m_hi = static_cast<int>(std::floor((half - n * lattice.offset) / lattice.dx));
    for (int m = m_lo; m <= m_hi; ++m) {
      s.dx_.push_back(static_cast<float>(m * lattice.dx + n * lattice.offset));
      s.dy_.push_back(static_cast<float>(y));
      s.m_.push_back(m);
      s.n_.push_back(n);
      // A nonzero offset shifts the range of m from row to row, so the largest |m| is gathered
      // over all the rows; it sizes the cosine and sine tables.
      s.m_reach_ = std::max(s.m_reach_, std::abs(m));
    }
    s.row_begin_.push_back(static_cast<int>(s.dx_.size()));
  }
  return s;
}

// Falls smoothly through 0.5 at the radius: about 0.92 one sigma inside it and 0.08 one sigma
// outside.
double LatticeSum::weight(double r) const { return 0.5 * std::erfc((r - radius_) / sigma_); }

void LatticeSum::set_values(std::span<const numeric::Complex> f) {
  if (f.size() != dx_.size()) throw std::invalid_argument("Lattice sum: one value per term is needed");
  c_re_.resize(f.size());
  c_im_.resize(f.size());
  for (std::size_t t = 0; t < f.size(); ++t) {
    // The position is formed again from the indices in double precision, since dx_ and dy_ hold it
    // rounded to float.
    const double x = m_[t] * lattice_.dx + n_[t] * lattice_.offset, y = n_[t] * lattice_.dy;
    const double w = 2.0 * weight(std::hypot(x, y));
    c_re_[t] = w * f[t].re;
    c_im_[t] = w * f[t].im;
  }
}

std::vector<std::complex<double>> LatticeSum::phased(std::span<const double> u, std::span<const double> v,
                                                     int threads) const {
  if (u.size() != v.size()) throw std::invalid_argument("Lattice sum: as many u as v values are needed");
  // set_values has to come first: until then the coefficient arrays do not match the terms and the
  // lane loops would read past their end.
  if (c_re_.size() != dx_.size()) throw std::logic_error("Lattice sum: values not set");
  const std::size_t count = u.size();
  std::vector<std::complex<double>> out(count);
  const SumView view{row_begin_.data(), m_.data(), c_re_.data(), c_im_.data(),
                     static_cast<int>(row_begin_.size()) - 1, m_reach_};
  const numeric::VectorUnits units = numeric::best_vector_units();
  // Both counts round up. For 130 directions there are 17 groups and 2 shares; the second share
  // holds group 16, whose first two lanes are directions 128 and 129.
  const std::size_t groups = (count + kLanes - 1) / kLanes;
  const std::size_t shares = (groups + kGroupsPerShare - 1) / kGroupsPerShare;
  const std::size_t table = static_cast<std::size_t>(2 * m_reach_ + 1) * kLanes;
  numeric::run_parts(shares, threads, [&](std::size_t share) {
    // The scratch belongs to the share, so shares running at the same time do not overwrite each
    // other's tables.
    std::vector<double> zc(table), zs(table);
    const std::size_t g_end = std::min(groups, (share + 1) * kGroupsPerShare);
    for (std::size_t g = share * kGroupsPerShare; g < g_end; ++g) {
      alignas(64) double alpha[kLanes], beta[kLanes], re[kLanes], im[kLanes];
      for (int l = 0; l < kLanes; ++l) {
        // Lanes beyond the last direction repeat it; their results are dropped.
        const std::size_t i = std::min(g * kLanes + static_cast<std::size_t>(l), count - 1);
        alpha[l] = k_ * u[i] * lattice_.dx;
        // A step along a2 moves by offset in x as well as dy in y, so the offset enters beta; m
        // alpha + n beta is then the full phase of term (m, n).
        beta[l] = k_ * (u[i] * lattice_.offset + v[i] * lattice_.dy);
      }
      lane_sums(units, view, alpha, beta, zc.data(), zs.data(), re, im);
      for (int l = 0; l < kLanes; ++l) {
        const std::size_t i = g * kLanes + static_cast<std::size_t>(l);
        // Each direction belongs to one lane of one group, so threads write separate elements of
        // `out` and need no lock.
        if (i < count) out[i] = {re[l], im[l]};
      }
    }
  });
  return out;
}

}  // namespace array
