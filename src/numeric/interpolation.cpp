#include "numeric/interpolation.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace numeric {

float ALINP(float x, std::span<const float> xt, std::span<const float> yt, int npt) {
  const int nt = static_cast<int>(xt.size());
  if (npt < 2 || npt > 5 || npt > nt || yt.size() < xt.size())
    throw std::invalid_argument("ALINP: the window takes 2 to 5 points of a table at least that long");
  // 1-based access, as the table is described.
  auto XT = [&](int i) { return xt[static_cast<std::size_t>(i - 1)]; };
  auto YT = [&](int i) { return yt[static_cast<std::size_t>(i - 1)]; };

  const int mh = std::min(npt, 5) / 2;
  const float sgn = XT(nt) < XT(1) ? -1.0f : 1.0f;
  // d(i) < 0: x lies before XT(i) in the direction of the table.
  auto d = [&](int i) { return (x - XT(i)) * sgn; };

  int s;
  if (d(mh) < 0.0f) {
    s = 1;
  } else if (d(nt - mh) > 0.0f) {
    s = nt - npt + 1;
  } else {
    s = nt - 2 * mh;  // x equals XT(nt - mh): no point of the scan lies beyond it
    for (int i = mh + 1; i <= nt - mh; ++i) {
      if (d(i) < 0.0f) {
        s = i - mh;
        break;
      }
    }
  }

  std::array<float, 5> xw{};
  std::array<float, 5> yw{};
  for (int k = 1; k <= npt; ++k) {
    xw[static_cast<std::size_t>(k - 1)] = XT(s + k - 1);
    yw[static_cast<std::size_t>(k - 1)] = YT(s + k - 1);
  }

  float value = 0.0f;
  for (int k = 0; k < npt; ++k) {
    float p = 1.0f;
    for (int j = 0; j < npt; ++j) {
      if (j == k) continue;
      p = ((x - xw[static_cast<std::size_t>(j)]) * p) /
          (xw[static_cast<std::size_t>(k)] - xw[static_cast<std::size_t>(j)]);
    }
    value = value + p * yw[static_cast<std::size_t>(k)];
  }
  return value;
}

}  // namespace numeric
