#pragma once
// Pattern surveys: the array field over a two-dimensional grid of directions, one line
// per grid point in a pattern file (for contour displays), in five coordinate systems,
// each the survey of one of the driver's routines:
//   RDPCON  theta and phi, along cones (theta fixed) or great circles (phi fixed)
//   AOECON  azimuth along cones of constant elevation (cones about the y axis)
//   EOACON  elevation along cones of constant azimuth (cones about the x axis)
//   AAECON  azimuth and elevation as polar coordinates around the z axis
//   UVCON   direction cosines u and v
// survey_grid computes the field over the grid and gives one "(F8.2,F8.2,F9.2,F9.2)"
// line per point (inner coordinate, outer coordinate, dB, degrees; outer coordinate in
// the outer loop). The points are computed on all cores; the lines come in grid order.
// (The questions of a survey, RDPCON and the others, are the driver's: survey_dialogue.hpp.)

#include <cstdint>
#include <functional>
#include <string_view>

#include "files/current_model.hpp"
#include "numeric/progress.hpp"
#include "pattern/array_field.hpp"

namespace pattern {

// A range of a grid coordinate as the user gives it (degrees, or plain numbers for u, v).
struct SurveyRange {
  float start = 0.0f, stop = 0.0f, step = 0.0f;
};

// The number of values of a range: trunc((stop - start)/step + 1.4) in single
// precision, none when that is below 1 (a step leading away from stop) and none for a
// step of exactly zero, whose quotient has no meaning.
std::int64_t range_count(const SurveyRange& r);

// The i-th value of a range, i = 1..count: start + (i - 1) step, computed afresh.
float range_value(const SurveyRange& r, std::int64_t i);

// The coordinate systems of the surveys.
enum class SurveyKind { conic, great_circle, az_over_el, el_over_az, az_and_el, uv };

// The direction of the grid point (inner, outer) of a survey, both in the user's units.
// A u-v point outside the unit circle is returned as not visible.
Direction survey_direction(SurveyKind kind, float inner, float outer);

// The grid of `kind` over the ranges (inner, outer), the lines of consecutive points given
// to `write` in pieces, in grid order; nothing when a range has no values. `threads` as
// for evaluate_directions (0 = all cores); `progress` is told the share of the points
// written after each batch of points.
void survey_grid(const files::CurrentModel& model, const ArrayExcitation& array, int code, SurveyKind kind,
                 const SurveyRange& inner, const SurveyRange& outer, const std::function<void(std::string_view)>& write,
                 int threads = 0, const numeric::Progress& progress = {});

}  // namespace pattern
