#include "compressed/recompression.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <utility>
#include <vector>

namespace compressed {
namespace {

using CD = std::complex<double>;

// The Householder QR of a rows x k matrix (column by column), in place: reflector j,
// I - 2 h h^H with h of unit norm and zero above row j, is kept in column j from row j
// down (the matrix itself is not needed again), and R, k x k upper triangular, apart.
struct Householder {
  int rows = 0, k = 0;
  std::vector<CD> a;             // the reflectors, rows x k
  std::vector<bool> reflects;    // column j holds a reflector (false: its column was zero)
  std::vector<CD> r;             // k x k, column by column

  Householder(std::vector<CD> a_, int rows_, int k_)
      : rows(rows_), k(k_), a(std::move(a_)), reflects(static_cast<std::size_t>(k_)), r(static_cast<std::size_t>(k_ * k_)) {
    const auto m = static_cast<std::size_t>(rows);
    for (int j = 0; j < k; ++j) {
      CD* x = col(j);
      double norm2 = 0.0;
      for (std::size_t i = static_cast<std::size_t>(j); i < m; ++i) norm2 += std::norm(x[i]);
      for (int i = 0; i < j; ++i) r[static_cast<std::size_t>(j * k + i)] = x[i];
      const CD phase = x[j] == 0.0 ? CD{1.0} : x[j] / std::abs(x[j]);
      const CD alpha = -phase * std::sqrt(norm2);  // x is taken to alpha e_j
      const CD xj = x[j];
      x[j] -= alpha;
      double h2 = 0.0;
      for (std::size_t i = static_cast<std::size_t>(j); i < m; ++i) h2 += std::norm(x[i]);
      reflects[static_cast<std::size_t>(j)] = h2 > 0.0;
      r[static_cast<std::size_t>(j * k + j)] = h2 > 0.0 ? alpha : xj;
      if (h2 == 0.0) continue;
      const double s = 1.0 / std::sqrt(h2);
      for (std::size_t i = static_cast<std::size_t>(j); i < m; ++i) x[i] *= s;
      for (int c = j + 1; c < k; ++c) reflect(j, col(c));
    }
  }

  CD* col(int j) { return a.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(rows); }
  const CD* col(int j) const { return a.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(rows); }

  // y (rows entries) <- (I - 2 h_j h_j^H) y.
  void reflect(int j, CD* y) const {
    const CD* h = col(j);
    CD s{};
    for (std::size_t i = static_cast<std::size_t>(j); i < static_cast<std::size_t>(rows); ++i) s += std::conj(h[i]) * y[i];
    s *= 2.0;
    for (std::size_t i = static_cast<std::size_t>(j); i < static_cast<std::size_t>(rows); ++i) y[i] -= s * h[i];
  }

  // Q c for a column c of `rows` entries, Q = H_0 H_1 ... H_{k-1}.
  void apply_q(CD* c) const {
    for (int j = k; j-- > 0;)
      if (reflects[static_cast<std::size_t>(j)]) reflect(j, c);
  }
};

// The singular values of the k x k matrix m (column by column, destroyed) by one-sided
// Jacobi rotations: m V = U Sigma. Returns sigma and fills u, w (= V), both k x k, in the
// order of decreasing sigma.
std::vector<double> jacobi_svd(std::vector<CD> m, int k, std::vector<CD>& u, std::vector<CD>& w) {
  const auto uk = static_cast<std::size_t>(k);
  std::vector<CD> vv(uk * uk);
  for (std::size_t i = 0; i < uk; ++i) vv[i * uk + i] = 1.0;
  const auto col = [&](std::vector<CD>& a, std::size_t j) { return a.data() + j * uk; };
  for (int sweep = 0; sweep < 60; ++sweep) {
    bool rotated = false;
    for (std::size_t p = 0; p + 1 < uk; ++p)
      for (std::size_t q = p + 1; q < uk; ++q) {
        CD* mp = col(m, p);
        CD* mq = col(m, q);
        double a = 0.0, b = 0.0;
        CD c{};
        for (std::size_t i = 0; i < uk; ++i) a += std::norm(mp[i]), b += std::norm(mq[i]), c += std::conj(mp[i]) * mq[i];
        const double ac = std::abs(c);
        if (ac == 0.0 || ac <= 1e-15 * std::sqrt(a * b)) continue;
        rotated = true;
        const CD e = std::conj(c) / ac;  // m_q e has a real inner product with m_p
        const double zeta = (b - a) / (2.0 * ac);
        const double t = (zeta >= 0.0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double cs = 1.0 / std::sqrt(1.0 + t * t), sn = cs * t;
        for (std::vector<CD>* x : {&m, &vv}) {
          CD* xp = col(*x, p);
          CD* xq = col(*x, q);
          for (std::size_t i = 0; i < uk; ++i) {
            const CD xpi = xp[i], xqi = xq[i] * e;
            xp[i] = cs * xpi - sn * xqi;
            xq[i] = sn * xpi + cs * xqi;
          }
        }
      }
    if (!rotated) break;
  }
  std::vector<double> sigma(uk);
  for (std::size_t j = 0; j < uk; ++j) {
    double s = 0.0;
    for (std::size_t i = 0; i < uk; ++i) s += std::norm(m[j * uk + i]);
    sigma[j] = std::sqrt(s);
  }
  std::vector<std::size_t> by(uk);
  std::iota(by.begin(), by.end(), std::size_t{0});
  std::stable_sort(by.begin(), by.end(), [&](std::size_t x, std::size_t y) { return sigma[x] > sigma[y]; });
  u.assign(uk * uk, CD{});
  w.assign(uk * uk, CD{});
  std::vector<double> sorted(uk);
  for (std::size_t j = 0; j < uk; ++j) {
    const std::size_t from = by[j];
    sorted[j] = sigma[from];
    for (std::size_t i = 0; i < uk; ++i) {
      u[j * uk + i] = sigma[from] > 0.0 ? m[from * uk + i] / sigma[from] : CD{};
      w[j * uk + i] = vv[from * uk + i];
    }
  }
  return sorted;
}

std::vector<CD> widened(const std::vector<numeric::Complex>& a) {
  std::vector<CD> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = {a[i].re, a[i].im};
  return out;
}

}  // namespace

double recompress(LowRankBlock& b, double discard) {
  const int m = b.rows, n = b.cols, k = b.rank;
  if (k < 2 || m < k || n < k) return 0.0;
  const Householder qu(widened(b.u), m, k), qv(widened(b.v), n, k);
  // The core Ru Rv^T, k x k.
  const auto uk = static_cast<std::size_t>(k);
  std::vector<CD> core(uk * uk);
  for (std::size_t j = 0; j < uk; ++j)
    for (std::size_t i = 0; i < uk; ++i) {
      CD s{};
      for (std::size_t l = std::max(i, j); l < uk; ++l) s += qu.r[l * uk + i] * qv.r[l * uk + j];
      core[j * uk + i] = s;
    }
  std::vector<CD> w, z;
  const std::vector<double> sigma = jacobi_svd(core, k, w, z);
  // The least rank r whose dropped tail sum_{i >= r} sigma_i^2 stays within discard^2.
  int r = k;
  double tail2 = 0.0;
  while (r > 1 && tail2 + sigma[static_cast<std::size_t>(r - 1)] * sigma[static_cast<std::size_t>(r - 1)] <= discard * discard) {
    tail2 += sigma[static_cast<std::size_t>(r - 1)] * sigma[static_cast<std::size_t>(r - 1)];
    --r;
  }
  if (r == k) return 0.0;
  // core = W Sigma Z^H, so B = Qu W Sigma Z^H Qv^T: U' = Qu [W_r Sigma_r; 0], V' = Qv [conj(Z_r); 0].
  const auto um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n), ur = static_cast<std::size_t>(r);
  b.u.resize(um * ur);
  b.v.resize(un * ur);
  std::vector<CD> cu(um), cv(un);
  for (std::size_t c = 0; c < ur; ++c) {
    std::fill(cu.begin(), cu.end(), CD{});
    std::fill(cv.begin(), cv.end(), CD{});
    for (std::size_t i = 0; i < uk; ++i) {
      cu[i] = w[c * uk + i] * sigma[c];
      cv[i] = std::conj(z[c * uk + i]);
    }
    qu.apply_q(cu.data());
    qv.apply_q(cv.data());
    for (std::size_t i = 0; i < um; ++i) b.u[c * um + i] = {static_cast<float>(cu[i].real()), static_cast<float>(cu[i].imag())};
    for (std::size_t i = 0; i < un; ++i) b.v[c * un + i] = {static_cast<float>(cv[i].real()), static_cast<float>(cv[i].imag())};
  }
  // The factors' storage given back: the cross approximation grew it term by term.
  b.u.shrink_to_fit();
  b.v.shrink_to_fit();
  b.rank = r;
  double total2 = 0.0;
  for (double s : sigma) total2 += s * s;
  b.norm = std::sqrt(total2);
  const double dropped = std::sqrt(tail2);
  b.error = std::hypot(b.error, dropped);
  return dropped;
}

}  // namespace compressed
