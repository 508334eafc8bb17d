#include "driver/pattern_stage.hpp"

#include <string>
#include <vector>

#include "driver/scan_stage.hpp"
#include "driver/units.hpp"
#include "pattern/array_field.hpp"
#include "pattern/surveys.hpp"
#include "plot/polar_plot.hpp"
#include "plot/rect_plot.hpp"
#include "plot/titles.hpp"

namespace driver {
namespace {

constexpr float kDegree = 0.01745329f;  // degrees to radians of the cut directions
// A cut or sweep whose range gives no angle (a zero step, or a step leading away from stop).
constexpr std::string_view kNoPoints = "(' The range gives no angles: nothing to compute or plot')";

pattern::ArrayExcitation excitation_of(const RunState& s) {
  const auto n = static_cast<std::size_t>(s.nel);
  return {s.fnorm, s.nel, std::span(s.xcur.data(), n), std::span(s.pos_x.data(), n), std::span(s.pos_y.data(), n),
          std::span(s.pos_z.data(), n)};
}

// The surveys of types 3 to 7, each writing and closing the pattern file.
void run_survey(Run& run, int type, int code) {
  run.dialogue.say("(' Enter output file ',$)");
  const FileNameAnswer name = run.dialogue.read_file_name();
  files::TextOut file = files::TextOut::create(name.path());
  const pattern::ArrayExcitation array = excitation_of(run.state);
  const files::CurrentModel& model = run.state.currents;
  switch (type) {
    case 3: pattern::RDPCON(run.dialogue, file, model, array, code); break;
    case 4: pattern::AOECON(run.dialogue, file, model, array, code); break;
    case 5: pattern::EOACON(run.dialogue, file, model, array, code); break;
    case 6: pattern::AAECON(run.dialogue, file, model, array, code); break;
    default: pattern::UVCON(run.dialogue, file, model, array, code); break;
  }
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
  labels.length = s.element.length;
  labels.length_unit = length_unit(s.units).label;
  if (run.program.rectangular_patch) labels.width = s.element.width;
  labels.maximum_db = s.pref;
  labels.label = std::string_view(s.label).substr(0, static_cast<std::size_t>(s.label_length));
  plot::write_polar_labels(s.plot, labels);
}

// A principal cut: type 1 conical (theta fixed, phi stepped), type 2 great circle (phi
// fixed, theta stepped); listed, then plotted on request.
void principal_cut(Run& run, int type, int code) {
  RunState& s = run.state;
  Dialogue& d = run.dialogue;
  float fixed = 0.0f;
  if (type == 1) {
    d.say("(' Enter Theta ',$)");
    fixed = d.read_real();
    d.say("(' Enter Phi  Start,Stop,Step ',$)");
  } else {
    d.say("(' Enter Phi ',$)");
    fixed = d.read_real();
    d.say("(' Enter Theta  Start,Stop,Step ',$)");
  }
  const auto [start, stop, step] = d.read<float, float, float>();
  const pattern::SurveyRange range{start, stop, step};
  const std::int64_t count = pattern::range_count(range);
  if (count > capacity::kCutPoints) {
    // Longer than the tables: dropped, back to " Pattern? ", with a word to the user.
    d.message("(' A cut of more than ',I0,' angles is not computed')", capacity::kCutPoints);
    return;
  }
  const int npt = static_cast<int>(count);
  s.npt = npt;

  d.say("(' List? ',$)");
  const bool listing = d.nyes() == 1;
  if (listing) {
    if (type == 1) run.to_console_and_report("(/,' Theta = ',F8.2,/,/,'   Phi   Amplitude  Phase')", fixed);
    else run.to_console_and_report("(/,' Phi = ',F8.2,/,/,'  Theta  Amplitude  Phase')", fixed);
  }

  std::vector<pattern::Direction> directions(static_cast<std::size_t>(npt));
  for (int k = 1; k <= npt; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    s.pang[i] = pattern::range_value(range, k);
    const float theta = type == 1 ? fixed : s.pang[i];
    const float phi = type == 1 ? s.pang[i] : fixed;
    directions[i] = pattern::direction_from_angles(theta * kDegree, phi * kDegree);
  }
  pattern::evaluate_directions(s.currents, excitation_of(s), code, directions, s.pamp, s.pphs);
  s.pmax = -5000.0f;
  for (std::size_t i = 0; i < directions.size(); ++i) {
    if (s.pamp[i] > s.pmax) s.pmax = s.pamp[i];
    if (listing) run.to_console_and_report("(F7.2,F9.2,F9.2)", s.pang[i], s.pamp[i], s.pphs[i]);
  }
  if (npt < 1) {
    d.message(kNoPoints);
    return;
  }

  d.say("(' Plot 0 none, 1 polar, 2 rectangular ',$)");
  const int kind = d.read_int(Echo::no);
  if (kind == 2) {
    plot::RCPLT(s.plot, d, s.pang, s.pamp, npt);
  } else if (kind == 1) {
    // A cut that cannot be drawn asks nothing more: no reference level, no labels (they
    // would land in whatever plot file is open).
    if (const auto refusal = plot::polar_cut_refusal(start, stop, step, static_cast<std::size_t>(npt))) {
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
    plot::PPATH(s.plot, d, start, stop, step, std::span<const float>(s.pamp.data(), static_cast<std::size_t>(npt)),
                s.pref);
    d.say("(' Label plot? ',$)");
    if (d.nyes() == 1) label_polar_plot(run);
  }
}

}  // namespace

void pattern_loop(Run& run) {
  Dialogue& d = run.dialogue;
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

void admittance_sweep(Run& run) {
  RunState& s = run.state;
  Dialogue& d = run.dialogue;
  const Echo echo = run.program.sweep_echo();
  d.say("(' Array Element Admittance versus Scan Angle? ',$)");
  if (d.nyes() != 1) return;
  int m = 0;
  while (true) {
    d.say("(' Enter element number ',$)");
    m = d.read_int(echo);
    if (m >= 1 && m <= s.nel) break;
    d.say("(' Element numbers are 1 to ',I0)", s.nel);
  }
  d.say("(' Enter Phi ',$)");
  s.scan_phi = d.read_real(echo);
  d.say("(' Enter Theta  Start,Stop,Step ',$)");
  const auto [start, stop, step] = d.read<float, float, float>(echo);
  d.say("(' Include mutual coupling effects? ',$)");
  const bool coupled = d.nyes() == 1;
  run.report.write("(/,' Array Admittance of Element: ',I3,/,' Plane of Scan: Phi = ',F7.2)", m, s.scan_phi);
  if (coupled) run.report.write("(' Currents adjusted using mutual coupling')");
  else run.report.write("(' Currents as set by feeding coefficients')");
  d.say("(' List? ',$)");
  const bool listing = d.nyes() == 1;
  if (listing) run.to_console_and_report("(/,'  Theta   Normalized Admittance')");

  const pattern::SurveyRange range{start, stop, step};
  const std::int64_t npt = pattern::range_count(range);
  if (npt > capacity::kCutPoints) {  // like a cut: longer than the tables, not computed
    d.message("(' A sweep of more than ',I0,' angles is not computed')", capacity::kCutPoints);
    return;
  }
  if (npt < 1) {
    d.message(kNoPoints);
    return;
  }
  const auto mi = static_cast<std::size_t>(m - 1);
  int kept = 0;  // points with a defined admittance
  for (std::int64_t k = 1; k <= npt; ++k) {
    const float angle = pattern::range_value(range, k);
    s.scan_theta = angle;
    form_excitation(s, s.scan_theta, s.scan_phi, 0);
    if (coupled) solve_coupled(s);
    normalise_currents(s);
    if (s.xcur[mi] == numeric::Complex{0.0f, 0.0f}) {
      // The active admittance of an element that carries no current is not defined.
      run.to_console_and_report("(F7.2,'  element ',I4,' carries no current: no admittance')", angle, m);
      continue;
    }
    numeric::Complex yact = s.ymut(m, m) / 2.0f;
    for (int j = 1; j <= s.nel; ++j) {
      if (j != m) yact = yact + s.ymut(j, m) * s.xcur[static_cast<std::size_t>(j - 1)] / s.xcur[mi];
    }
    const auto i = static_cast<std::size_t>(kept++);
    s.pang[i] = angle;
    s.pamp[i] = yact.re;
    s.pphs[i] = yact.im;
    if (listing) run.to_console_and_report("(F7.2,1P,E12.4,E12.4)", angle, yact.re, yact.im);
  }
  s.npt = kept;
  if (kept < 1) return;  // nothing to plot

  d.say("(' Plot conductance? ',$)");
  if (d.nyes() == 1) plot::RCPLT(s.plot, d, s.pang, s.pamp, kept);
  d.say(run.program.susceptance_prompt());
  if (d.nyes() == 1) plot::RCPLT(s.plot, d, s.pang, s.pphs, kept);
}

}  // namespace driver
