/*
 * Wraps the compressed admittance as a linear operator for the numeric routines, so the
 * efficiency, active admittances and active reflections come from products with Y instead of a
 * whole matrix.
 */
#include "compressed/compressed_analyses.hpp"

#include "numeric/product_figures.hpp"

namespace compressed {

// y makes one product at a time, so calls sharing it must not overlap.
std::optional<float> coupled_efficiency(int mode, const CompressedAdmittance& y, std::span<const numeric::Complex> x) {
  return numeric::coupled_efficiency(mode, operator_of(y), x);
}

std::vector<std::optional<numeric::Complex>> active_admittances(const CompressedAdmittance& y,
                                                                 std::span<const numeric::Complex> x) {
  return numeric::active_admittances(operator_of(y), x);
}

std::vector<numeric::Complex> active_reflections(const CompressedAdmittance& y, std::span<const numeric::Complex> x,
                                                 std::optional<numeric::Complex> reference) {
  return numeric::active_reflections(operator_of(y), x, reference);
}

}  // namespace compressed
