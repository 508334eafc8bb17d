#pragma once
// The smallest relative residual |b - Y x| / |b| a structured solve is asked for. The
// residual is formed from single-precision FFT products, whose rounding leaves a floor
// of one to two parts in 10^7 of |b| that no further iteration lowers: GMRES asked for
// 1e-7 stalls between 1.2e-7 and 2.2e-7 (lattices of 16 384 to 26 000 elements), while
// 2e-7 and 3e-7 are reached on circular apertures of 16 000 and 100 000 elements. The
// smallest residual taken is 5e-7, over twice the highest floor seen, so that a request
// taken is a request confirmed.

namespace structured {

inline constexpr double kSmallestResidual = 5e-7;

}  // namespace structured
