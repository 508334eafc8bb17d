#pragma once
// Polar pattern plots: a cut of a radiation pattern (dB at equally spaced angles) drawn
// on a half-circle chart with a 40 dB radial scale, the reference level on the rim. The
// chart runs from -90 to +90 degrees counterclockwise from the page's +x direction and
// its labels read downward, so that the sheet turned a quarter turn shows an upper half
// circle with 0 degrees at the top. More cuts can be drawn on the same chart with other
// dash patterns and pens.

#include <span>

#include <optional>
#include <string_view>

#include "console/dialogue.hpp"
#include "console/text_out.hpp"
#include "plot/plot_state.hpp"

namespace plot {

// Why the cut pat(i) at start + (i - 1) * step (i up to stop, `held` values) cannot be
// drawn as a polar trace, as the layout of a console message: a zero or undefined angle
// step, or fewer than 3 points. Nothing when it can be drawn.
std::optional<std::string_view> polar_cut_refusal(float start, float stop, float step, std::size_t held);

// PPATH: plots the cut pat(i) at start + (i - 1) * step, i = 1.. up to stop, against
// reference level pref. Asks for a new chart (plot file, dash pattern, pattern step,
// pen) or, once a chart exists and the user answers 1, another trace on it (pattern and
// pen; the trace begins by selecting its pen). A cut that polar_cut_refusal refuses is
// not plotted: the reason goes to the console, nothing is asked and PPATH returns false.
bool PPATH(PlotState& state, console::Dialogue& dialogue, float start, float stop, float step,
           std::span<const float> pat, float pref);

// The labels beside a polar chart, all reading downward: the operating frequency and the
// patch length (and width) at the top, the reference level at the bottom and a free label
// centred along the chart.
struct PolarChartLabels {
  float frequency_ghz = 0.0f;
  float length = 0.0f;               // patch length as entered
  std::string_view length_unit;      // its unit label, 4 characters (" in.", " cm " ...)
  std::optional<float> width;        // patch width as entered, rectangular patches only
  float maximum_db = 0.0f;           // the reference level on the rim
  std::string_view label;            // the free label, as long as entered (at most 76)
};

// Writes the labels into the open plot file with pen 1, the free label centred on y = 4 in.
// using the current character cell width; nothing without a plot file.
void write_polar_labels(PlotState& state, const PolarChartLabels& labels);

// SACHARH: the half-circle chart of radius r at (xc, yc): 13 radials every 15 degrees, 8
// rings every r/8, the dashed -3 dB ring, the centre spokes and the chart numbers.
void SACHARH(PlotState& state, float xc, float yc, float r);

// POCLAH: the angle numbers around the rim every dang degrees and the level numbers 10,
// 20, 30 (dB below the reference) along the 0 degree radial, reading downward.
void POCLAH(PlotState& state, float r, float xc, float yc, float dang);

// APPLP: draws the trace of the cut, interpolated between its points by Lagrange
// polynomials in steps of half a degree (solid) or one degree (dashed), closed when the
// cut covers the full circle. iscale 1 is the dB scale (the only one). At most 1441
// points are drawn: a longer cut is thinned, with a note on the console.
void APPLP(PlotState& state, console::TextOut& console, float start, float stop, float step,
           std::span<const float> pat, int iscale, float pref, int npat, float r, float xc, float yc, float rot);

// ALGIP: the Lagrange polynomial through (xs(i), ys(i)), i = 1..ns, at u.
float ALGIP(float u, std::span<const float> xs, std::span<const float> ys, int ns);

// RELA: the angle from b to a in degrees, reduced to -180..+180.
float RELA(float a, float b);

}  // namespace plot
