#pragma once
// Gauss-Legendre quadrature, used by the rectangular patch model for the normalising
// conductance of an element (an integral over two angles, one rule nested in the other).
//
// GLIN1 and GLIN2 are one re-entrant routine under two names: an integrand evaluated
// by GLIN1 may itself call GLIN2 (or GLIN1) without disturbing the outer integral.

#include <span>

namespace numeric {

// One rule of the table: the positive nodes on [-1, 1] in increasing order and their
// weights; for an odd count the weight of the centre node comes first.
struct GaussRule {
  int count = 0;
  std::span<const float> nodes;    // count/2 entries
  std::span<const float> weights;  // count/2 entries, plus the centre weight first for odd counts
};

// The rule for `n` points, or nullptr when n is not one of 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 32.
const GaussRule* gauss_rule(int n);

// GLIN1 / GLIN2: the n-point Gauss-Legendre estimate of the integral of f from a to b.
// Before each evaluation the node is stored in `x` and f is called with x (by
// reference), so a caller can make x the first entry of a parameter vector that the
// integrand reads. An unsupported n gives 0.0 without calling f.
template <class Integrand>
float GLIN1(float a, float b, float& x, Integrand&& f, int n) {
  const GaussRule* rule = gauss_rule(n);
  if (rule == nullptr) return 0.0f;
  const int nh = n / 2;
  const bool odd = n > 2 * nh;
  const float half = (b - a) / 2.0f;
  const float mid = (b + a) / 2.0f;
  // For an odd rule the centre weight comes first in the weight list.
  const std::size_t w_first = odd ? 1 : 0;
  float result = 0.0f;
  for (int j = 0; j < nh; ++j) {
    const float node = rule->nodes[static_cast<std::size_t>(j)];
    const float weight = rule->weights[w_first + static_cast<std::size_t>(j)];
    x = mid - half * node;
    result = result + f(x) * weight;
    x = mid + half * node;
    result = result + f(x) * weight;
  }
  if (odd) {
    x = mid;
    result = (result + f(x) * rule->weights[0]) * half;
  } else {
    result = half * result;
  }
  return result;
}

// The second copy of the rule, for the inner integral of a nested pair.
template <class Integrand>
float GLIN2(float a, float b, float& x, Integrand&& f, int n) {
  return GLIN1(a, b, x, static_cast<Integrand&&>(f), n);
}

}  // namespace numeric
