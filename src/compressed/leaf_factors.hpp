#pragma once
// The LU factors of one cluster's diagonal block, in double precision, for the
// compressed path's block-diagonal preconditioner. Gaussian elimination with partial
// pivoting: the blocks are small (at most a few hundred elements).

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
  // v <- A^-1 v.
  void solve(std::span<std::complex<double>> v) const;
  std::size_t bytes() const { return lu_.size() * sizeof(std::complex<double>) + pivot_.size() * sizeof(int); }

 private:
  int cluster_, n_;
  std::vector<std::complex<double>> lu_;  // column by column
  std::vector<int> pivot_;
};

}  // namespace compressed
