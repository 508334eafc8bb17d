#include "pattern/surveys.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/edit_format.hpp"
#include "numeric/trig.hpp"
#include "numeric/parallel.hpp"

namespace pattern {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// Points computed and written together: large enough to keep every core busy, small
// enough that a survey of any size needs little memory.
constexpr std::int64_t kBatchPoints = 8192;
constexpr int kFormatSlices = 16;

// What distinguishes one survey from another: its two prompts (inner coordinate first),
// the header line written when the user asks for labels, and its coordinate system.
struct SurveyLayout {
  std::string_view inner_prompt;
  std::string_view outer_prompt;
  std::string_view header;
  SurveyKind kind;
};

constexpr SurveyLayout kConic{"(' Enter Phi: start,stop,step ',$)", "(' Enter Theta: start,stop,step ',$)",
                              "('   Phi    Theta   Amplitude  Phase')", SurveyKind::conic};
constexpr SurveyLayout kGreatCircle{"(' Enter Theta: start,stop,step ',$)", "(' Enter Phi: start,stop,step ',$)",
                                    "('  Theta    Phi    Amplitude  Phase')", SurveyKind::great_circle};
constexpr SurveyLayout kAzOverEl{"(' Enter Azimuth: start,stop,step ',$)",
                                 "(' Enter Elevation: start,stop,step ',$)",
                                 "(' Azimuth Elevat.  Amplitude  Phase')", SurveyKind::az_over_el};
constexpr SurveyLayout kElOverAz{"(' Enter Elevation: start,stop,step ',$)",
                                 "(' Enter Azimuth: start,stop,step ',$)",
                                 "(' Elevat. Azimuth  Amplitude  Phase')", SurveyKind::el_over_az};
constexpr SurveyLayout kAzAndEl{"(' Enter Azimuth: start,stop,step ',$)", "(' Enter Elevation: start,stop,step ',$)",
                                "(' Azimuth Elevat.  Amplitude  Phase')", SurveyKind::az_and_el};
constexpr SurveyLayout kUV{"(' Enter U-space: start,stop,step ',$)", "(' Enter V-space: start,stop,step ',$)",
                           "(' U-space V-space  Amplitude  Phase')", SurveyKind::uv};

constexpr std::string_view kLabelQuestion = "(' Label columns? ',$)";
constexpr std::string_view kDataLine = "(F8.2,F8.2,F9.2,F9.2)";

// One range question: the prompt stays open, the three numbers are read free-form and,
// from the answer file, echoed with (3F8.2) behind the prompt.
SurveyRange ask_range(driver::Dialogue& dialogue, std::string_view prompt) {
  dialogue.say(prompt);
  const auto [start, stop, step] = dialogue.read<float, float, float>(driver::Echo::no);
  if (dialogue.answers_from_file()) dialogue.say("(3F8.2)", start, stop, step);
  return {start, stop, step};
}

// Computes the grid, outer coordinate in the outer loop, and writes a line per point.
void write_grid(files::TextOut& pattern_file, const files::CurrentModel& model, const ArrayExcitation& array,
                int code, int threads, SurveyKind kind, const SurveyRange& inner, const SurveyRange& outer) {
  const std::int64_t n_inner = range_count(inner);
  const std::int64_t n_outer = range_count(outer);
  if (n_inner == 0 || n_outer == 0) return;
  const std::int64_t total = n_inner * n_outer;

  const std::size_t batch = static_cast<std::size_t>(std::min(total, kBatchPoints));
  std::vector<Direction> directions(batch);
  std::vector<float> inner_values(batch), outer_values(batch), db(batch), degrees(batch);
  std::vector<std::string> lines(kFormatSlices);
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
    for (std::size_t part = 0; part < slices; ++part) pattern_file.put(lines[part]);
  }
}

// The common skeleton: both ranges, the label question, the grid, the file closed.
void run_survey(const SurveyLayout& layout, driver::Dialogue& dialogue, files::TextOut& pattern_file,
                const files::CurrentModel& model, const ArrayExcitation& array, int code, int threads) {
  const SurveyRange inner = ask_range(dialogue, layout.inner_prompt);
  const SurveyRange outer = ask_range(dialogue, layout.outer_prompt);
  dialogue.say(kLabelQuestion);
  if (dialogue.nyes() == 1) pattern_file.write(layout.header);
  write_grid(pattern_file, model, array, code, threads, layout.kind, inner, outer);
  pattern_file.close();
}

}  // namespace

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
      return direction_from_angles(outer * kRadiansPerDegree, inner * kRadiansPerDegree);
    case SurveyKind::great_circle:  // inner theta, outer phi
      return direction_from_angles(inner * kRadiansPerDegree, outer * kRadiansPerDegree);
    case SurveyKind::az_over_el:
    case SurveyKind::el_over_az: {
      // Positive azimuth turns the direction from +z towards -x, positive elevation
      // towards +y.
      const bool az_inner = kind == SurveyKind::az_over_el;
      const numeric::SinCos a = numeric::sin_cos((az_inner ? inner : outer) * kRadiansPerDegree);
      const numeric::SinCos e = numeric::sin_cos((az_inner ? outer : inner) * kRadiansPerDegree);
      if (az_inner) return direction_from_cosines(-a.s * e.c, e.s, a.c * e.c);  // cones about y
      return direction_from_cosines(-a.s, a.c * e.s, a.c * e.c);                // cones about x
    }
    case SurveyKind::az_and_el: {
      // Polar coordinates about +z: theta is the root sum of squares of the two angles,
      // positive azimuth towards +x, positive elevation towards -y.
      const float theta = std::sqrt(inner * inner + outer * outer) * kRadiansPerDegree;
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

void RDPCON(driver::Dialogue& dialogue, files::TextOut& pattern_file, const files::CurrentModel& model,
            const ArrayExcitation& array, int code, int threads) {
  dialogue.say("(' Theta Phi Contour: Enter 1 Conic, 2 Great Circle ',$)");
  const int choice = dialogue.read_int();
  if (choice == 1) return run_survey(kConic, dialogue, pattern_file, model, array, code, threads);
  if (choice == 2) return run_survey(kGreatCircle, dialogue, pattern_file, model, array, code, threads);
  // Any other order: no ranges, no lines, but the label question is still asked.
  dialogue.say(kLabelQuestion);
  dialogue.nyes();
  pattern_file.close();
}

void AOECON(driver::Dialogue& dialogue, files::TextOut& pattern_file, const files::CurrentModel& model,
            const ArrayExcitation& array, int code, int threads) {
  run_survey(kAzOverEl, dialogue, pattern_file, model, array, code, threads);
}

void EOACON(driver::Dialogue& dialogue, files::TextOut& pattern_file, const files::CurrentModel& model,
            const ArrayExcitation& array, int code, int threads) {
  run_survey(kElOverAz, dialogue, pattern_file, model, array, code, threads);
}

void AAECON(driver::Dialogue& dialogue, files::TextOut& pattern_file, const files::CurrentModel& model,
            const ArrayExcitation& array, int code, int threads) {
  run_survey(kAzAndEl, dialogue, pattern_file, model, array, code, threads);
}

void UVCON(driver::Dialogue& dialogue, files::TextOut& pattern_file, const files::CurrentModel& model,
           const ArrayExcitation& array, int code, int threads) {
  run_survey(kUV, dialogue, pattern_file, model, array, code, threads);
}

}  // namespace pattern
