#pragma once
// A far block's low-rank product brought to the least rank its tolerance allows. Cross
// approximation picks its rows and columns greedily, so its rank is usually above what the
// block needs: with U = Qu Ru and V = Qv Rv (Householder QR), B = Qu (Ru Rv^T) Qv^T, and the
// singular values of the small k x k core Ru Rv^T are those of B. The terms whose singular
// values together stay within `discard` (a Frobenius norm) are dropped: the rank kept is
// the least with |B - B_r|_F <= discard, and the block's error estimate grows by that part.
//
// In double precision, written here rather than through LAPACK: the far blocks are
// recompressed on every core at once, and the OpenBLAS under Debian's LAPACK crashed when
// called so (a segmentation fault in its kernels at 65 536 elements, with its own threads
// set to one). The core's singular values come from one-sided Jacobi rotations, accurate
// to the rounding of double for any k. The factors are kept in single precision.

#include "compressed/cross_approximation.hpp"

namespace compressed {

// The Frobenius norm of what the truncation dropped (0 when the rank stays).
double recompress(LowRankBlock& block, double discard);

}  // namespace compressed
