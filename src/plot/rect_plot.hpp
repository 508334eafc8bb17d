#pragma once
// Rectangular plots: one curve y(x) drawn as a natural cubic spline through the data,
// clipped to the axis ranges, on a framed grid with ticks, numbers, axis titles, an
// optional lower and upper title and an optional legend per trace. Several traces can
// share a page. The driver uses it for pattern cuts (dB against angle) and for the
// active conductance and susceptance of an element against scan angle.

#include <span>

#include "console/dialogue.hpp"
#include "plot/plot_state.hpp"

namespace plot {

// Most data points a curve can be drawn through.
inline constexpr int kMaxCurvePoints = 32768;

// RCPLT: asks for the axes, the plot file, the titles, the steps between points, the
// dash pattern and the pen (or, for another trace on the same page, only for the trace's
// own choices) and draws the curve through (x(i), y(i)), i = 1..n. The abscissae must
// strictly increase and all values be finite, n >= 2; otherwise the plot is refused
// with a message and nothing is asked.
void RCPLT(PlotState& state, console::Dialogue& dialogue, std::span<const float> x, std::span<const float> y, int n);

// RAPLC: sets the scales of the frame for the axis ranges and draws the spline curve
// through the data with nstep interpolated steps between points (at most 7001 points
// before the steps: longer data are resampled), each point limited to the axis ranges,
// solid (npat 1, plain moves) or in dash pattern npat.
void RAPLC(PlotState& state, std::span<const float> x, std::span<const float> y, int n, float xstart, float ystart,
           float xstop, float ystop, int nstep, int npat);

}  // namespace plot
