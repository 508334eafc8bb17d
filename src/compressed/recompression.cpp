#include "compressed/recompression.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
// LAPACK (Fortran calling convention, gfortran's hidden string lengths last).
void zgeqrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, std::complex<double>* tau,
             std::complex<double>* work, const int* lwork, int* info);
void zunmqr_(const char* side, const char* trans, const int* m, const int* n, const int* k,
             const std::complex<double>* a, const int* lda, const std::complex<double>* tau, std::complex<double>* c,
             const int* ldc, std::complex<double>* work, const int* lwork, int* info, std::size_t, std::size_t);
void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, std::complex<double>* a, const int* lda,
             double* s, std::complex<double>* u, const int* ldu, std::complex<double>* vt, const int* ldvt,
             std::complex<double>* work, const int* lwork, double* rwork, int* info, std::size_t, std::size_t);
}

namespace compressed {
namespace {

using CD = std::complex<double>;

void check(int info, const char* routine) {
  if (info != 0) throw std::runtime_error(std::string(routine) + " failed with info " + std::to_string(info));
}

// The Householder QR of a (rows x k, column by column) in place, with its reflectors' tau.
std::vector<CD> householder_qr(std::vector<CD>& a, int rows, int k) {
  std::vector<CD> tau(static_cast<std::size_t>(k));
  int info = 0, lwork = -1;
  CD query;
  zgeqrf_(&rows, &k, a.data(), &rows, tau.data(), &query, &lwork, &info);
  lwork = std::max(1, static_cast<int>(query.real()));
  std::vector<CD> work(static_cast<std::size_t>(lwork));
  zgeqrf_(&rows, &k, a.data(), &rows, tau.data(), work.data(), &lwork, &info);
  check(info, "zgeqrf");
  return tau;
}

// Q c for the Q of householder_qr (c rows x cols, column by column).
void apply_q(const std::vector<CD>& qr, const std::vector<CD>& tau, int rows, int k, std::vector<CD>& c, int cols) {
  int info = 0, lwork = -1;
  CD query;
  zunmqr_("L", "N", &rows, &cols, &k, qr.data(), &rows, tau.data(), c.data(), &rows, &query, &lwork, &info, 1, 1);
  lwork = std::max(1, static_cast<int>(query.real()));
  std::vector<CD> work(static_cast<std::size_t>(lwork));
  zunmqr_("L", "N", &rows, &cols, &k, qr.data(), &rows, tau.data(), c.data(), &rows, work.data(), &lwork, &info, 1, 1);
  check(info, "zunmqr");
}

std::vector<CD> widened(const std::vector<numeric::Complex>& a) {
  std::vector<CD> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = {a[i].re, a[i].im};
  return out;
}

// R (k x k upper triangle) of a QR factor held in `qr` with `rows` rows.
CD r_entry(const std::vector<CD>& qr, int rows, int i, int j) {
  return i <= j ? qr[static_cast<std::size_t>(j) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(i)] : CD{};
}

}  // namespace

double recompress(LowRankBlock& b, double discard) {
  const int m = b.rows, n = b.cols, k = b.rank;
  if (k < 2 || m < k || n < k) return 0.0;
  std::vector<CD> qu = widened(b.u), qv = widened(b.v);
  const std::vector<CD> tau_u = householder_qr(qu, m, k), tau_v = householder_qr(qv, n, k);
  // The core Ru Rv^T, k x k.
  const auto uk = static_cast<std::size_t>(k);
  std::vector<CD> core(uk * uk);
  for (int j = 0; j < k; ++j)
    for (int i = 0; i < k; ++i) {
      CD s{};
      for (int l = std::max(i, j); l < k; ++l) s += r_entry(qu, m, i, l) * r_entry(qv, n, j, l);
      core[static_cast<std::size_t>(j) * uk + static_cast<std::size_t>(i)] = s;
    }
  std::vector<double> sigma(uk), rwork(5 * uk);
  std::vector<CD> w(uk * uk), zh(uk * uk);
  int info = 0, lwork = -1;
  CD query;
  zgesvd_("A", "A", &k, &k, core.data(), &k, sigma.data(), w.data(), &k, zh.data(), &k, &query, &lwork, rwork.data(),
          &info, 1, 1);
  lwork = std::max(1, static_cast<int>(query.real()));
  std::vector<CD> work(static_cast<std::size_t>(lwork));
  zgesvd_("A", "A", &k, &k, core.data(), &k, sigma.data(), w.data(), &k, zh.data(), &k, work.data(), &lwork,
          rwork.data(), &info, 1, 1);
  check(info, "zgesvd");
  // The least rank r whose dropped tail sum_{i >= r} sigma_i^2 stays within discard^2.
  int r = k;
  double tail2 = 0.0;
  while (r > 1 && tail2 + sigma[static_cast<std::size_t>(r - 1)] * sigma[static_cast<std::size_t>(r - 1)] <= discard * discard) {
    tail2 += sigma[static_cast<std::size_t>(r - 1)] * sigma[static_cast<std::size_t>(r - 1)];
    --r;
  }
  if (r == k) return 0.0;
  // U' = Qu [W_r Sigma_r; 0], V' = Qv [conj(Z_r); 0]: B_r = U' V'^T.
  const auto um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n), ur = static_cast<std::size_t>(r);
  std::vector<CD> nu(um * ur), nv(un * ur);
  for (std::size_t c = 0; c < ur; ++c)
    for (std::size_t i = 0; i < uk; ++i) {
      nu[c * um + i] = w[c * uk + i] * sigma[c];
      nv[c * un + i] = zh[i * uk + c];  // (Z^H)^T = conj(Z): row c of Z^H
    }
  apply_q(qu, tau_u, m, k, nu, r);
  apply_q(qv, tau_v, n, k, nv, r);
  b.u.resize(um * ur);
  b.v.resize(un * ur);
  for (std::size_t i = 0; i < nu.size(); ++i) b.u[i] = {static_cast<float>(nu[i].real()), static_cast<float>(nu[i].imag())};
  for (std::size_t i = 0; i < nv.size(); ++i) b.v[i] = {static_cast<float>(nv[i].real()), static_cast<float>(nv[i].imag())};
  b.rank = r;
  double total2 = 0.0;
  for (std::size_t i = 0; i < uk; ++i) total2 += sigma[i] * sigma[i];
  b.norm = std::sqrt(total2);
  const double dropped = std::sqrt(tail2);
  b.error = std::hypot(b.error, dropped);
  return dropped;
}

namespace {

using GetThreads = int (*)();
using SetThreads = void (*)(int);

SetThreads openblas_setter() { return reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")); }

}  // namespace

BlasOnCallingThreads::BlasOnCallingThreads() {
  const auto get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
  const SetThreads set = openblas_setter();
  if (!get || !set) return;
  threads_ = get();
  set(1);
}

BlasOnCallingThreads::~BlasOnCallingThreads() {
  if (threads_ > 0) openblas_setter()(threads_);
}

}  // namespace compressed
