#include "pattern/surveys.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/constants.hpp"
#include "numeric/edit_format.hpp"
#include "numeric/parallel.hpp"
#include "numeric/trig.hpp"

namespace pattern {

namespace {

// Points computed and written together: large enough to keep every core busy, small
// enough that a survey of any size needs little memory.
constexpr std::int64_t kBatchPoints = 8192;
constexpr int kFormatSlices = 16;

constexpr std::string_view kDataLine = "(F8.2,F8.2,F9.2,F9.2)";

}  // namespace

void survey_grid(const files::CurrentModel& model, const ArrayExcitation& array, int code, SurveyKind kind,
                 const SurveyRange& inner, const SurveyRange& outer, const std::function<void(std::string_view)>& write,
                 int threads, const numeric::Progress& progress) {
  const std::int64_t n_inner = range_count(inner);
  const std::int64_t n_outer = range_count(outer);
  if (n_inner == 0 || n_outer == 0) return;
  const std::int64_t total = n_inner * n_outer;

  const std::size_t batch = static_cast<std::size_t>(std::min(total, kBatchPoints));
  std::vector<Direction> directions(batch);
  std::vector<float> inner_values(batch), outer_values(batch), db(batch), degrees(batch);
  std::vector<std::string> lines(kFormatSlices);
  numeric::ProgressCounter counter(progress, static_cast<std::size_t>((total + kBatchPoints - 1) / kBatchPoints));
  for (std::int64_t first = 0; first < total; first += kBatchPoints) {
    const std::size_t n = static_cast<std::size_t>(std::min(kBatchPoints, total - first));
    for (std::size_t k = 0; k < n; ++k) {
      const std::int64_t point = first + static_cast<std::int64_t>(k);
      inner_values[k] = range_value(inner, point % n_inner + 1);
      outer_values[k] = range_value(outer, point / n_inner + 1);
      directions[k] = survey_direction(kind, inner_values[k], outer_values[k]);
    }
    evaluate_directions(model, array, code, std::span<const Direction>(directions).first(n),
                        std::span<float>(db).first(n), std::span<float>(degrees).first(n), threads);
    // The lines are formatted in parallel, in consecutive slices, and written in order.
    const std::size_t slices = std::min(n, static_cast<std::size_t>(kFormatSlices));
    numeric::run_parts(slices, threads, [&](std::size_t part) {
      std::string& text = lines[part];
      text.clear();
      for (std::size_t k = part * n / slices; k < (part + 1) * n / slices; ++k)
        text += numeric::edit(kDataLine, inner_values[k], outer_values[k], db[k], degrees[k]);
    });
    for (std::size_t part = 0; part < slices; ++part) write(lines[part]);
    counter.part_done();
  }
}

std::int64_t range_count(const SurveyRange& r) {
  if (r.step == 0.0f) return 0;
  const float n = std::trunc((r.stop - r.start) / r.step + 1.4f);
  if (!(n >= 1.0f)) return 0;  // also a quotient without meaning (NaN)
  constexpr float kMost = static_cast<float>(std::numeric_limits<std::int32_t>::max());
  return n >= kMost ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int64_t>(n);
}

float range_value(const SurveyRange& r, std::int64_t i) { return r.start + static_cast<float>(i - 1) * r.step; }

Direction survey_direction(SurveyKind kind, float inner, float outer) {
  switch (kind) {
    case SurveyKind::conic:  // inner phi, outer theta
      return direction_from_angles(outer * numeric::kDegreeNearest, inner * numeric::kDegreeNearest);
    case SurveyKind::great_circle:  // inner theta, outer phi
      return direction_from_angles(inner * numeric::kDegreeNearest, outer * numeric::kDegreeNearest);
    case SurveyKind::az_over_el:
    case SurveyKind::el_over_az: {
      // Positive azimuth turns the direction from +z towards -x, positive elevation
      // towards +y.
      const bool az_inner = kind == SurveyKind::az_over_el;
      const numeric::SinCos a = numeric::sin_cos((az_inner ? inner : outer) * numeric::kDegreeNearest);
      const numeric::SinCos e = numeric::sin_cos((az_inner ? outer : inner) * numeric::kDegreeNearest);
      if (az_inner) return direction_from_cosines(-a.s * e.c, e.s, a.c * e.c);  // cones about y
      return direction_from_cosines(-a.s, a.c * e.s, a.c * e.c);                // cones about x
    }
    case SurveyKind::az_and_el: {
      // Polar coordinates about +z: theta is the root sum of squares of the two angles,
      // positive azimuth towards +x, positive elevation towards -y.
      const float theta = std::sqrt(inner * inner + outer * outer) * numeric::kDegreeNearest;
      const float phi = std::atan2(-outer, inner);
      return direction_from_angles(theta, phi);
    }
    case SurveyKind::uv: {
      const float u = inner, v = outer;
      if (u * u + v * v > 1.0f) return Direction{u, v, 0.0f, 0.0f, 0.0f, false};
      // Rounding can leave 1 - u^2 - v^2 a hair below zero for a point that passed the
      // test above (u = 0.6, v = 0.8): such a point lies on the horizon, w = 0, rather
      // than having a square root that is not a number.
      return direction_from_cosines(u, v, std::sqrt(std::max(0.0f, 1.0f - u * u - v * v)));
    }
  }
  return Direction{};
}

}  // namespace pattern
