#pragma once
// A COMPLEX matrix as the programs hold the mutual admittance matrix and its factors:
// declared LDIM x LDIM (LDIM = 1024, the element capacity), column-major, indexed from 1;
// only the leading N x N block is in use.

#include <span>
#include <vector>

#include "numeric/capacities.hpp"
#include "numeric/complex.hpp"

namespace numeric {

class ComplexMatrix {
 public:
  explicit ComplexMatrix(int ldim = capacity::kLdim)
      : ldim_(ldim), data_(static_cast<std::size_t>(ldim) * static_cast<std::size_t>(ldim)) {}

  int ldim() const { return ldim_; }

  // Row i, column j, both from 1.
  Complex& operator()(int i, int j) { return data_[index(i, j)]; }
  const Complex& operator()(int i, int j) const { return data_[index(i, j)]; }

  // Column j (from 1), rows 1..ldim, contiguous.
  std::span<Complex> column(int j) { return std::span<Complex>(data_).subspan(index(1, j), static_cast<std::size_t>(ldim_)); }
  std::span<const Complex> column(int j) const {
    return std::span<const Complex>(data_).subspan(index(1, j), static_cast<std::size_t>(ldim_));
  }

  std::span<Complex> data() { return data_; }
  std::span<const Complex> data() const { return data_; }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ldim_) + static_cast<std::size_t>(i - 1);
  }

  int ldim_;
  std::vector<Complex> data_;
};

}  // namespace numeric
