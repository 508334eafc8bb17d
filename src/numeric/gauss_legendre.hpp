#pragma once
// The n-point Gauss-Legendre rule on [-1, 1] in double precision (Newton's method on the
// Legendre polynomial), for the integrals of radiated power over the hemisphere.

#include <vector>

namespace numeric {

void gauss_legendre(int n, std::vector<double>& nodes, std::vector<double>& weights);

}  // namespace numeric
