#include "driver/pattern_stage.hpp"

#include "driver/progress_line.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "console/report_layouts.hpp"
#include "driver/survey_dialogue.hpp"
#include "console/units.hpp"
#include "pattern/array_field.hpp"
#include "pattern/surveys.hpp"
#include "plot/polar_plot.hpp"
#include "plot/rect_plot.hpp"
#include "plot/titles.hpp"

namespace driver {
namespace {

constexpr const char* kPatternPart = "the open pattern file";


// A principal cut as asked: type 1 conical (theta fixed, phi stepped), type 2 great
// circle (phi fixed, theta stepped).
struct Cut {
  int type = 1;
  int code = 1;
  float fixed = 0.0f;
  pattern::SurveyRange range;
  bool conical() const { return type == 1; }
};

// The surveys of types 3 to 7, each writing and closing the pattern file.
void run_survey(Run& run, int type, int code) {
  const console::FileNameAnswer name = run.dialogue.ask_output_name("(' Enter output file ',$)");
  console::TextOut file = console::TextOut::create(name.path());
  run.dialogue.run_files().note(kPatternPart, name.path());
  const pattern::ArrayExcitation array = excitation_of(run.state);
  const files::CurrentModel& model = run.state.study.current_model();
  const numeric::Progress progress = terminal_progress("Survey");
  switch (type) {
    case 3: RDPCON(run.dialogue, file, model, array, code, 0, progress); break;
    case 4: AOECON(run.dialogue, file, model, array, code, 0, progress); break;
    case 5: EOACON(run.dialogue, file, model, array, code, 0, progress); break;
    case 6: AAECON(run.dialogue, file, model, array, code, 0, progress); break;
    default: UVCON(run.dialogue, file, model, array, code, 0, progress); break;
  }
  run.dialogue.run_files().forget(kPatternPart);  // closed by the survey
}

// The labels of a polar plot, written into its plot file after the chart: operating
// frequency, patch length (and width), reference level, and a free label read from the
// user.
void label_polar_plot(Run& run) {
  RunState& s = run.state;
  run.dialogue.say("(' Enter Label: ')");
  plot::TITLL(s.plot, run.dialogue, s.label, s.label_length, s.label_flag);
  plot::PolarChartLabels labels;
  labels.frequency_ghz = s.operating_frequency;
  labels.length = s.study.element().length;
  labels.length_unit = console::length_unit(s.units).label;
  if (run.program.element_model.has_width) labels.width = s.study.element().width;
  labels.maximum_db = s.pref;
  labels.label = std::string_view(s.label).substr(0, static_cast<std::size_t>(s.label_length));
  plot::write_polar_labels(s.plot, labels);
}

// The fixed angle and the range of a principal cut.
Cut ask_cut(console::Dialogue& d, int type, int code) {
  Cut cut;
  cut.type = type;
  cut.code = code;
  if (cut.conical()) {
    d.say("(' Enter Theta ',$)");
    cut.fixed = d.read_real();
    d.say("(' Enter Phi  Start,Stop,Step ',$)");
  } else {
    d.say("(' Enter Phi ',$)");
    cut.fixed = d.read_real();
    d.say("(' Enter Theta  Start,Stop,Step ',$)");
  }
  const auto [start, stop, step] = d.read<float, float, float>();
  cut.range = {start, stop, step};
  return cut;
}

// The field of the cut's npt angles into PANG, PAMP, PPHS and its maximum into PMAX,
// listed on the console and in the report when `listing`.
void compute_cut(Run& run, const Cut& cut, int npt, bool listing) {
  RunState& s = run.state;
  if (listing) {
    if (cut.conical()) run.to_console_and_report(console::layout::kConicalCutHeading, cut.fixed);
    else run.to_console_and_report(console::layout::kGreatCircleCutHeading, cut.fixed);
  }
  const auto count = static_cast<std::size_t>(npt);
  std::vector<float> theta(count), phi(count), db, degrees;
  for (int k = 1; k <= npt; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    s.pang[i] = pattern::range_value(cut.range, k);
    theta[i] = cut.conical() ? cut.fixed : s.pang[i];
    phi[i] = cut.conical() ? s.pang[i] : cut.fixed;
  }
  s.study.directions(s.xcur, cut.code, theta, phi, db, degrees, 0);
  std::copy(db.begin(), db.end(), s.pamp.begin());
  std::copy(degrees.begin(), degrees.end(), s.pphs.begin());
  s.pmax = -5000.0f;
  for (std::size_t i = 0; i < count; ++i) {
    if (s.pamp[i] > s.pmax) s.pmax = s.pamp[i];
    if (listing) run.to_console_and_report(console::layout::kCutLine, s.pang[i], s.pamp[i], s.pphs[i]);
  }
}

// A polar plot of the cut: the reference level, the chart and trace, and the labels.
void polar_cut(Run& run, const Cut& cut, int npt) {
  RunState& s = run.state;
  console::Dialogue& d = run.dialogue;
  const pattern::SurveyRange& r = cut.range;
  // A cut that cannot be drawn asks nothing more: no reference level, no labels (they
  // would land in whatever plot file is open).
  if (const auto refusal = plot::polar_cut_refusal(r.start, r.stop, r.step, static_cast<std::size_t>(npt))) {
    d.message(*refusal);
    return;
  }
  if (s.polar_plotted) {
    d.say("(' Normalize to last maximum? ',$)");
    if (d.nyes() != 1) s.pref = s.pmax;
  } else {
    s.pref = s.pmax;
  }
  s.polar_plotted = true;
  plot::PPATH(s.plot, d, r.start, r.stop, r.step, std::span<const float>(s.pamp.data(), static_cast<std::size_t>(npt)),
              s.pref);
  d.say("(' Label plot? ',$)");
  if (d.nyes() == 1) label_polar_plot(run);
}

// A principal cut: asked, listed, then plotted on request.
void principal_cut(Run& run, int type, int code) {
  console::Dialogue& d = run.dialogue;
  const Cut cut = ask_cut(d, type, code);
  const std::int64_t count = pattern::range_count(cut.range);
  if (count > capacity::kCutPoints) {
    // Longer than the tables: dropped, back to " Pattern? ", with a word to the user.
    d.message("(' A cut of more than ',I0,' angles is not computed')", capacity::kCutPoints);
    return;
  }
  const int npt = static_cast<int>(count);
  run.state.npt = npt;

  d.say("(' List? ',$)");
  compute_cut(run, cut, npt, d.nyes() == 1);
  if (npt < 1) {
    d.message(kNoAngles);
    return;
  }

  d.say("(' Plot 0 none, 1 polar, 2 rectangular ',$)");
  const int kind = d.read_int(console::Echo::no);
  if (kind == 2) plot::RCPLT(run.state.plot, d, run.state.pang, run.state.pamp, npt);
  else if (kind == 1) polar_cut(run, cut, npt);
}

}  // namespace

pattern::ArrayExcitation excitation_of(const RunState& s) { return s.study.excitation_of(s.xcur); }

void pattern_loop(Run& run) {
  console::Dialogue& d = run.dialogue;
  while (true) {
    d.say("(' Pattern? ',$)");
    if (d.nyes() != 1) return;
    d.say("(' Enter Output Code:',/,4X,' 1 E Theta, 2 E Phi',' 3 RHC, 4 LHC, 5 Max. Lin., 6 Min. Lin.,',/,"
          "' 7 +45 Comp., 8 -45 Comp., 9 Power ',$)");
    const int code = d.read_int();
    d.say("(' Enter type (1) Conical, (2) Great Circle, ',/,' 3 Theta Phi, 4 Az over El, 5 El over Az, ',/,"
          "' 6 Az and El, 7  U-V contour ',$)");
    const int type = d.read_int();
    if (type < 1 || type > 7) {
      d.message("(' Pattern types are 1 to 7')");
    } else if (type > 2) {
      run_survey(run, type, code);
    } else {
      principal_cut(run, type, code);
    }
  }
}

}  // namespace driver
