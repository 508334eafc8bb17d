/*
 * Runs the numeric library's restarted GMRES on a compressed admittance, wrapping y as an operator
 * that borrows it for the call.
 */
#include "compressed/iterative_solve.hpp"

namespace compressed {
namespace {

using numeric::Complex;

// Filled by position: the order must follow the fields of numeric::IterativeOptions, or a count
// lands in another's place.
numeric::IterativeOptions solve_options(const IterativeOptions& o) {
  return {o.relative_residual, o.max_iterations, o.restart};
}

}  // namespace

IterativeReport solve_iterative(const CompressedAdmittance& y, std::span<const Complex> b, std::span<Complex> x,
                                const IterativeOptions& options) {
  return numeric::solve_iterative(operator_of(y), b, x, solve_options(options));
}

std::vector<IterativeReport> solve_iterative(const CompressedAdmittance& y, std::span<const Complex> b,
                                             std::span<Complex> x, int count, const IterativeOptions& options) {
  return numeric::solve_iterative(operator_of(y), b, x, count, solve_options(options));
}

}  // namespace compressed
