#pragma once
// The LU factors of one block of the compressed path's block-diagonal preconditioner.
// Gaussian elimination with partial pivoting in double precision (the blocks are small: a
// few hundred elements), the factors then kept in single precision: a preconditioner needs
// them to a few digits only (GMRES tracks the residual of the equations themselves), and
// they are the largest part of the preconditioner's memory.

#include <complex>
#include <span>
#include <vector>

#include "numeric/complex.hpp"

namespace compressed {

class LeafFactors {
 public:
  // The factors of the n x n block `a` (column by column) of cluster `cluster`.
  // A pivot of zero (a singular block) leaves that unknown as it is in solve.
  LeafFactors(int cluster, int n, std::span<const numeric::Complex> a);
  int cluster() const { return cluster_; }
  // v <- A^-1 v, in double precision over the kept factors.
  void solve(std::span<std::complex<double>> v) const;
  std::size_t bytes() const { return lu_.size() * sizeof(numeric::Complex) + pivot_.size() * sizeof(int); }

 private:
  int cluster_, n_;
  std::vector<numeric::Complex> lu_;  // column by column
  std::vector<int> pivot_;
};

}  // namespace compressed
