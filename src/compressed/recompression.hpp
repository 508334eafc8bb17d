#pragma once
// A far block's low-rank product brought to the least rank its tolerance allows. Cross
// approximation picks its rows and columns greedily, so its rank is usually above what the
// block needs: with U = Qu Ru and V = Qv Rv (Householder QR), B = Qu (Ru Rv^T) Qv^T, and the
// singular values of the small k x k core Ru Rv^T are those of B. The terms whose singular
// values together stay within `discard` (a Frobenius norm) are dropped: the rank kept is
// the least with |B - B_r|_F <= discard, and the block's error estimate grows by that part.
// LAPACK in double precision (zgeqrf, zgesvd, zunmqr); the factors are kept in single.

#include "compressed/cross_approximation.hpp"

namespace compressed {

// The Frobenius norm of what the truncation dropped (0 when the rank stays).
double recompress(LowRankBlock& block, double discard);

// While one lives, OpenBLAS (when it is the BLAS under LAPACK) runs each call on the thread
// that makes it: the far blocks are recompressed on every core at once, and OpenBLAS's own
// threads under each of those calls would oversubscribe the cores and, measured here,
// crash it. Its thread count is put back afterwards. One at a time per process.
class BlasOnCallingThreads {
 public:
  BlasOnCallingThreads();
  ~BlasOnCallingThreads();
  BlasOnCallingThreads(const BlasOnCallingThreads&) = delete;
  BlasOnCallingThreads& operator=(const BlasOnCallingThreads&) = delete;

 private:
  int threads_ = 0;  // OpenBLAS's before; 0 when the BLAS is another
};

}  // namespace compressed
