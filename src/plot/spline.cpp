#include "plot/spline.hpp"

#include <cstddef>

namespace plot {

void SPLINP(std::span<const float> x, std::span<const float> y, int n, std::span<float> b, std::span<float> c,
            std::span<float> d) {
  // 1-based views of the arrays, as the recurrences are written.
  auto X = [&](int i) { return x[static_cast<std::size_t>(i - 1)]; };
  auto Y = [&](int i) { return y[static_cast<std::size_t>(i - 1)]; };
  auto B = [&](int i) -> float& { return b[static_cast<std::size_t>(i - 1)]; };
  auto C = [&](int i) -> float& { return c[static_cast<std::size_t>(i - 1)]; };
  auto D = [&](int i) -> float& { return d[static_cast<std::size_t>(i - 1)]; };

  B(1) = 0.0f;
  D(1) = 0.0f;
  // The tridiagonal system for the slopes: diagonal D, off-diagonal C, right side B.
  for (int i = 1; i <= n - 1; ++i) {
    C(i) = 1.0f / (X(i + 1) - X(i));
    B(i + 1) = 3.0f * (C(i) * C(i)) * (Y(i + 1) - Y(i));
    D(i + 1) = 2.0f * C(i);
    B(i) = B(i) + B(i + 1);
    D(i) = D(i) + D(i + 1);
  }
  for (int i = 2; i <= n; ++i) {
    const float t = C(i - 1) / D(i - 1);
    D(i) = D(i) - t * C(i - 1);
    B(i) = B(i) - t * B(i - 1);
  }
  B(n) = B(n) / D(n);
  for (int i = n - 1; i >= 1; --i) B(i) = (B(i) - C(i) * B(i + 1)) / D(i);
  // B(i) is now the slope at x(i); the cubic's remaining coefficients follow from it.
  for (int i = 1; i <= n - 1; ++i) {
    const float t = (Y(i + 1) - Y(i)) * C(i);
    D(i) = (C(i) * C(i)) * (B(i) - 2.0f * t + B(i + 1));
    C(i) = (3.0f * t - B(i + 1) - 2.0f * B(i)) * C(i);
  }
}

void SPEVP(std::span<const float> x, std::span<const float> y, std::span<const float> b, std::span<const float> c,
           std::span<const float> d, int n, float u, float& s, float& ds) {
  auto X = [&](int i) { return x[static_cast<std::size_t>(i - 1)]; };
  int i = 1;
  int j = n;
  while (j > i + 1) {
    const int k = (i + j) / 2;
    if (u > X(k)) {
      i = k;
    } else if (u == X(k)) {
      i = k;
      break;
    } else if (u < X(k)) {
      j = k;
    } else {
      break;  // u is not a number: no interval holds it
    }
  }
  const auto at = static_cast<std::size_t>(i - 1);
  const float t = u - X(i);
  s = y[at] + t * (b[at] + t * (c[at] + t * d[at]));
  ds = b[at] + t * (2.0f * c[at] + 3.0f * t * d[at]);
}

}  // namespace plot
