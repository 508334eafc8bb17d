#pragma once
// The admittance against which an element's active reflection is measured.
//
// Admittances here are normalised as the element models fill YMUT: an isolated element
// has self admittance YMUT(m,m)/2 (1.0 for both models; the other half of the diagonal
// entry is the element's matched source). By default the reference is that isolated
// self admittance itself, so an element alone in space reads Gamma = 0: with
// Gamma = (Yref - Yact)/(Yref + Yact), Yact = Yref is the match. (Its conjugate would be
// the conjugate-match reference; it differs only when the self admittance has a
// susceptance, which the element models never give.) A user may give any other value.

#include <cmath>
#include <optional>

#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"

namespace array {

struct ReferenceAdmittance {
  std::optional<numeric::Complex> value;  // nothing: the isolated element's self admittance

  // The reference of element m (1-based) of the network whose matrix is `ymut`.
  numeric::Complex of_element(const numeric::ComplexMatrix& ymut, int m) const { return of_diagonal(ymut(m, m)); }
  // The same from the diagonal entry YMUT(m,m).
  numeric::Complex of_diagonal(numeric::Complex ymm) const { return value ? *value : ymm / 2.0f; }
};

// Gamma = (Yref - Yact)/(Yref + Yact).
inline numeric::Complex reflection_coefficient(numeric::Complex y_ref, numeric::Complex y_act) {
  return (y_ref - y_act) / (y_ref + y_act);
}

// VSWR = (1 + |Gamma|)/(1 - |Gamma|); infinite for |Gamma| >= 1.
inline float vswr(float gamma_magnitude) {
  if (!(gamma_magnitude < 1.0f)) return INFINITY;
  return (1.0f + gamma_magnitude) / (1.0f - gamma_magnitude);
}

}  // namespace array
