/*
 * Solves one fixed system with the factors under test, multiplies the answer back by the saved
 * matrix and measures the mismatch relative to the data. loaded_factors_residual does the
 * arithmetic and reports failure as NaN. check_loaded_factors calls it and turns a NaN or too
 * large a value into an exception.
 */
#include "study/factors_check.hpp"

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "array/coupled_solve.hpp"
#include "files/fatal_error.hpp"

namespace study {

double loaded_factors_residual(const numeric::ComplexMatrix& y, const numeric::ComplexMatrix& lu,
                               std::span<const int> pivots, int n, int threads) {
  const auto un = static_cast<std::size_t>(n);
  std::vector<numeric::Complex> b(un), x(un);
  // Every entry has modulus 1, so b_norm is about 1 and the scale below cannot vanish, even for an
  // x of zeros.
  for (std::size_t i = 0; i < un; ++i)
    b[i] = {static_cast<float>(std::cos(static_cast<double>(i))), static_cast<float>(std::sin(static_cast<double>(i)))};
  array::solve_coupled({y, lu, pivots, n}, b, x, 1, {.threads = threads});
  std::vector<std::complex<double>> r(un);
  std::vector<double> row_sum(un, 0.0);
  double x_norm = 0.0, b_norm = 0.0;
  for (std::size_t i = 0; i < un; ++i) {
    r[i] = {b[i].re, b[i].im};
    b_norm = std::max(b_norm, std::abs(r[i]));
  }
  for (int j = 1; j <= n; ++j) {
    const std::complex<double> xj(x[static_cast<std::size_t>(j - 1)].re, x[static_cast<std::size_t>(j - 1)].im);
    // std::max keeps its first argument when the second is NaN, so without this exit a NaN in x
    // would drop out of both norms and could pass for a small residual.
    if (!std::isfinite(xj.real()) || !std::isfinite(xj.imag())) return NAN;
    x_norm = std::max(x_norm, std::abs(xj));
    // One pass by columns gives both b - Y x and the row sums of |Y|, the largest of which is its
    // infinity norm.
    const std::span<const numeric::Complex> column = y.column(j);
    for (std::size_t i = 0; i < un; ++i) {
      const std::complex<double> a(column[i].re, column[i].im);
      r[i] -= a * xj;
      row_sum[i] += std::abs(a);
    }
  }
  double r_norm = 0.0, y_norm = 0.0;
  for (std::size_t i = 0; i < un; ++i) {
    r_norm = std::max(r_norm, std::abs(r[i]));
    y_norm = std::max(y_norm, row_sum[i]);
  }
  const double scale = y_norm * x_norm + b_norm;
  return std::isfinite(scale) && std::isfinite(r_norm) ? r_norm / scale : NAN;
}

void check_loaded_factors(const std::string& file, const numeric::ComplexMatrix& y, const numeric::ComplexMatrix& lu,
                          std::span<const int> pivots, int n, int threads) {
  const double residual = loaded_factors_residual(y, lu, pivots, n, threads);
  // A NaN fails this comparison and goes on to the throw; a test for residual > bound would let it
  // through.
  if (residual <= kLoadedFactorsResidual) return;
  char text[160];
  std::snprintf(text, sizeof text, "a solve with its factors leaves a residual of %.2e of YMUT's scale (at most %.0e is taken)",
                residual, kLoadedFactorsResidual);
  throw files::FatalError("factors file", file,
                          file + ": the factors are not those of the matrix saved beside them: " +
                              (std::isnan(residual) ? std::string("a solve with its factors gives values that are not finite")
                                                    : std::string(text)) +
                              "; the file is not used: fill and save the factors again");
}

}  // namespace study
