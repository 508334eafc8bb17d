#include "driver/survey_dialogue.hpp"

#include <string_view>

#include "console/report_layouts.hpp"
#include "numeric/capacities.hpp"
#include "pattern/survey_header.hpp"
#include "pattern/surveys.hpp"

namespace driver {
namespace {

using pattern::SurveyKind;
using pattern::SurveyRange;

// What distinguishes one survey from another: its two prompts (inner coordinate first),
// and its coordinate system (which gives the header line written when the user asks for
// labels).
struct SurveyLayout {
  std::string_view inner_prompt;
  std::string_view outer_prompt;
  SurveyKind kind;
};

constexpr SurveyLayout kConic{"(' Enter Phi: start,stop,step ',$)", "(' Enter Theta: start,stop,step ',$)",
                              SurveyKind::conic};
constexpr SurveyLayout kGreatCircle{"(' Enter Theta: start,stop,step ',$)", "(' Enter Phi: start,stop,step ',$)",
                                    SurveyKind::great_circle};
constexpr SurveyLayout kAzOverEl{"(' Enter Azimuth: start,stop,step ',$)",
                                 "(' Enter Elevation: start,stop,step ',$)", SurveyKind::az_over_el};
constexpr SurveyLayout kElOverAz{"(' Enter Elevation: start,stop,step ',$)",
                                 "(' Enter Azimuth: start,stop,step ',$)", SurveyKind::el_over_az};
constexpr SurveyLayout kAzAndEl{"(' Enter Azimuth: start,stop,step ',$)", "(' Enter Elevation: start,stop,step ',$)",
                                SurveyKind::az_and_el};
constexpr SurveyLayout kUV{"(' Enter U-space: start,stop,step ',$)", "(' Enter V-space: start,stop,step ',$)",
                           SurveyKind::uv};

constexpr std::string_view kLabelQuestion = "(' Label columns? ',$)";

// One range question: the prompt stays open, the three numbers are read free-form and,
// from the answer file, echoed with (3F8.2) behind the prompt.
SurveyRange ask_range(console::Dialogue& dialogue, std::string_view prompt) {
  dialogue.say(prompt);
  const auto [start, stop, step] = dialogue.read<float, float, float>(console::Echo::no);
  if (dialogue.answers_from_file()) dialogue.say("(3F8.2)", start, stop, step);
  return {start, stop, step};
}

// The common skeleton: both ranges, the label question, the grid, the file closed.
void run_survey(const SurveyLayout& layout, console::Dialogue& dialogue, console::TextOut& pattern_file,
                const files::CurrentModel& model, const pattern::ArrayExcitation& array, int code, int threads,
                const numeric::Progress& progress) {
  const SurveyRange inner = ask_range(dialogue, layout.inner_prompt);
  const SurveyRange outer = ask_range(dialogue, layout.outer_prompt);
  // As a cut is, a survey is capped: a microscopic step would write without end. The
  // points are counted before anything is written; a survey over the cap writes nothing.
  if (pattern::range_count(inner) > capacity::kCutPoints || pattern::range_count(outer) > capacity::kCutPoints) {
    dialogue.message("(' A survey of more than ',I0,' points along a coordinate is not computed')", capacity::kCutPoints);
    pattern_file.close();
    return;
  }
  dialogue.say(kLabelQuestion);
  if (dialogue.nyes() == 1) pattern_file.write(pattern::survey_header(layout.kind));
  pattern::survey_grid(model, array, code, layout.kind, inner, outer,
                       [&pattern_file](std::string_view lines) { pattern_file.put(lines); }, threads, progress);
  pattern_file.close();
}

}  // namespace

void RDPCON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads,
                const numeric::Progress& progress) {
  dialogue.say("(' Theta Phi Contour: Enter 1 Conic, 2 Great Circle ',$)");
  const int choice = dialogue.read_int();
  if (choice == 1) return run_survey(kConic, dialogue, pattern_file, model, array, code, threads, progress);
  if (choice == 2) return run_survey(kGreatCircle, dialogue, pattern_file, model, array, code, threads, progress);
  // Any other order: no ranges, no lines, but the label question is still asked.
  dialogue.say(kLabelQuestion);
  dialogue.nyes();
  pattern_file.close();
}

void AOECON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads,
                const numeric::Progress& progress) {
  run_survey(kAzOverEl, dialogue, pattern_file, model, array, code, threads, progress);
}

void EOACON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads,
                const numeric::Progress& progress) {
  run_survey(kElOverAz, dialogue, pattern_file, model, array, code, threads, progress);
}

void AAECON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
            const pattern::ArrayExcitation& array, int code, int threads,
                const numeric::Progress& progress) {
  run_survey(kAzAndEl, dialogue, pattern_file, model, array, code, threads, progress);
}

void UVCON(console::Dialogue& dialogue, console::TextOut& pattern_file, const files::CurrentModel& model,
           const pattern::ArrayExcitation& array, int code, int threads,
                const numeric::Progress& progress) {
  run_survey(kUV, dialogue, pattern_file, model, array, code, threads, progress);
}

}  // namespace driver
