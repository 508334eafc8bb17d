/*
 * Asks for a beam direction, has the study solve the element currents for it, and reports the
 * result. Both entry points share one question routine, which stores the direction in the run
 * state and writes it to the report. One saves the currents as a new array file, which may then
 * become the study's array; the other lists them and leaves them scaled in the run state.
 */
#include "driver/scan_stage.hpp"

#include <cmath>

#include "array/excitation.hpp"
#include "console/report_layouts.hpp"
#include "pattern/polarisation.hpp"

namespace driver {
namespace {

// " Enter scan direction Theta, Phi, Phase bits (0 none) " with its report line; a bit
// count beyond what a phase shifter can have is refused and the direction asked again.
void ask_scan_direction(Run& run) {
  RunState& s = run.state;
  console::Dialogue& d = run.dialogue;
  std::tie(s.scan_theta, s.scan_phi, s.phase_bits) = d.ask_until_valid(
      [&] {
        d.say("(' Enter scan direction Theta, Phi, Phase bits (0 none) ',$)");
        return d.read<float, float, int>();
      },
      [](const std::tuple<float, float, int>& answer) {
        return std::get<2>(answer) <= array::kMaxPhaseBits
                   ? std::nullopt
                   : console::refusal("(' Phase shifters of more than ',I0,' bits are not taken')",
                                      array::kMaxPhaseBits);
      });
  run.report.write(console::layout::kScanLine, s.scan_theta, s.scan_phi,
                   s.phase_bits);
}

void report_zero_currents(Run& run) {
  run.to_console_and_report("(' All element currents are zero: they are listed as they are, not normalised.')");
}

}  // namespace

void write_adjusted_array_file(Run& run) {
  RunState& s = run.state;
  run.dialogue.say("(' Write adjusted ZENTA file with mutual coupling? ',$)");
  if (run.dialogue.nyes() != 1) return;
  ask_scan_direction(run);
  // Coupling is on and the efficiency mode is 0 here, whatever the run's own mode; the currents
  // kept in the run state are not touched.
  const study::ScanSolution scan = s.study.scan(s.scan_theta, s.scan_phi, s.phase_bits, true, 0);
  if (!scan.normalised) report_zero_currents(run);

  const console::FileNameAnswer name = run.dialogue.ask_output_name("(' Enter new file name for array coefficients ',$)", {},
                                                                  console::not_regular_refusal);
  s.study.write_adjusted_array(scan.currents, name.path());
  run.dialogue.run_files().note(kAdjustedArrayPart, name.path());
  run.dialogue.say("(' Use new array coefficients? ',$)");
  if (run.dialogue.nyes() == 1) {
    // From here on the study scans from the coefficients just written, so the file must be
    // complete before it is opened again.
    s.study.set_array(files::ArrayFile::open(name.path()));
    run.dialogue.run_files().note("the array file", name.path());
  }
}

void scan_direction(Run& run) {
  RunState& s = run.state;
  ask_scan_direction(run);
  run.dialogue.say("(' Include mutual coupling effects? ',$)");
  const bool coupled = run.dialogue.nyes() == 1;
  const study::ScanSolution scan = s.study.scan(s.scan_theta, s.scan_phi, s.phase_bits, coupled, s.effmode);
  s.xcur = scan.currents;

  run.report.write(console::layout::kCurrentsHeading);
  if (!scan.normalised) report_zero_currents(run);
  for (int i = 1; i <= s.study.size(); ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    // The level and phase go into the first entries of the cut tables, overwriting values held
    // there.
    pattern::PMAGC(s.xcur[k], s.pamp[k], s.pphs[k]);
    run.report.write(console::layout::kCurrentLine, i, s.xcur[k].re, s.xcur[k].im, s.pamp[k], s.pphs[k]);
  }

  // Without an efficiency the factor is 1, so the scaling below changes nothing.
  s.eff = scan.efficiency.value_or(1.0f);
  if (s.effmode > 0 && scan.efficiency) {
    run.to_console_and_report(console::layout::kEfficiencyLine, 10.0f * std::log10(s.eff));
  }
  // Power goes with the square of the current: an efficiency of 0.25 is listed as -6.02 dB and
  // halves each current. The listing above shows the currents before this scaling.
  const float root = std::sqrt(s.eff);
  for (numeric::Complex& x : s.xcur) x = x * root;
}

}  // namespace driver
