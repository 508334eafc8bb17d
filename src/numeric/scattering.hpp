#pragma once
// The scattering matrix of the array's own N-port: the elements with their coupling, the
// matched sources removed, against each element's matched admittance as the reference.
//
// In YMUT's units each port's reference is Y0_n = YMUT(n,n)/2 (the isolated element's
// self admittance, 1 for both element models), and the array's own admittance is
// Ya = YMUT - Y0, so Y0 + Ya = YMUT and
//   S = sqrt(Y0) (Y0 + Ya)^-1 (Y0 - Ya) sqrt(Y0)^-1 = 2 sqrt(Y0) YMUT^-1 sqrt(Y0) - I.
// An isolated element reads S11 = 0; a port's active reflection under incident waves a is
// (S a)_n / a_n, the active reflection of array/active_reflection.hpp with its default
// reference. A network-parameter conversion, kept here so that the Touchstone writer
// (files layer) and the array analyses share it.

#include <complex>
#include <span>
#include <vector>

#include "numeric/complex_matrix.hpp"

namespace numeric {

// S of the leading n x n block of `ymut`, column-major (entry (i, j), from 1, at
// [(j-1) n + i-1]), in double precision: YMUT inverted by Gauss-Jordan elimination with
// partial pivoting, in a fixed order (the same bits on every run). Throws
// std::invalid_argument when YMUT is singular.
std::vector<std::complex<double>> scattering_matrix(const numeric::ComplexMatrix& ymut, int n);

// The same S a block of rows at a time from LUDCMC's factors of YMUT, for an export that
// streams it: rows first .. first + count - 1 (from 1) into `rows` (row r at
// [(r - first) n .. ], entry j at + j - 1), on `threads` threads. Row i of YMUT^-1 solves
// YMUT^T z = e_i with the factors (U^T, L^T, the interchanges in reverse, in double
// precision on the single-precision factors), then improved against YMUT in double
// precision until the correction is below the rounding of a double (at most 8 steps): for a
// well-conditioned YMUT the entries are those of the inverse in double to about 1e-15.
// Each row is computed alone, so the bits do not depend on the thread count. Nothing of
// N^2 is held beyond the factors: a block of rows is count x n doubles.
struct FactorisedYmut {
  const numeric::ComplexMatrix& ymut;
  const numeric::ComplexMatrix& lu;
  std::span<const int> pivrec;  // 1-based, LUDCMC's
  int n = 0;
};
void scattering_rows(const FactorisedYmut& m, int first, int count, std::span<std::complex<double>> rows, int threads);

// The rows computed together by an export: 64 rows of 16 384 complex doubles are 16 MB.
inline constexpr int kScatteringRowsPerBlock = 64;

}  // namespace numeric
