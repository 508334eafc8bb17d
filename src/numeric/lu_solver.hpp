#pragma once
// The dense complex solver that turns the mutual admittance matrix of the array into
// element currents. The set-up stage factorises the matrix once (LUDCMC); each scan
// direction then solves for its excitation (LUBKSC) and polishes the solution by two
// steps of iterative improvement (MPROVC) against the kept, unfactorised matrix. Many
// scan directions can be solved at once.
//
// Matrices are ComplexMatrix (column-major, 1-based, row capacity LDIM); only the
// leading N x N block is read or written, 1 <= N <= LDIM. The programs use LDIM = 1024;
// nothing here is bound to it. The row-interchange record PIVREC holds 1-based row
// numbers in a 0-based span: pivrec[j-1] is PIVREC(J).
//
// Every result is bit for bit that of the plain algorithm: single-precision arithmetic
// in the stated order (each running sum receives its products in increasing index),
// except the residual of MPROVC, accumulated in double precision. The loops are
// rearranged (blocks of columns, tiles kept in registers, lanes of vectors and threads
// each holding their own entries), but the order in which each individual entry
// receives its terms is never changed; so the results are the same for every number of
// threads and every vector build.

#include <functional>
#include <span>

#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/progress.hpp"
#include "numeric/vector_units.hpp"

namespace numeric {

// How the work is shared out; the results do not depend on it.
struct SolverOptions {
  int threads = 0;                        // 0: all cores
  VectorUnits units = VectorUnits::best;  // which build of the inner loops runs
  // LUDCMC only: the share of the factorisation done, reported between pieces of its work
  // (a block of columns, a part of a block product) from the calling thread. A report that
  // throws stops the factorisation within a piece: the exception reaches the caller, the
  // matrix is left partly factorised. The pieces are those of the arithmetic, so the
  // factors are the same bits with reports or without.
  Progress progress{};
};

// LUDCMC: Crout factorisation with partial pivoting on implicitly scaled rows.
// Replaces `a` by its LU factors (U on and above the diagonal, the multipliers of L
// below it) of the row-permuted matrix, records the row exchanges in `pivrec` and sets
// `pivsgn` to +1.0 or -1.0 for an even or odd number of exchanges.
// A row whose entries are all exactly zero makes its scale +infinity and calls
// `on_singular_row` once (the caller tells the user and waits); the factorisation then
// goes on. A pivot that is exactly zero after elimination becomes (1.0e-20, 0.0) without
// a message.
// Works on blocks of columns, recursively halved, so that most of the work is products
// of blocks that stay in the caches; the threads share the entries of each block.
void LUDCMC(ComplexMatrix& a, int n, std::span<int> pivrec, float& pivsgn,
            const std::function<void()>& on_singular_row, const SolverOptions& options = {});

// The smallest pivot of the factors `lu` of LUDCMC (the moduli of their diagonal) over
// the largest entry modulus of the matrix `a` they were formed from, with the column of
// that pivot. A ratio near the REAL precision means that the matrix is nearly singular
// and its solves may carry little but rounding. Ratio 0 for an empty or zero matrix.
struct PivotRatio {
  float ratio = 0.0f;
  int column = 0;
};
PivotRatio smallest_pivot_ratio(const ComplexMatrix& lu, const ComplexMatrix& a, int n);

// The same factorisation computed column after column as the algorithm reads, on one
// thread: the yardstick of LUDCMC in the benchmarks. Same results, bit for bit.
void LUDCMC_plain(ComplexMatrix& a, int n, std::span<int> pivrec, float& pivsgn,
                  const std::function<void()>& on_singular_row);

// LUBKSC: forward and back substitution with the factors of LUDCMC; `b` (N entries) holds
// the right-hand side on entry and the solution on return.
void LUBKSC(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b);

// MPROVC: one step of iterative improvement of the solution `x` of a0 * x = b, with the
// residual a0 * x - b accumulated in double precision and solved with the factors `alu`.
void MPROVC(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
            std::span<const Complex> b, std::span<Complex> x);

// The same for one direction on `threads` threads (0: the default count): the forward
// passes and the residual shared out by rows, each row's sums in their order, so the
// bits are those of LUBKSC and MPROVC above. (The back pass stays on one thread: each
// row's sum needs the row solved just before.)
void LUBKSC_shared(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b, int threads);
void MPROVC_shared(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
                   std::span<const Complex> b, std::span<Complex> x, int threads);

// ---------------------------------------------------------------- many scan directions
// `count` right-hand sides or solutions of N entries each, one after another: entry I of
// direction d (from 0) at [d * n + I - 1]. Each direction gets exactly the bits of the
// single-direction routine above; the directions are shared out over the threads.

// LUBKSC for `count` right-hand sides at once.
void LUBKSC(const ComplexMatrix& a, int n, std::span<const int> pivrec, std::span<Complex> b, int count,
            const SolverOptions& options = {});

// MPROVC for `count` directions at once.
void MPROVC(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, std::span<const int> pivrec,
            std::span<const Complex> b, std::span<Complex> x, int count, const SolverOptions& options = {});

}  // namespace numeric
