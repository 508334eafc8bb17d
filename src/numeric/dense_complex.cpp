/*
 * Solves, factors and finds singular values of square complex matrices by handing their storage to
 * LAPACK, which reads it column by column with the order as leading dimension. LAPACK works in
 * place, so matrices are taken by value and the copies overwritten. DenseLu factors once, and its
 * solve reuses the factors for further right-hand sides.
 */
#include "numeric/dense_complex.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

extern "C" {
// LAPACK (Fortran calling convention, gfortran's hidden string lengths last).
void zgesv_(const int* n, const int* nrhs, std::complex<double>* a, const int* lda, int* ipiv, std::complex<double>* b,
            const int* ldb, int* info);
void zgetrf_(const int* m, const int* n, std::complex<double>* a, const int* lda, int* ipiv, int* info);
void zgetrs_(const char* trans, const int* n, const int* nrhs, const std::complex<double>* a, const int* lda,
             const int* ipiv, std::complex<double>* b, const int* ldb, int* info, std::size_t);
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
  // LAPACK requires a leading dimension of at least 1, so order 0 must not reach it.
  if (n == 0) return b;
  std::vector<int> ipiv(static_cast<std::size_t>(n));
  int info = 0;
  zgesv_(&n, &n, a.v.data(), &n, ipiv.data(), b.v.data(), &n, &info);
  // A positive info i means that pivot i of the factor U is exactly zero and no solution was
  // computed.
  if (info != 0) throw std::runtime_error("the network matrix is singular (zgesv info " + std::to_string(info) + ")");
  return b;
}

DenseComplex inverse(const DenseComplex& a) { return solve(a, DenseComplex::identity(a.n)); }

// The pivot count is read from lu_ after the move, so lu_ must be declared before pivots_ in the
// class: members are initialised in declaration order.
DenseLu::DenseLu(DenseComplex a) : lu_(std::move(a)), pivots_(static_cast<std::size_t>(std::max(lu_.n, 1))) {
  const int n = lu_.n;
  int info = 0;
  if (n > 0) zgetrf_(&n, &n, lu_.v.data(), &n, pivots_.data(), &info);
  if (info != 0) throw std::runtime_error("the network matrix is singular (zgetrf info " + std::to_string(info) + ")");
}

// b holds the right-hand sides one after another, n values per column, and is overwritten with the
// solutions. The factors and pivots are only read.
void DenseLu::solve(ComplexD* b, int columns) const {
  const int n = lu_.n;
  int info = 0;
  if (n > 0 && columns > 0) zgetrs_("N", &n, &columns, lu_.v.data(), &n, pivots_.data(), b, &n, &info, 1);
  if (info != 0) throw std::runtime_error("zgetrs failed with info " + std::to_string(info));
}

std::vector<double> singular_values(DenseComplex a) {
  const int n = a.n;
  if (n == 0) return {};
  std::vector<double> s(static_cast<std::size_t>(n)), rwork(static_cast<std::size_t>(5 * n));
  ComplexD dummy, query;
  const int one = 1;
  // An lwork of -1 makes the first call only report the best workspace size in query; the second
  // does the work. With "N" for both jobs no singular vectors are formed, so the dummies suffice,
  // but their leading dimensions must still be at least 1.
  int lwork = -1, info = 0;
  zgesvd_("N", "N", &n, &n, a.v.data(), &n, s.data(), &dummy, &one, &dummy, &one, &query, &lwork, rwork.data(), &info,
          1, 1);
  lwork = std::max(1, static_cast<int>(query.real()));
  std::vector<ComplexD> work(static_cast<std::size_t>(lwork));
  zgesvd_("N", "N", &n, &n, a.v.data(), &n, s.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, rwork.data(),
          &info, 1, 1);
  // A positive info means the iteration did not converge. On success LAPACK leaves the values in
  // descending order.
  if (info != 0) throw std::runtime_error("zgesvd failed with info " + std::to_string(info));
  return s;
}

}  // namespace numeric
