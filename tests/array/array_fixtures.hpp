#pragma once
// Small arrays for the array-solution tests, with their matrices worked out in double
// precision independently of the code: a 2 x 2 system solved by Cramer's rule.

#include <complex>
#include <vector>

#include "array/coupled_solve.hpp"
#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/lu_solver.hpp"
#include "test_support.hpp"

namespace array_fixtures {

using CD = std::complex<double>;

inline CD cd(numeric::Complex z) { return {z.re, z.im}; }
inline numeric::Complex cf(CD z) { return {static_cast<float>(z.real()), static_cast<float>(z.imag())}; }

// A symmetric admittance matrix as the element models fill it (2.0 on the diagonal),
// kept unfactorised and factorised, small enough to hold only its N x N block.
struct Matrix {
  numeric::ComplexMatrix y{8};
  numeric::ComplexMatrix lu{8};
  std::vector<int> pivots = std::vector<int>(8, 0);
  int n = 0;

  explicit Matrix(const std::vector<std::vector<CD>>& rows) : n(static_cast<int>(rows.size())) {
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) y(i, j) = lu(i, j) = cf(rows[i - 1][j - 1]);
    float sign = 1.0f;
    numeric::LUDCMC(lu, n, pivots, sign, [] {});
  }
  array::FactorisedMatrix factorised() const { return {y, lu, pivots, n}; }
};

// The two-element matrix [[2, m], [m, 2]] and the solution of Y x = b by Cramer's rule.
inline Matrix two_elements(CD m) { return Matrix({{2.0, m}, {m, 2.0}}); }
inline std::vector<CD> cramer(CD m, CD b1, CD b2) {
  const CD det = 4.0 - m * m;
  return {(2.0 * b1 - m * b2) / det, (2.0 * b2 - m * b1) / det};
}

// An array file of the given elements at 10 GHz in a scratch folder.
struct ArrayOnDisk {
  test_support::ScratchDir dir;
  files::ArrayFile file;
  explicit ArrayOnDisk(const std::vector<files::ArrayElement>& elements) : file(write(dir, elements)) {}

 private:
  static files::ArrayFile write(const test_support::ScratchDir& d, const std::vector<files::ArrayElement>& e) {
    files::write_array_file(d.file("a.znt"), 10.0f, e);
    return files::ArrayFile::open(d.file("a.znt"));
  }
};

}  // namespace array_fixtures
