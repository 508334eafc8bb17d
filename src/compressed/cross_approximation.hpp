#pragma once
// Adaptive cross approximation with partial pivoting (Bebendorf, "Approximation of
// boundary element matrices", Numer. Math. 2000): a block B of m x n entries approximated
// by U V^T of rank k, built from k rows and k columns of B alone, so a far block costs
// k (m + n) entries instead of m n. Each step takes the row of the largest entry of the
// last column's remainder, then the column of the largest entry of that row's remainder;
// it stops when the new term |u_k| |v_k| is below `tolerance` times the Frobenius norm of
// the approximation so far, or below `absolute`, and that term is the estimate of the
// block's error.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "numeric/complex.hpp"

namespace compressed {

struct LowRankBlock {
  int rows = 0, cols = 0, rank = 0;
  std::vector<numeric::Complex> u;  // rows x rank, column by column
  std::vector<numeric::Complex> v;  // cols x rank, column by column: B(i, j) ~ sum_k u(i, k) v(j, k)
  double norm = 0.0;                // Frobenius norm of U V^T
  double error = 0.0;               // the estimate of |B - U V^T|_F (the last term's size)
  std::size_t bytes() const { return (u.size() + v.size()) * sizeof(numeric::Complex); }
};

// Row i (from 0) of the block into out (n entries); column j into out (m entries).
using BlockRow = std::function<void(int i, std::span<numeric::Complex> out)>;
using BlockColumn = std::function<void(int j, std::span<numeric::Complex> out)>;

// The approximation of the m x n block to `tolerance`, or nothing when it needs a rank
// above `max_rank` (the block is then cheaper held whole).
std::optional<LowRankBlock> cross_approximation(int m, int n, const BlockRow& row, const BlockColumn& column,
                                                double tolerance, double absolute, int max_rank);

}  // namespace compressed
