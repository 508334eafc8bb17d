/*
 * Computes eigenvalues by two routes: a dense matrix goes whole to LAPACK, while a matrix known
 * only through a product callback is projected step by step onto a growing orthonormal basis. Each
 * Lanczos step adds a diagonal and an off-diagonal entry to a small tridiagonal matrix. Its
 * eigenvalues and the last entries of its eigenvectors give the current estimates and their
 * residuals, which decide when to stop.
 */
#include "numeric/hermitian_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

extern "C" {
// LAPACK (Fortran calling convention, gfortran's hidden string lengths last).
void zheev_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a, const int* lda, double* w,
            std::complex<double>* work, const int* lwork, double* rwork, int* info, std::size_t, std::size_t);
void dstev_(const char* jobz, const int* n, double* d, double* e, double* z, const int* ldz, double* work, int* info,
            std::size_t);
}

namespace numeric {

std::vector<double> hermitian_eigenvalues(std::vector<ComplexD> a, int n) {
  std::vector<double> w(static_cast<std::size_t>(std::max(n, 1)));
  if (n <= 0) return {};
  const int lda = n;
  // With lwork = -1 the first call only reports the best workspace size in query; the second does
  // the work and overwrites a, which is this function's own copy.
  int info = 0, lwork = -1;
  ComplexD query;
  std::vector<double> rwork(static_cast<std::size_t>(std::max(1, 3 * n - 2)));
  zheev_("N", "L", &n, a.data(), &lda, w.data(), &query, &lwork, rwork.data(), &info, 1, 1);
  lwork = std::max(1, static_cast<int>(query.real()));
  std::vector<ComplexD> work(static_cast<std::size_t>(lwork));
  zheev_("N", "L", &n, a.data(), &lda, w.data(), work.data(), &lwork, rwork.data(), &info, 1, 1);
  if (info != 0) throw std::runtime_error("zheev failed with info " + std::to_string(info));
  return w;
}

namespace {

double norm_of(std::span<const ComplexD> v) {
  double s = 0.0;
  for (const ComplexD& z : v) s += std::norm(z);
  return std::sqrt(s);
}

// Ritz values of the k x k tridiagonal (alpha, beta) and the last entries of their vectors.
void ritz(const std::vector<double>& alpha, const std::vector<double>& beta, std::vector<double>& values,
          std::vector<double>& last) {
  const int k = static_cast<int>(alpha.size());
  values = alpha;
  // beta holds k entries here but only the first k - 1 couple basis vectors; the newest is left
  // for the caller's residuals. dstev overwrites e, hence the copy.
  std::vector<double> e(beta.begin(), beta.begin() + std::max(0, k - 1)), z(static_cast<std::size_t>(k) * k),
      work(static_cast<std::size_t>(std::max(1, 2 * k - 2)));
  int info = 0;
  dstev_("V", &k, values.data(), e.data(), z.data(), &k, work.data(), &info, 1);
  if (info != 0) throw std::runtime_error("dstev failed with info " + std::to_string(info));
  last.resize(static_cast<std::size_t>(k));
  // z is column-major with one eigenvector per column, so this picks the bottom row: for k = 3,
  // entries 2, 5 and 8.
  for (int i = 0; i < k; ++i) last[static_cast<std::size_t>(i)] = z[static_cast<std::size_t>(i) * k + (k - 1)];
}

}  // namespace

ExtremeEigenvalues lanczos_extremes(int n, const std::function<void(std::span<const ComplexD>, std::span<ComplexD>)>& apply,
                                    int max_steps, double tolerance) {
  ExtremeEigenvalues r;
  if (n <= 0) return r;
  const std::size_t nn = static_cast<std::size_t>(n);
  const int steps = std::clamp(max_steps, 1, n);
  std::vector<std::vector<ComplexD>> basis;
  std::vector<ComplexD> v(nn), w(nn);
  for (std::size_t i = 0; i < nn; ++i) v[i] = std::polar(1.0, 0.7 * static_cast<double>(i) + 0.1 * static_cast<double>(i * i % 7));
  const double v0 = norm_of(v);
  for (ComplexD& z : v) z /= v0;
  std::vector<double> alpha, beta, values, last;
  for (int k = 0; k < steps; ++k) {
    basis.push_back(v);
    apply(v, w);
    double a = 0.0;
    // The product of v with A v is real for a Hermitian A, so only the real part is kept.
    for (std::size_t i = 0; i < nn; ++i) a += (std::conj(v[i]) * w[i]).real();
    alpha.push_back(a);
    // Full reorthogonalisation, twice, against every basis vector.
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::vector<ComplexD>& q : basis) {
        ComplexD c = 0.0;
        for (std::size_t i = 0; i < nn; ++i) c += std::conj(q[i]) * w[i];
        for (std::size_t i = 0; i < nn; ++i) w[i] -= c * q[i];
      }
    }
    const double b = norm_of(w);
    beta.push_back(b);
    ritz(alpha, beta, values, last);
    r.steps = k + 1;
    r.smallest = values.front();
    r.largest = values.back();
    // The residual norm of a Ritz pair is the coupling b times the last entry of its tridiagonal
    // vector, so no further product with A is needed.
    r.smallest_residual = std::fabs(b * last.front());
    r.largest_residual = std::fabs(b * last.back());
    const double scale = std::max(std::fabs(r.smallest), std::fabs(r.largest));
    if (b <= 1e-14 * scale) break;  // an invariant subspace: the estimates are exact there
    if (r.smallest_residual <= tolerance * scale && r.largest_residual <= tolerance * scale) break;
    // b is nonzero here, since b = 0 meets the invariant-subspace test above even when scale is 0.
    for (std::size_t i = 0; i < nn; ++i) v[i] = w[i] / b;
  }
  return r;
}

}  // namespace numeric
