#include "driver/sweep_stage.hpp"

#include "array/admittance.hpp"
#include "driver/pattern_stage.hpp"
#include "plot/rect_plot.hpp"

namespace driver {
namespace {

// The sweep as asked: the element, the plane, the theta range, with or without coupling.
struct Sweep {
  int element = 0;
  float phi = 0.0f;
  pattern::SurveyRange theta;
  bool coupled = false;
};

// The questions of the sweep, up to the coupling, and the head of its report.
Sweep ask_sweep(Run& run) {
  console::Dialogue& d = run.dialogue;
  const console::Echo echo = run.program.sweep_echo;
  const int nel = run.state.study.size();
  Sweep sweep;
  sweep.element = d.ask_until_valid(
      [&] {
        d.say("(' Enter element number ',$)");
        return d.read_int(echo);
      },
      [nel](int m) {
        return m >= 1 && m <= nel ? std::nullopt : console::refusal("(' Element numbers are 1 to ',I0)", nel);
      });
  d.say("(' Enter Phi ',$)");
  sweep.phi = d.read_real(echo);
  d.say("(' Enter Theta  Start,Stop,Step ',$)");
  const auto [start, stop, step] = d.read<float, float, float>(echo);
  sweep.theta = {start, stop, step};
  d.say("(' Include mutual coupling effects? ',$)");
  sweep.coupled = d.nyes() == 1;
  run.report.write("(/,' Array Admittance of Element: ',I3,/,' Plane of Scan: Phi = ',F7.2)", sweep.element,
                   sweep.phi);
  if (sweep.coupled) run.report.write("(' Currents adjusted using mutual coupling')");
  else run.report.write("(' Currents as set by feeding coefficients')");
  return sweep;
}

// The points with an admittance into PANG (theta), PAMP (conductance) and PPHS
// (susceptance), listed when asked; a point without one is said so. Returns their number.
int tabulate(Run& run, const Sweep& sweep, const std::vector<array::SweepPoint>& points, bool listing) {
  RunState& s = run.state;
  int kept = 0;
  for (const array::SweepPoint& p : points) {
    if (!p.admittance) {
      // The active admittance of an element that carries no current is not defined.
      run.to_console_and_report("(F7.2,'  element ',I4,' carries no current: no admittance')", p.theta, sweep.element);
      continue;
    }
    const auto i = static_cast<std::size_t>(kept++);
    s.pang[i] = p.theta;
    s.pamp[i] = p.admittance->re;
    s.pphs[i] = p.admittance->im;
    if (listing) run.to_console_and_report("(F7.2,1P,E12.4,E12.4)", p.theta, p.admittance->re, p.admittance->im);
  }
  return kept;
}

}  // namespace

void admittance_sweep(Run& run) {
  RunState& s = run.state;
  console::Dialogue& d = run.dialogue;
  d.say("(' Array Element Admittance versus Scan Angle? ',$)");
  if (d.nyes() != 1) return;
  const Sweep sweep = ask_sweep(run);
  d.say("(' List? ',$)");
  const bool listing = d.nyes() == 1;
  if (listing) run.to_console_and_report("(/,'  Theta   Normalized Admittance')");

  const std::int64_t npt = pattern::range_count(sweep.theta);
  if (npt > capacity::kCutPoints) {  // like a cut: longer than the tables, not computed
    d.message("(' A sweep of more than ',I0,' angles is not computed')", capacity::kCutPoints);
    return;
  }
  if (npt < 1) {
    d.message(kNoAngles);
    return;
  }
  const std::vector<array::SweepPoint> points =
      s.study.admittance_sweep(sweep.element, sweep.phi, sweep.theta, sweep.coupled);
  const int kept = tabulate(run, sweep, points, listing);
  s.npt = kept;
  if (kept < 1) return;  // nothing to plot

  d.say("(' Plot conductance? ',$)");
  if (d.nyes() == 1) plot::RCPLT(s.plot, d, s.pang, s.pamp, kept);
  d.say(run.program.susceptance_prompt);
  if (d.nyes() == 1) plot::RCPLT(s.plot, d, s.pang, s.pphs, kept);
}

}  // namespace driver
