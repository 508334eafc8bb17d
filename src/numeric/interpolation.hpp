#pragma once
// Table interpolation: the element models read the normalising value of a patch from a
// short table against its length in wavelengths.

#include <span>

namespace numeric {

// ALINP: Lagrange interpolation of the ordinates `yt` at abscissa `x` through `npt`
// (2..5; the programs use 3) neighbouring table points. The abscissas `xt` must be
// strictly monotonic, increasing or decreasing; yt holds as many entries as xt.
// Outside the table the end window is used unchanged (polynomial extrapolation).
float ALINP(float x, std::span<const float> xt, std::span<const float> yt, int npt);

}  // namespace numeric
