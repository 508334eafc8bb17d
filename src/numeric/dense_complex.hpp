#pragma once
// Dense complex matrices in double precision for the network parameters of a patch array
// in ohms (array/patch_network.hpp): a square matrix, column-major, with the two LAPACK
// routines the conversions need. Double precision: a lossless N-port's S is unitary, and
// its largest singular value is judged against 1 to far below single precision.

#include <complex>
#include <vector>

namespace numeric {

using ComplexD = std::complex<double>;

// An n x n matrix, entry (i, j) from 0 at [j n + i].
struct DenseComplex {
  int n = 0;
  std::vector<ComplexD> v;

  DenseComplex() = default;
  explicit DenseComplex(int order) : n(order), v(static_cast<std::size_t>(order) * static_cast<std::size_t>(order)) {}
  ComplexD& operator()(int i, int j) { return v[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)]; }
  const ComplexD& operator()(int i, int j) const {
    return v[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)];
  }
  static DenseComplex identity(int order);
};

// A^-1 B by LU with partial pivoting (LAPACK zgesv); A is n x n, B n x n. Throws
// std::runtime_error when A is singular.
DenseComplex solve(DenseComplex a, DenseComplex b);

// A^-1.
DenseComplex inverse(const DenseComplex& a);

// The LU factors of a square matrix (LAPACK zgetrf), for solves of a few columns at a time.
class DenseLu {
 public:
  // Throws std::runtime_error when A is singular.
  explicit DenseLu(DenseComplex a);
  int order() const { return lu_.n; }
  // Solves A X = B in place for the `columns` columns of `b` (n x columns, column-major).
  void solve(ComplexD* b, int columns) const;

 private:
  DenseComplex lu_;
  std::vector<int> pivots_;
};

// The singular values of A, largest first (LAPACK zgesvd).
std::vector<double> singular_values(DenseComplex a);

}  // namespace numeric
