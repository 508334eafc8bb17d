#pragma once
// The natural cubic spline that smooths a rectangular plot's curve between its data
// points: SPLINP fits it (second derivative zero at both ends), SPEVP evaluates it.

#include <span>

namespace plot {

// SPLINP: coefficients of the natural cubic spline through (x(i), y(i)), i = 1..n, x
// strictly increasing, n >= 2. On [x(i), x(i+1)] the spline is
// y(i) + b(i) t + c(i) t^2 + d(i) t^3 with t = u - x(i). b, c, d hold at least n values.
void SPLINP(std::span<const float> x, std::span<const float> y, int n, std::span<float> b, std::span<float> c,
            std::span<float> d);

// SPEVP: value s and slope ds of the spline at u; the interval is found by bisection,
// and outside [x(1), x(n)] the first or last cubic is extended.
void SPEVP(std::span<const float> x, std::span<const float> y, std::span<const float> b, std::span<const float> c,
           std::span<const float> d, int n, float u, float& s, float& ds);

}  // namespace plot
