#pragma once
// The dense complex solver that turns the mutual admittance matrix of the array into
// element currents. The set-up stage factorises the matrix once (LUDCMC); each scan
// direction then solves for its excitation (LUBKSC) and polishes the solution by two
// steps of iterative improvement (MPROVC) against the kept, unfactorised matrix.
//
// Matrices are ComplexMatrix (column-major, 1-based, row capacity LDIM = 1024); only the
// leading N x N block is read or written, 1 <= N <= 1024. The row-interchange record
// PIVREC holds 1-based row numbers in a 0-based span: pivrec[j-1] is PIVREC(J).
//
// Every result is bit for bit that of the plain algorithm: single-precision arithmetic
// in the stated order (each running sum receives its products in increasing index),
// except the residual of MPROVC, accumulated in double precision. The loops are arranged
// column by column so that they run over contiguous memory and vectorise; the order in
// which each individual entry receives its terms is never changed.

#include <functional>
#include <span>

#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"

namespace numeric {

// LUDCMC: Crout factorisation with partial pivoting on implicitly scaled rows.
// Replaces `a` by its LU factors (U on and above the diagonal, the multipliers of L
// below it) of the row-permuted matrix, records the row exchanges in `pivrec` and sets
// `pivsgn` to +1.0 or -1.0 for an even or odd number of exchanges.
// A row whose entries are all exactly zero makes its scale +infinity and calls
// `on_singular_row` once (the caller tells the user and waits); the factorisation then
// goes on. A pivot that is exactly zero after elimination becomes (1.0e-20, 0.0) without
// a message.
void LUDCMC(ComplexMatrix& a, int n, std::span<int> pivrec, float& pivsgn,
            const std::function<void()>& on_singular_row);

// LUBKSC: forward and back substitution with the factors of LUDCMC; `b` (N entries) holds
// the right-hand side on entry and the solution on return.
void LUBKSC(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b);

// MPROVC: one step of iterative improvement of the solution `x` of a0 * x = b, with the
// residual a0 * x - b accumulated in double precision and solved with the factors `alu`.
void MPROVC(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
            std::span<const Complex> b, std::span<Complex> x);

}  // namespace numeric
