#include "numeric/dense_complex.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

extern "C" {
// LAPACK (Fortran calling convention, gfortran's hidden string lengths last).
void zgesv_(const int* n, const int* nrhs, std::complex<double>* a, const int* lda, int* ipiv, std::complex<double>* b,
            const int* ldb, int* info);
void zgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, std::complex<double>* a, const int* lda,
             double* s, std::complex<double>* u, const int* ldu, std::complex<double>* vt, const int* ldvt,
             std::complex<double>* work, const int* lwork, double* rwork, int* info, std::size_t, std::size_t);
}

namespace numeric {

DenseComplex DenseComplex::identity(int order) {
  DenseComplex m(order);
  for (int i = 0; i < order; ++i) m(i, i) = 1.0;
  return m;
}

DenseComplex solve(DenseComplex a, DenseComplex b) {
  if (a.n != b.n) throw std::invalid_argument("solve: orders " + std::to_string(a.n) + " and " + std::to_string(b.n));
  const int n = a.n;
  if (n == 0) return b;
  std::vector<int> ipiv(static_cast<std::size_t>(n));
  int info = 0;
  zgesv_(&n, &n, a.v.data(), &n, ipiv.data(), b.v.data(), &n, &info);
  if (info != 0) throw std::runtime_error("the network matrix is singular (zgesv info " + std::to_string(info) + ")");
  return b;
}

DenseComplex inverse(const DenseComplex& a) { return solve(a, DenseComplex::identity(a.n)); }

std::vector<double> singular_values(DenseComplex a) {
  const int n = a.n;
  if (n == 0) return {};
  std::vector<double> s(static_cast<std::size_t>(n)), rwork(static_cast<std::size_t>(5 * n));
  ComplexD dummy, query;
  const int one = 1;
  int lwork = -1, info = 0;
  zgesvd_("N", "N", &n, &n, a.v.data(), &n, s.data(), &dummy, &one, &dummy, &one, &query, &lwork, rwork.data(), &info,
          1, 1);
  lwork = std::max(1, static_cast<int>(query.real()));
  std::vector<ComplexD> work(static_cast<std::size_t>(lwork));
  zgesvd_("N", "N", &n, &n, a.v.data(), &n, s.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, rwork.data(),
          &info, 1, 1);
  if (info != 0) throw std::runtime_error("zgesvd failed with info " + std::to_string(info));
  return s;
}

}  // namespace numeric
